/*
 * Builds error messages in each error's fixed 256-byte buffer. The token-only classes get their
 * destructor and GetErrorMessage from one macro expanded over the header's list. The other classes
 * format their own fields. Every snprintf is bounded by MESSAGE_ROOM, so a long token or text is
 * cut at the buffer's end.
 */
#include "ErrBase.h"

#include <cstdio>

namespace Vexmar {

namespace {
// Room for 255 bytes with the terminator: texts are cut after 254 characters.
constexpr size_t MESSAGE_ROOM = 255;

// The position is read as a signed 32-bit value to match the %i and %d formats.
int signedPos(const Token& t) { return static_cast<int32_t>(t.pos); }
} // namespace

ErrBase::ErrBase()
{
    // Both ends are zeroed, so the base GetErrorMessage returns an empty, terminated text.
    message[0] = 0;
    message[sizeof message - 1] = 0;
}

ErrBase::ErrBase(const Token& t) : token(t)
{
    message[0] = 0;
    message[sizeof message - 1] = 0;
}

ErrBase::~ErrBase() = default;

char* ErrBase::GetErrorMessage() { return message; }

#define VEXMAR_ARGS_POS signedPos(token)
#define VEXMAR_ARGS_TOKEN_POS std::string(token).c_str(), signedPos(token)
#define VEXMAR_ARGS_POS_TOKEN signedPos(token), std::string(token).c_str()
#define VEXMAR_ARGS_TOKEN_COUNT_POS std::string(token).c_str(), token.count, signedPos(token)
// The shape picks the VEXMAR_ARGS_ macro that supplies the arguments. For example, ErrUnknFunc
// uses TOKEN_COUNT_POS, which gives token text, count and position for "%s@%i" and "at pos %i".
#define VEXMAR_DEFINE_TOKEN_ERROR(cls, shape, format)                       \
    cls::~cls() = default;                                                  \
    char* cls::GetErrorMessage()                                            \
    {                                                                       \
        std::snprintf(message, MESSAGE_ROOM, format, VEXMAR_ARGS_##shape); \
        return message;                                                     \
    }
VEXMAR_TOKEN_ERRORS(VEXMAR_DEFINE_TOKEN_ERROR)
#undef VEXMAR_DEFINE_TOKEN_ERROR

ErrBreakSig::~ErrBreakSig() = default;
char* ErrBreakSig::GetErrorMessage()
{
    std::snprintf(message, MESSAGE_ROOM, "info: 'break by user'");
    return message;
}

ErrInternal::~ErrInternal() = default;
char* ErrInternal::GetErrorMessage()
{
    std::snprintf(message, MESSAGE_ROOM, "error: 'internal error' at line %i in module %s", line, module.c_str());
    return message;
}

ErrUserDef::~ErrUserDef() = default;
char* ErrUserDef::GetErrorMessage()
{
    std::snprintf(message, MESSAGE_ROOM, "error: 'user defined' %s", text.c_str());
    return message;
}

ErrMath::~ErrMath() = default;
char* ErrMath::GetErrorMessage()
{
    std::snprintf(message, MESSAGE_ROOM, "error: '%s' in function \"%s\" at pos %i", text.c_str(),
                  std::string(token).c_str(), signedPos(token));
    return message;
}

ErrInDefFunc::~ErrInDefFunc() = default;
char* ErrInDefFunc::GetErrorMessage()
{
    // Shorten the fields themselves, so that a second call yields the same text.
    if (inner.size() + context.size() + 2 >= 256) {
        // For example, with inner 300 and context 40: inner becomes 108 + 3 + 111 = 222
        // characters, still 264 in all, so context becomes 30 and the whole is 254.
        if (inner.size() >= 224)
            inner = inner.substr(0, 108) + "..." + inner.substr(inner.size() - 111);
        if (inner.size() + context.size() + 2 >= 256)
            context = context.substr(0, 27) + "...";
    }
    const std::string whole = context + "::" + inner;
    // At most 255 characters are copied, which leaves room for the terminator.
    const size_t n = whole.copy(message, sizeof message - 1);
    message[n] = 0;
    return message;
}

} // namespace Vexmar
