/*
 * Compares tokens field by field and prints them: the stream operator builds the forms that depend
 * on a token's fields, then falls back to the fixed form from the kind table, a single character,
 * or the token's text.
 */
#include "Token.h"

#include <ostream>
#include <sstream>

namespace Vexmar {

const char* fixedPrintedForm(int32_t id)
{
    switch (id) {
#define VEXMAR_TOKEN_FORM(name, printed) \
    case name: return printed;
        // Expands to one case per multi-character kind; kinds whose form is nullptr return null,
        // as unknown ids do.
        VEXMAR_TOKEN_KINDS(VEXMAR_TOKEN_FORM)
#undef VEXMAR_TOKEN_FORM
    }
    return nullptr;
}

bool Token::operator!=(const Token& other) const
{
    if (id != other.id || op != other.op || level != other.level || count != other.count ||
        flags != other.flags || text != other.text)
        return true;
    // The values are compared only when both tokens are VALUE tokens; pos, fnIndex and fnList
    // never take part.
    return id == VALUE && other.id == VALUE && value != other.value;
}

Token::operator std::string() const
{
    std::ostringstream out;
    out << *this;
    return out.str();
}

} // namespace Vexmar

namespace {

using Vexmar::Token;

std::ostream& writeName(std::ostream& out, const Token& t)
{
    if (t.flags & Token::GLOBAL_SCOPE)
        out << "::";
    out << t.text;
    if (t.flags & Token::INDEXED)
        out << "[]";
    return out;
}

const char* compoundOperator(uint32_t op)
{
    switch (op) {
    case 0: return "";
    case Vexmar::SHL: return "<<";
    case Vexmar::SHR: return ">>";
    case Vexmar::POW: return "**";
    }
    return nullptr;
}

} // namespace

std::ostream& operator<<(std::ostream& out, const Vexmar::Token& t)
{
    using namespace Vexmar;
    switch (t.id) {
    case IDENT: return writeName(out, t);
    case ASSIGN: {
        writeName(out, t);
        // A compound assignment: op 0 prints a plain =, a shift or power kind its two-character
        // form, and any other op its single character, so op '+' on x gives x+=.
        if (const char* op = compoundOperator(t.op))
            out << op;
        else
            out << static_cast<char>(t.op);
        return out << '=';
    }
    case PREINC: return writeName(out << "++", t);
    case PREDEC: return writeName(out << "--", t);
    case POSTINC: return writeName(out, t) << "++";
    case POSTDEC: return writeName(out, t) << "--";
    case FUNCDEF: return out << t.text << '=';
    case VALUE: return out << t.value.formattedString(1);
    case END_LEVEL: return out << "END_" << t.level;
    case '}': return out << "LIST@" << t.count;
    case ']': return out << "INDEX@" << t.count;
    }
    if (const char* fixed = fixedPrintedForm(t.id))
        return out << fixed;
    if (t.id > 0 && t.id < 256)
        return out << static_cast<char>(t.id);
    // Calls, keywords, casts and the lexer's error token show their text.
    return out << t.text;
}
