// The compiler: a token list, as the parser makes it, to flat code. Each construct's parts
// are found by their markers here, once; the run then jumps instead of walking the list.

#include "Compiler.h"

#include "ArithParser.h"
#include "ErrBase.h"
#include "FuncObject.h"
#include "StackGuard.h"
#include "Symbols.h"

#include <initializer_list>

namespace Vexmar {

namespace {

constexpr size_t NONE = static_cast<size_t>(-1);

bool isMarker(const Token& t) { return t.id == ';' || t.id == END || t.id == END_LEVEL; }

// A construct whose parts the compiler compiles, one call deeper each.
bool isNesting(const Token& t)
{
    switch (t.id) {
    case OR:
    case AND:
    case IF:
    case WHILE:
    case DO:
    case FOR: return true;
    }
    return false;
}

class Compiler {
public:
    Compiler(uint64_t owner, SymbolTable& symbols, RPNStack_t& list, RPNStack_t::iterator first)
        : symbols(symbols), code(std::make_unique<Code>())
    {
        code->owner = owner;
        for (auto it = first; it != list.end(); ++it)
            tokens.push_back(it);
        // A list the parser cannot have made (a stored one) gets the bounds of a parsed one. No
        // parse gives an empty list: a parsed body ends with its END_LEVEL, an input with END.
        broken = tokens.empty() || !linkMarkers() || !nestingWithinBound();
    }

    // The run to the first marker of level stop. Every other marker pops the run's result;
    // all but the last are replaced by a later one, so their values are dropped at once.
    // Without a position the run may also end with the list; with one, that is an error.
    std::unique_ptr<Code> run(uint32_t stop, bool positioned)
    {
        std::vector<std::pair<size_t, int32_t>> markers; // instruction, producer before it
        for (size_t i = 0; i < tokens.size() && !broken; ++i) {
            const Token& t = tok(i);
            if (isMarker(t) && static_cast<uint32_t>(t.level) == stop) {
                emit(Op::RETURN, i);
                code->stop = tokens[i];
                break;
            }
            if (isMarker(t)) {
                const int32_t before = producer;
                markers.emplace_back(emit(Op::RESULT, i), before);
            } else {
                i = item(i);
            }
        }
        if (code->instrs.empty() || code->instrs.back().op != Op::RETURN)
            emit(positioned ? Op::MISSING : Op::END, NONE, 0);
        for (size_t m = 0; m < markers.size(); ++m)
            if (positioned || m + 1 < markers.size())
                dropAt(markers[m].first, markers[m].second);
        // The list's last token is its last marker (a body's END_LEVEL, a program's END):
        // the value it pops is the run's at once.
        if (!markers.empty() && !positioned && markers.back().first + 2 == code->instrs.size())
            code->instrs[markers.back().first].op = Op::FINISH;
        return finish();
    }

private:
    SymbolTable& symbols;
    std::unique_ptr<Code> code;
    std::vector<RPNStack_t::iterator> tokens;
    // For each marker and construct: the next marker and the next END_LEVEL of its own level.
    struct Link {
        size_t marker = NONE;
        size_t end = NONE;
    };
    std::vector<Link> links;
    bool broken = false;
    // The instruction just emitted, when it is one that can leave out the value it pushes.
    int32_t producer = -1;
    // The producer before the last part's end.
    int32_t partValue = -1;
    // Where each loop lets a pass's value go and keeps the next, the end of its body, the
    // instruction that pushes the body's value if it can leave it out, and the instruction
    // after the loop.
    struct Loop {
        size_t release, bodyEnd, keep, after;
        int32_t bodyValue;
    };
    std::vector<Loop> loops;

    Token& tok(size_t i) { return *tokens[i]; }
    int32_t here() const { return static_cast<int32_t>(code->instrs.size()); }

    size_t emit(Op op, size_t token, uint8_t tick = 1, int32_t a = 0)
    {
        Instr in;
        in.op = op;
        in.tick = tick;
        in.a = a;
        in.tok = token == NONE ? nullptr : &tok(token);
        code->instrs.push_back(in);
        producer = -1;
        return code->instrs.size() - 1;
    }

    // An instruction that pushes a value, which a dropping marker right after it may leave out.
    void emitProducer(Op op, size_t token, Symbol* name)
    {
        const size_t at = emit(op, token);
        code->instrs[at].flag = 1;
        code->instrs[at].p = name;
        producer = static_cast<int32_t>(at);
    }

    // The jump at instruction `from` goes to the next instruction emitted.
    void land(size_t from)
    {
        code->instrs[from].a = here();
        producer = -1;
    }

    int32_t constant(DataObject v)
    {
        code->constants.push_back(std::move(v));
        return static_cast<int32_t>(code->constants.size() - 1);
    }

    // A marker at instruction at drops the value before it; when the instruction before it
    // made that value only to push it, it is not made at all.
    void dropAt(size_t at, int32_t before)
    {
        Instr& marker = code->instrs[at];
        if (before >= 0 && static_cast<size_t>(before) + 1 == at) {
            code->instrs[static_cast<size_t>(before)].flag = 0;
            marker.op = Op::TICK;
        } else {
            marker.op = Op::DROP;
        }
    }

    std::unique_ptr<Code> finish()
    {
        if (broken) {
            code->instrs.clear();
            code->constants.clear();
            emit(Op::MISSING, NONE, 0);
        } else {
            dropUnusedLoopValues();
        }
        specialise();
        return std::move(code);
    }

    // A loop keeps each pass's value as its own only for whoever uses the loop's value. When
    // a dropping marker right after the loop throws that away, each pass's value goes at the
    // end of its body instead (or is never made), and the loop neither lets it go nor keeps
    // it. Neither instruction ticks, so taking them out moves no host turn or break. A loop
    // that ends the body of such a loop is thrown away in turn: outer loops come first, which
    // are listed after the loops they hold.
    void dropUnusedLoopValues()
    {
        std::vector<Instr>& instrs = code->instrs;
        std::vector<bool> removed(instrs.size(), false);
        bool any = false;
        for (auto it = loops.rbegin(); it != loops.rend(); ++it) {
            const Loop& loop = *it;
            const bool dropped = loop.after < instrs.size() &&
                                 (instrs[loop.after].op == Op::DROP ||
                                  (instrs[loop.after].op == Op::PART_END && instrs[loop.after].flag == 1));
            if (!dropped)
                continue;
            removed[loop.release] = removed[loop.keep] = true;
            dropPartValue(loop.bodyEnd, loop.bodyValue);
            any = true;
        }
        if (!any)
            return;
        // Jumps to a removed instruction go to the one after it.
        std::vector<int32_t> moved(instrs.size() + 1);
        int32_t kept = 0;
        for (size_t i = 0; i < instrs.size(); ++i) {
            moved[i] = kept;
            if (!removed[i])
                instrs[static_cast<size_t>(kept++)] = instrs[i];
        }
        moved[instrs.size()] = kept;
        instrs.resize(static_cast<size_t>(kept));
        for (Instr& in : instrs)
            if (in.op == Op::JUMP || in.op == Op::BRANCH || in.op == Op::SHORT)
                in.a = moved[static_cast<size_t>(in.a)];
    }

    // The shapes that loops run most get instructions of their own. Each keeps the meaning
    // of the instruction it replaces and takes a fast path only where the instructions it
    // covers would give the same: on any other value it does what the plain one does and
    // the run goes on through the instructions after it, which stay in place.
    void specialise()
    {
        std::vector<Instr>& code = this->code->instrs;
        for (Instr& in : code) {
            const bool plain = in.tok && in.tok->flags == 0;
            if (in.op == Op::ASSIGN && plain) {
                in.op = Op::SET_NAME;
                in.a = static_cast<int32_t>(in.tok->op);
            } else if (in.op == Op::ACCESS && plain && in.tok->id != IDENT) {
                in.op = Op::STEP_NAME;
                in.a = in.tok->id;
            } else if (in.op == Op::ACCESS && in.tok->id == IDENT && in.tok->flags == Token::INDEXED &&
                       in.tok->count == 1) {
                in.op = Op::ELEMENT;
            }
        }
        for (size_t i = 0; i + 1 < code.size(); ++i)
            if (code[i].op == Op::LIST && code[i].a == 1 && code[i + 1].op == Op::SET_NAME && code[i + 1].a == '+')
                code[i].op = Op::APPEND;
        for (size_t i = 0; i + 5 < code.size(); ++i)
            if (isTestShape(&code[i], [](const Instr& in) { return isComparison(in.op); })) {
                code[i].op = code[i + 1].op == Op::LOAD && code[i + 2].op == Op::PUSH ? Op::TEST_K : Op::TEST;
                code[i].a = ticksOf(&code[i + 1], 5);
            }
        for (size_t i = 0; i + 2 < code.size(); ++i)
            if (code[i].op == Op::ENTER && (code[i + 1].op == Op::LOAD || code[i + 1].op == Op::PUSH) &&
                code[i + 2].op == Op::PART_END && code[i + 2].flag == 0) {
                code[i].op = Op::VALUE_PART;
                code[i].flag = static_cast<uint8_t>(ticksOf(&code[i + 1], 2));
                code[i].a = static_cast<int32_t>(pastJump(code, i + 3));
            }
        for (size_t i = 0; i + 2 < code.size(); ++i)
            if (code[i].op == Op::ENTER && code[i + 1].op == Op::STEP_NAME && code[i + 1].flag == 0 &&
                code[i + 2].op == Op::PART_END && code[i + 2].flag == 2) {
                code[i].op = Op::STEP_PART;
                code[i].flag = static_cast<uint8_t>(ticksOf(&code[i + 1], 2));
                code[i].a = static_cast<int32_t>(pastJump(code, i + 3));
            }
        for (size_t i = 0; i + 1 < code.size(); ++i)
            if (code[i].op == Op::LOAD && code[i + 1].op == Op::CALL && code[i + 1].tok->count == 1)
                code[i].op = Op::ASK;
        for (size_t i = 0; i + 2 < code.size(); ++i)
            if (code[i].op == Op::LOAD && isOperand(code[i + 1]) && isArithmetic(code[i + 2].op)) {
                code[i].op = code[i + 1].op == Op::PUSH ? Op::CALC_K : Op::CALC;
                code[i].a = ticksOf(&code[i + 1], 2);
            }
        // Last: a literal that an instruction above reads as its operand stays a PUSH.
        for (size_t i = 0; i + 1 < code.size(); ++i)
            if (code[i].op == Op::PUSH && isOperand(code[i]) && isNumeric(code[i + 1].op) && !readByFused(code, i))
                code[i].op = Op::IMMEDIATE;
    }

    // A jump that ticks nothing may as well be taken at once: where the run goes on from
    // instruction next.
    static size_t pastJump(const std::vector<Instr>& code, size_t next)
    {
        return next < code.size() && code[next].op == Op::JUMP ? static_cast<size_t>(code[next].a) : next;
    }

    // Whether instruction i is one of those a fused instruction before it covers.
    static bool readByFused(const std::vector<Instr>& code, size_t i)
    {
        const auto covers = [&](size_t back, Op op) { return i >= back && code[i - back].op == op; };
        return covers(1, Op::CALC) || covers(2, Op::CALC) || covers(1, Op::CALC_K) || covers(2, Op::CALC_K) ||
               covers(1, Op::TEST) || covers(2, Op::TEST) || covers(1, Op::TEST_K) || covers(2, Op::TEST_K) ||
               covers(1, Op::VALUE_PART);
    }

    // The operators that cannot fail on two numbers.
    static bool isArithmetic(Op op) { return op == Op::ADD || op == Op::SUB || op == Op::MUL; }

    // The operators on two numbers that the dispatch loop works in place.
    static bool isNumeric(Op op)
    {
        return isArithmetic(op) || op == Op::DIV || op == Op::REMAINDER || isComparison(op);
    }

    static bool isComparison(Op op)
    {
        return op == Op::LESS || op == Op::GREATER || op == Op::LESS_EQ || op == Op::GREATER_EQ;
    }

    // One pass from the end links every marker and construct to the next marker (";" or
    // END_LEVEL) and the next END_LEVEL of its level, so that no construct walks its parts
    // again. False for a level that no parse gives.
    bool linkMarkers()
    {
        links.resize(tokens.size());
        std::vector<Link> after; // by level
        for (size_t i = tokens.size(); i-- > 0;) {
            const Token& t = tok(i);
            const bool marker = t.id == ';' || t.id == END_LEVEL;
            if (!marker && !isNesting(t) && t.id != FUNCDEF && t.id != '\'')
                continue;
            if (t.level < 0 || t.level > CArithParser::MAX_LEVEL)
                return false;
            const size_t level = static_cast<size_t>(t.level);
            if (after.size() <= level)
                after.resize(level + 1);
            links[i] = after[level];
            if (marker)
                after[level].marker = i;
            if (t.id == END_LEVEL)
                after[level].end = i;
        }
        return true;
    }

    // Constructs nest no deeper than in a parsed list: the compile recurses once per level.
    // Counted as the compile will meet them: each ends at an END_LEVEL of its level, and
    // definitions and quotes are skipped whole.
    bool nestingWithinBound()
    {
        std::vector<int32_t> open;
        for (size_t i = 0; i < tokens.size(); ++i) {
            const Token& t = tok(i);
            if (isNesting(t)) {
                if (open.size() == static_cast<size_t>(CArithParser::MAX_LEVEL))
                    return false;
                open.push_back(t.level);
            } else if (t.id == FUNCDEF || t.id == '\'') {
                if (links[i].end == NONE)
                    return true; // the compile stops here
                i = t.id == FUNCDEF ? links[i].end : links[i].end + 1;
            } else if (t.id == END_LEVEL && !open.empty() && open.back() == t.level) {
                open.pop_back();
            }
        }
        return true;
    }

    // The markers of level between the construct at p and its last marker must be exactly
    // the part ends that compiling its parts found; otherwise the parts would be found one
    // way when run and another way when skipped.
    void expectMarkers(size_t p, std::initializer_list<size_t> ends)
    {
        size_t at = p;
        for (const size_t e : ends) {
            at = links[at].marker;
            if (at != e) {
                broken = true;
                return;
            }
        }
    }

    // One part of a construct: the tokens from i up to the first marker of level; its last
    // token must be a marker of kind id. Returns the marker's index.
    size_t part(size_t i, int32_t level, int32_t id)
    {
        for (; i < tokens.size() && !broken; ++i) {
            const Token& t = tok(i);
            if (isMarker(t) && t.level == level) {
                if (t.id != id)
                    broken = true;
                return i;
            }
            if (isMarker(t))
                emit(Op::DROP, i); // a stray marker inside a part: the part's end replaces it
            else
                i = item(i);
        }
        broken = true;
        return tokens.size();
    }

    // The marker that ends a part: the value stays on top, or is dropped (or never made).
    void partEnd(size_t marker, bool dropped)
    {
        partValue = producer;
        const size_t at = emit(Op::PART_END, marker);
        if (dropped)
            dropPartValue(at, partValue);
    }

    // The part that ends at instruction at drops its value, or never makes it when the
    // instruction before, which pushes it, can leave it out.
    void dropPartValue(size_t at, int32_t before)
    {
        if (before >= 0 && static_cast<size_t>(before) + 1 == at) {
            code->instrs[static_cast<size_t>(before)].flag = 0;
            code->instrs[at].flag = 2;
        } else {
            code->instrs[at].flag = 1;
        }
    }

    size_t enterPart(size_t construct, size_t first, int32_t level, int32_t id, bool dropped = false,
                     uint8_t tick = 0)
    {
        // The nesting is bounded, but deep inside a recursion the native stack may be short.
        if (nativeStackLow())
            throw ErrMathInternal("recursion", msg::RECURSION);
        emit(Op::ENTER, construct, tick);
        const size_t end = part(first, level, id);
        if (!broken)
            partEnd(end, dropped);
        return end;
    }

    // One token or construct at i; returns the index of its last token.
    size_t item(size_t i)
    {
        Token& t = tok(i);
        switch (t.id) {
        case OR:
        case AND: return shortCircuit(i);
        case IF: return ifStatement(i);
        case WHILE: return whileStatement(i);
        case DO: return doStatement(i);
        case FOR: return forStatement(i);
        case FUNCDEF: return definition(i);
        case '\'': return quote(i);
        }
        simple(i);
        return i;
    }

    void simple(size_t i)
    {
        Token& t = tok(i);
        switch (t.id) {
        case VALUE: emit(Op::PUSH, i); return;
        case IDENT:
            if (t.flags == 0) {
                emit(Op::LOAD, i);
                code->instrs.back().p = &symbols.intern(t.text);
                return;
            }
            emitProducer(Op::ACCESS, i, &symbols.intern(t.text));
            return;
        case PREINC:
        case PREDEC:
        case POSTINC:
        case POSTDEC: emitProducer(Op::ACCESS, i, &symbols.intern(t.text)); return;
        case ASSIGN:
            emitProducer(Op::ASSIGN, i, &symbols.intern(t.text));
            return;
        case '+': emit(Op::ADD, i); return;
        case '-': emit(Op::SUB, i); return;
        case '*': emit(Op::MUL, i); return;
        case '/': emit(Op::DIV, i); return;
        case '<': emit(Op::LESS, i); return;
        case '>': emit(Op::GREATER, i); return;
        case LE: emit(Op::LESS_EQ, i); return;
        case GE: emit(Op::GREATER_EQ, i); return;
        case '%': emit(Op::REMAINDER, i); return;
        case '&':
        case '|':
        case '^':
        case SHL:
        case SHR:
        case POW:
        case EQ:
        case NE: emit(Op::OPERATOR, i, 1, t.id); return;
        case NEG:
        case '!':
        case '~':
        case CAST_U8:
        case CAST_U16:
        case CAST_U32:
        case CAST_S8:
        case CAST_S16:
        case CAST_S32:
        case CAST_STRING: emit(Op::UNARY, i, 1, t.id); return;
        case '}': emit(Op::LIST, i, 1, t.count > 0 ? t.count : 0); return;
        case ']': emit(Op::INDEX, i, 1, t.count > 0 ? t.count : 0); return;
        case ',': {
            const int32_t before = producer;
            dropAt(emit(Op::DROP, i), before);
            return;
        }
        case FUNCCALL: emit(Op::CALL, i); return;
        case '@': emit(Op::APPLY, i); return;
        }
        emit(Op::UNKNOWN, i);
    }

    // a OR(n) b END_LEVEL(n), and the same with AND
    size_t shortCircuit(size_t p)
    {
        const int32_t n = tok(p).level;
        const size_t decide = emit(Op::SHORT, p);
        const size_t e = enterPart(p, p + 1, n, END_LEVEL);
        emit(Op::TRUTH, p, 0);
        land(decide);
        expectMarkers(p, {e});
        return e;
    }

    // IF(n) c ;(n) t [;(n) e] END_LEVEL(n)
    size_t ifStatement(size_t p)
    {
        const Token& t = tok(p);
        const int32_t n = t.level;
        if (t.count != 2 && t.count != 3) {
            broken = true;
            return p;
        }
        const size_t c = enterPart(p, p + 1, n, ';', false, 1);
        const size_t toElse = emit(Op::BRANCH, p, 0);
        const size_t then = enterPart(p, c + 1, n, t.count == 3 ? int32_t(';') : int32_t(END_LEVEL));
        const size_t toEnd = emit(Op::JUMP, p, 0);
        land(toElse);
        size_t last = then;
        if (t.count == 3) {
            last = enterPart(p, then + 1, n, END_LEVEL);
            expectMarkers(p, {c, then, last});
        } else {
            emit(Op::MESSAGE, p, 0, constant(DataObject("if evaluated", DataObject::MESSAGE)));
            expectMarkers(p, {c, then});
        }
        land(toEnd);
        return last;
    }

    // WHILE(n) c ;(n) b END_LEVEL(n)
    size_t whileStatement(size_t p)
    {
        const int32_t n = tok(p).level;
        emit(Op::BEGIN_LOOP, p, 1, constant(DataObject("while finished", DataObject::MESSAGE)));
        const int32_t top = here();
        const size_t c = enterPart(p, p + 1, n, ';');
        const size_t toEnd = emit(Op::BRANCH, p, 0);
        const size_t release = emit(Op::RELEASE, p, 0);
        const size_t b = enterPart(p, c + 1, n, END_LEVEL);
        const int32_t bodyValue = partValue;
        const size_t keep = emit(Op::KEEP, p, 0);
        emit(Op::JUMP, p, 0, top);
        land(toEnd);
        loops.push_back({release, keep - 1, keep, static_cast<size_t>(here()), bodyValue});
        expectMarkers(p, {c, b});
        return b;
    }

    // DO(n) b ;(n) c END_LEVEL(n)
    size_t doStatement(size_t p)
    {
        const int32_t n = tok(p).level;
        emit(Op::BEGIN_LOOP, p, 1, -1);
        const int32_t top = here();
        const size_t release = emit(Op::RELEASE, p, 0);
        const size_t b = enterPart(p, p + 1, n, ';');
        const int32_t bodyValue = partValue;
        const size_t keep = emit(Op::KEEP, p, 0);
        const size_t c = enterPart(p, b + 1, n, END_LEVEL);
        const size_t back = emit(Op::BRANCH, p, 0, top);
        code->instrs[back].flag = 1;
        loops.push_back({release, keep - 1, keep, static_cast<size_t>(here()), bodyValue});
        expectMarkers(p, {b, c});
        return c;
    }

    // FOR(n) init ;(n) c ;(n) step ;(n) body END_LEVEL(n); runs init, then c, body, step, c, ...
    size_t forStatement(size_t p)
    {
        const int32_t n = tok(p).level;
        emit(Op::BEGIN_LOOP, p, 1, constant(DataObject("for finished", DataObject::MESSAGE)));
        const size_t init = enterPart(p, p + 1, n, ';', true);
        const int32_t top = here();
        const size_t c = enterPart(p, init + 1, n, ';');
        const size_t toEnd = emit(Op::BRANCH, p, 0);
        // The body comes before the step when run, after it in the list.
        const size_t stepEnd = broken ? NONE : links[c].marker;
        if (stepEnd == NONE) {
            broken = true;
            return p;
        }
        const size_t release = emit(Op::RELEASE, p, 0);
        const size_t body = enterPart(p, stepEnd + 1, n, END_LEVEL);
        const int32_t bodyValue = partValue;
        const size_t keep = emit(Op::KEEP, p, 0);
        const size_t step = enterPart(p, c + 1, n, ';', true);
        emit(Op::JUMP, p, 0, top);
        land(toEnd);
        loops.push_back({release, keep - 1, keep, static_cast<size_t>(here()), bodyValue});
        if (step != stepEnd)
            broken = true;
        expectMarkers(p, {init, c, step, body});
        return body;
    }

    // FUNCDEF(n, k) p1 .. pk "=" body END_LEVEL(n). The definition's checks depend on the
    // list alone, so the function is made here once; a definition that fails them raises
    // its error when it runs, and nothing after it runs.
    size_t definition(size_t p)
    {
        Token& def = tok(p);
        const size_t equals = p + 1 + static_cast<size_t>(def.count > 0 ? def.count : 0);
        const size_t at = emit(Op::DEFINE, p, 1, -1);
        bool valid = equals < tokens.size() && tok(equals).id == '=';
        for (size_t k = p + 1; valid && k < equals; ++k)
            valid = tok(k).id == IDENT;
        // The body ends at the first END_LEVEL of the definition's level: none lies before
        // the "=", since the tokens there are names.
        const size_t end = links[p].end;
        if (!valid)
            return end == NONE ? tokens.size() - 1 : end;
        if (end == NONE) {
            broken = true;
            return p;
        }
        auto f = std::make_shared<FuncObject>();
        f->name = def.text;
        for (size_t k = p + 1; k < equals; ++k)
            f->params.push_back(tok(k).text);
        for (size_t k = equals + 1; k <= end; ++k)
            f->body.push_back(tok(k));
        code->instrs[at].a = static_cast<int32_t>(code->definitions.size());
        code->definitions.push_back({def.text + "@" + std::to_string(def.count), std::move(f)});
        return end;
    }

    // '(n) body END_LEVEL(n) ': the pure function is made here once; each run shares it.
    size_t quote(size_t p)
    {
        const size_t end = links[p].end;
        if (end == NONE || end + 1 >= tokens.size()) {
            broken = true;
            return p;
        }
        DataObject f(DataObject::PUREFUNC);
        RPNStack_t& body = *f.getPtrPureFuncValue();
        for (size_t k = p + 1; k <= end; ++k)
            body.push_back(tok(k));
        emit(Op::QUOTE, p, 1, constant(std::move(f)));
        return end + 1;
    }
};

} // namespace

std::unique_ptr<Code> compileRun(uint64_t owner, SymbolTable& symbols, RPNStack_t& list,
                                 RPNStack_t::iterator* start, uint32_t stop)
{
    Compiler compiler(owner, symbols, list, start ? *start : list.begin());
    return compiler.run(stop, start != nullptr);
}

} // namespace Vexmar
