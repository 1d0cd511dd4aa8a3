/*
 * Declares the error types the engine throws. All but ErrMathInternal derive from ErrBase, which
 * carries a token and a 256-byte message buffer that GetErrorMessage fills and returns. One
 * X-macro list of token-only errors drives both the class declarations here and their definitions
 * in ErrBase.cpp, so one row yields a whole class. ErrInDefFunc puts one error's message inside a
 * context label.
 */
#pragma once
// The engine's error objects: each keeps the offending token and its message text.

#include "Token.h"

#include <string>

namespace Vexmar {

class ErrBase {
public:
    Token token;
    // Each GetErrorMessage call rewrites it, and the returned pointer points into it.
    char message[256];

    ErrBase();
    explicit ErrBase(const Token& t);
    virtual ~ErrBase();
    virtual char* GetErrorMessage();
};

// The classes that carry only a token, how their message uses it, and the message format.
#define VEXMAR_TOKEN_ERRORS(X)                                                                  \
    X(ErrENDExpr, POS, "error: 'unexpected token' at pos %i")                                   \
    X(ErrRQExpr, POS, "error: 'right quotes expected' at pos %i")                               \
    X(ErrRBExpr, POS, "error: 'right brackets expected' at pos %i")                             \
    X(ErrRCBExpr, POS, "error: 'right curly braces expected' at pos %i")                        \
    X(ErrRPExpr, POS, "error: 'right parenthesis expected' at pos %i")                          \
    X(ErrLPExpr, POS, "error: 'left parenthesis expected' at pos %i")                           \
    X(ErrWrongDef, TOKEN_POS, "error: 'wrong function definition' \"%s\" at pos %i")            \
    X(ErrUnknFunc, TOKEN_COUNT_POS, "error: 'unknown function' \"%s@%i\" at pos %i")            \
    X(ErrUndefSym, TOKEN_POS, "error: 'undefined symbol' \"%s\" at pos %i")                     \
    X(ErrIdExpected, TOKEN_POS, "error: 'identifier expected' \"%s\" at pos %i")                \
    X(ErrStatement, TOKEN_POS, "error: 'syntax error (statement)' \"%s\" ' at pos %i")          \
    X(ErrPrimExpr, POS_TOKEN, "error: 'primary expression' expected at pos %i \"%s\"")          \
    X(ErrWrongToken, POS_TOKEN, "error: 'wrong token' at pos %d \"%s\"")

// The shape names a VEXMAR_ARGS_ macro in ErrBase.cpp, whose arguments must match the format's
// conversions in number and order.
#define VEXMAR_DECLARE_TOKEN_ERROR(cls, shape, format)        \
    class cls : public ErrBase {                              \
    public:                                                   \
        explicit cls(const Token& t) : ErrBase(t) {}          \
        ~cls() override;                                      \
        char* GetErrorMessage() override;                     \
    };
VEXMAR_TOKEN_ERRORS(VEXMAR_DECLARE_TOKEN_ERROR)
#undef VEXMAR_DECLARE_TOKEN_ERROR

class ErrBreakSig : public ErrBase {
public:
    // It carries no token, so its message has no position.
    ErrBreakSig() = default;
    ~ErrBreakSig() override;
    char* GetErrorMessage() override;
};

class ErrInternal : public ErrBase {
public:
    std::string module;
    int32_t line;

    ErrInternal(int32_t l, const std::string& m) : module(m), line(l) {}
    ~ErrInternal() override;
    char* GetErrorMessage() override;
};

class ErrUserDef : public ErrBase {
public:
    std::string text;

    explicit ErrUserDef(const std::string& t) : text(t) {}
    ~ErrUserDef() override;
    char* GetErrorMessage() override;
};

class ErrMath : public ErrBase {
public:
    std::string text;

    ErrMath(const Token& t, const std::string& what) : ErrBase(t), text(what) {}
    ~ErrMath() override;
    char* GetErrorMessage() override;
};

// Wraps an error raised inside a user function, pure function, iteration, Eval or Load.
class ErrInDefFunc : public ErrBase {
public:
    std::string inner;
    std::string context;

    // The inner message is copied into a string, so it may point into another error's buffer that
    // later goes away.
    ErrInDefFunc(const std::string& ctx, const char* innerMessage) : inner(innerMessage), context(ctx) {}
    ~ErrInDefFunc() override;
    char* GetErrorMessage() override;
};

// Raised where no token is known; the evaluation loop turns it into ErrMath at its current token.
class ErrMathInternal {
public:
    std::string operation;
    std::string message;

    // It is not derived from ErrBase, so a handler for ErrBase lets it pass. Its operation names
    // the failing step, for example "index" with OUT_OF_RANGE from DataObject::sprintf.
    ErrMathInternal(const std::string& op, const std::string& msg) : operation(op), message(msg) {}
};

// The texts of ErrMath.
namespace msg {
// These are passed as ErrMath's text or as ErrMathInternal's message.
inline constexpr const char* SINGULARITY = "SINGULARITY";
inline constexpr const char* RECURSION = "RECURSION LIMIT REACHED";
inline constexpr const char* TYPE_MISMATCH = "TYPE MISMATCH";
inline constexpr const char* OUT_OF_RANGE = "OUT OF RANGE";
inline constexpr const char* SIZE_MISMATCH = "SIZE MISMATCH";
} // namespace msg

} // namespace Vexmar
