#pragma once
// One token of the language and one element of a compiled token list.

#include "DataObject.h"

#include <cstdint>
#include <iosfwd>
#include <list>
#include <string>

struct fn_list_t;

namespace Vexmar {

// Every multi-character token kind, its code in order from 0x1000, and its
// fixed printed form (nullptr where the form is built from the token's fields).
#define VEXMAR_TOKEN_KINDS(X) \
    X(FUNCDEF, nullptr)       \
    X(FUNCCALL, nullptr)      \
    X(ASSIGN, nullptr)        \
    X(NEG, "NEG")             \
    X(PREINC, nullptr)        \
    X(PREDEC, nullptr)        \
    X(POSTINC, nullptr)       \
    X(POSTDEC, nullptr)       \
    X(WHILE, nullptr)         \
    X(DO, nullptr)            \
    X(IF, nullptr)            \
    X(FOR, nullptr)           \
    X(VALUE, nullptr)         \
    X(IDENT, nullptr)         \
    X(END, "END")             \
    X(END_LEVEL, nullptr)     \
    X(CAST_U8, nullptr)       \
    X(CAST_U16, nullptr)      \
    X(CAST_U32, nullptr)      \
    X(CAST_S8, nullptr)       \
    X(CAST_S16, nullptr)      \
    X(CAST_S32, nullptr)      \
    X(CAST_STRING, nullptr)   \
    X(SHL, "<<")              \
    X(SHR, ">>")              \
    X(POW, "**")              \
    X(OR, "OR")               \
    X(AND, "AND")             \
    X(EQ, "==")               \
    X(NE, "!=")               \
    X(LE, "<=")               \
    X(GE, ">=")               \
    X(SCOPE, "::")            \
    X(INC, "++")              \
    X(DEC, "--")

enum TokenId : int32_t {
    TOKEN_FIRST = 0x1000,
    TOKEN_BEFORE_FIRST = TOKEN_FIRST - 1,
#define VEXMAR_TOKEN_ENUM(name, printed) name,
    VEXMAR_TOKEN_KINDS(VEXMAR_TOKEN_ENUM)
#undef VEXMAR_TOKEN_ENUM
    TOKEN_AFTER_LAST
};

// Position of the END token made at the end of the input (-1 when printed signed).
constexpr uint32_t END_POS = 0xFFFFFFFFu;

struct Token {
    enum Flags : int32_t { GLOBAL_SCOPE = 1, INDEXED = 2 };
    // fnIndex mark of a token that resolved to a user function.
    static constexpr uint32_t USER_FUNCTION = 0xFFFFFFFFu;

    int32_t id = 0;
    uint32_t op = 0;
    uint32_t pos = 0;
    int32_t level = 0;
    std::string text;
    int32_t count = 0;
    int32_t flags = 0;
    DataObject value;
    uint32_t fnIndex = 0;
    const fn_list_t* fnList = nullptr;

    Token() = default;
    Token(int32_t kind, uint32_t position) : id(kind), pos(position) {}

    bool operator!=(const Token& other) const;
    bool operator==(const Token& other) const { return !(other != *this); }
    explicit operator std::string() const;

    void serialize(std::ostream& out) const;
    static Token deserialize(std::istream& in);
};

// The fixed printed form of a kind, or nullptr when it depends on the token.
const char* fixedPrintedForm(int32_t id);

} // namespace Vexmar

std::ostream& operator<<(std::ostream& out, const Vexmar::Token& token);
