#pragma once
// Flat code: a token list compiled once into instructions with resolved jumps and names,
// run by the evaluator's dispatch loop. The token list stays the stored form; the code is a
// cache held beside it.

#include "DataObject.h"
#include "Token.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct fn_list_item_t;

namespace Vexmar {

struct FuncObject;
struct Symbol;

// Every operation of the flat code, with what it does. A "tick" is the visit of one token as
// the token loop counts it: the host call-back every CALLBACK_INTERVAL ticks, then the break
// test. Instructions that stand for no token (jumps, part bounds) do not tick.
#define VEXMAR_OPS(X)                                                                          \
    X(PUSH)        /* a copy of the token's literal */                                        \
    X(IMMEDIATE)   /* PUSH of a number before an operator that cannot fail on numbers: the */ \
                   /* operator on the number on top and the literal at once */               \
    X(LOAD)        /* a copy of the label p (a plain name) */                                 \
    X(CALC)        /* LOAD before an operand and ADD, SUB or MUL: on numbers the three at once; */ \
                   /* a: the ticks of the two after it */                                         \
    X(CALC_K)      /* CALC whose operand is a number literal */                               \
    X(ASK)         /* LOAD before a CALL of one argument: a question about a value (Size, */  \
                   /* Type) answered from the label itself, without a copy */                  \
    X(ACCESS)      /* a name with indices or "::", ++ or --: the general label access */      \
    X(ASSIGN)      /* an assignment to name p, "=" or a compound operator */                   \
    X(SET_NAME)    /* ASSIGN to a plain name; a: the compound operator; numbers in place */    \
    X(STEP_NAME)   /* ACCESS ++ or -- of a plain name; a: the token kind; numbers in place */  \
    X(ELEMENT)     /* ACCESS of name[i], one index: the element of a list at once */           \
    X(ADD)                                                                                     \
    X(SUB)                                                                                     \
    X(MUL)                                                                                     \
    X(DIV)                                                                                     \
    X(REMAINDER)                                                                               \
    X(LESS)                                                                                    \
    X(GREATER)                                                                                 \
    X(LESS_EQ)                                                                                 \
    X(GREATER_EQ)                                                                              \
    X(OPERATOR)    /* any other operator with two operands */                                 \
    X(UNARY)       /* NEG, "!", "~" and the casts */                                           \
    X(LIST)        /* a list of the top a values */                                            \
    X(APPEND)      /* LIST of one value before SET_NAME "+=": the value joins the list as is */ \
    X(INDEX)       /* "]" */                                                                   \
    X(DROP)        /* ","; a marker whose value a later marker of the run replaces */          \
    X(TICK)        /* such a token when the value it would drop was never pushed */           \
    X(RESULT)      /* the last marker of a whole-list run: pops the run's result */           \
    X(FINISH)      /* such a marker at the end of the list: RESULT and END in one */          \
    X(CALL)        /* a built-in row or user function; p and gen cache what it found, a is 1 */ \
                   /* when that is a user function of one parameter, compiled */            \
    X(APPLY)       /* "@" */                                                                   \
    X(QUOTE)       /* a copy of the pure function a of the constants */                       \
    X(DEFINE)      /* a function definition */                                                 \
    X(ENTER)       /* start of a statement part: one level deeper (the construct's token) */  \
    X(TEST)        /* ENTER of a part "x < y" before its BRANCH: compares and jumps at once; */ \
                   /* a: the ticks of the five after it */                                        \
    X(TEST_K)      /* TEST of a name and a number literal */                                  \
    X(VALUE_PART)  /* ENTER of a part that is one plain name or literal whose value stays: */ \
                   /* the LOAD or PUSH and PART_END after it at once; flag: their ticks; */   \
                   /* a: where the run goes on (past a JUMP right after them) */              \
    X(STEP_PART)   /* ENTER of a part that only steps a plain name (a for's "i++"): the */    \
                   /* STEP_NAME and PART_END after it at once; flag: their ticks; a: where */ \
                   /* the run goes on (past a JUMP right after them) */                      \
    X(PART_END)    /* the marker that ends a part: one level up, its value stays on top */    \
    X(JUMP)        /* to a */                                                                  \
    X(BRANCH)      /* pops a condition; jumps to a when it is false (flag 0) or true (1) */   \
    X(SHORT)       /* "||" or "&&": pops the left operand; jumps to a when it decides */      \
    X(TRUTH)       /* pops a right operand, pushes 1 or 0 */                                   \
    X(BEGIN_LOOP)  /* pushes the loop's value a of the constants, or EMPTY for a < 0 */       \
    X(RELEASE)     /* lets the loop's value (on top) go before the body runs again */        \
    X(KEEP)        /* pops the body's value into the loop's value below it */                 \
    X(MESSAGE)     /* pushes the constant a ("if evaluated") */                                \
    X(RETURN)      /* the stop marker of a run from a position */                             \
    X(END)         /* the end of the list */                                                   \
    X(MISSING)     /* a construct without its markers: internal error 700 */                  \
    X(UNKNOWN)     /* a token kind without handler: internal error 610 */                      \
    /* Variants: never compiled, but the handler that an instruction is threaded to by */     \
    /* what its token is; the instruction keeps its op. OPERATOR by its operator: */          \
    X(BIT_AND)                                                                                 \
    X(BIT_OR)                                                                                  \
    X(BIT_XOR)                                                                                 \
    X(SHIFT_LEFT)                                                                              \
    X(SHIFT_RIGHT)                                                                             \
    X(POWER)                                                                                   \
    X(EQUAL)                                                                                   \
    X(UNEQUAL)                                                                                 \
    X(NEGATE)      /* UNARY of NEG */                                                          \
    X(PUSH_NUMBER) /* PUSH of a number */                                                      \
    /* and as the compiled ones that cover the instructions after them, for the operators */  \
    /* those do not take: TEST, TEST_K and IMMEDIATE for an OPERATOR too, and: */              \
    X(CALC_ANY)    /* CALC of any operator; a: the ticks of the two after it */                \
    X(CALC_K_ANY)  /* CALC_K of any operator; a: likewise */                                   \
    X(NAME_OPERAND) /* LOAD before an operator: the operator on the value on top and the */  \
                    /* name's value at once */                                                  \
    X(NAME_INDEX)  /* LOAD before an ELEMENT: the element at the name's value at once */     \
    X(NAME_INDICES) /* NAME_INDEX before LOAD and INDEX pairs of one index: a[i][j], the */  \
                    /* element at the end of the chain at once */                             \
    X(NAME_SUBSCRIPT) /* LOAD before an INDEX of one index: the element of the list on top */ \
                      /* at the name's value at once */

enum class Op : uint8_t {
#define VEXMAR_OP_ENUM(name) name,
    VEXMAR_OPS(VEXMAR_OP_ENUM)
#undef VEXMAR_OP_ENUM
};

const char* opName(Op op);

struct Instr {
    Op op;
    uint8_t tick = 0;
    // ASSIGN, ACCESS: 1 when the value is pushed (0 when it would be dropped at
    // once); PART_END: 1 when the part's value is dropped; BRANCH: the sense of the jump;
    // an operator of two operands, once threaded: the Op of its handler, which the fused
    // instructions before it run.
    uint8_t flag = 0;
    int32_t a = 0;
    Token* tok = nullptr;
    // LOAD, ACCESS, ASSIGN: the Symbol; CALL: the built-in row or user function. Once the
    // code first runs, QUOTE, MESSAGE, BEGIN_LOOP: constant a (null for none); DEFINE:
    // definition a (null for none).
    void* p = nullptr;
    union {
        // CALL: the function generation the cached user function belongs to.
        uint64_t gen = 0;
        // JUMP, BRANCH, SHORT, VALUE_PART, STEP_PART: instruction a, once the code first runs.
        Instr* target;
    };
    // Where the dispatch loop goes for this instruction; set when the code first runs.
    void* handler = nullptr;
};

// An operand that fused instructions read where it lies: a name's value or a number literal.
inline bool isOperand(const Instr& in)
{
    return in.op == Op::LOAD || (in.op == Op::PUSH && in.tok->value.did == DataObject::NUMBER);
}

// The ticks of the n instructions from first on, which a fused one counts at once.
inline int32_t ticksOf(const Instr* first, size_t n)
{
    int32_t ticks = 0;
    for (size_t k = 0; k < n; ++k)
        ticks += first[k].tick;
    return ticks;
}

// A part "x op y" before a BRANCH, which a TEST runs at once: ENTER, two operands, a
// comparison that `compares` accepts, the part's end with its value kept, the BRANCH. The
// five instructions after `enter` must exist.
inline bool isTestShape(const Instr* enter, bool (*compares)(const Instr&))
{
    return enter->op == Op::ENTER && isOperand(enter[1]) && isOperand(enter[2]) && compares(enter[3]) &&
           enter[4].op == Op::PART_END && enter[4].flag == 0 && enter[5].op == Op::BRANCH;
}

struct Code {
    uint64_t owner = 0; // the identity of the evaluator whose symbols the instructions name
    std::vector<Instr> instrs;
    bool threaded = false; // the instructions know their handlers
    // Prebuilt values: quoted pure functions, statement messages.
    std::vector<DataObject> constants;
    // The marker that RETURN stands for, in a run from a position.
    RPNStack_t::iterator stop;
    // The functions that DEFINE instructions store, made once from the list.
    struct Definition {
        std::string key;
        std::shared_ptr<FuncObject> function;
    };
    std::vector<Definition> definitions;
    // A function body's parameters, in order, and whether no name occurs twice.
    std::vector<Symbol*> params;
    bool distinctParams = true;
};

// The instructions by name, one after the other: what a token list compiled to.
std::string listing(const Code& code);

// The compiled form beside a stored token list (a user function's body, a pure function's
// tokens). A copy starts empty: the code points into its own list's tokens.
class CodeCache {
public:
    CodeCache() = default;
    CodeCache(const CodeCache&) {}
    CodeCache& operator=(const CodeCache&)
    {
        code.reset();
        return *this;
    }
    std::unique_ptr<Code> code;
    // Calls of the function now running; a redefinition keeps a running function alive.
    uint32_t running = 0;
};

} // namespace Vexmar
