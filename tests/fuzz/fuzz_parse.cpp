// Any bytes through the lexer and parser. Besides what the sanitizers catch, it checks what the
// evaluator relies on: a program ends with END or ";", level markers nest and are closed and
// stay within the deepest level the compiler accepts, positions lie inside the input, every
// error has its message, and a second parse of the same text gives the same result.

#include "ArithParser.h"
#include "ErrBase.h"

#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

using namespace Vexmar;

namespace {

void check(bool ok)
{
    if (!ok)
        std::abort();
}

bool opensLevel(const Token& t)
{
    switch (t.id) {
    case OR:
    case AND:
    case WHILE:
    case DO:
    case IF:
    case FOR:
    case FUNCDEF: return true;
    case '\'': return t.level > 0;
    }
    return false;
}

void checkMarkers(const RPNStack_t& program)
{
    std::vector<int32_t> open;
    for (const Token& t : program) {
        if (opensLevel(t)) {
            check(t.level > (open.empty() ? 0 : open.back()) && t.level <= CArithParser::MAX_LEVEL);
            open.push_back(t.level);
        } else if (t.id == END_LEVEL) {
            check(!open.empty() && open.back() == t.level);
            open.pop_back();
        } else if (t.id == ';') {
            check(t.level == (open.empty() ? 0 : open.back()));
        }
    }
    check(open.empty());
}

// The printed program, or the error message.
std::string parse(const std::string& text, size_t size)
{
    std::istringstream in(text);
    RPNStack_t program;
    CArithParser parser;
    std::string result;
    try {
        const int32_t parts = parser.parse(&in, &program);
        check(parts >= 1);
        check(!program.empty() && (program.back().id == END || program.back().id == ';'));
        check(parser.current.id == END);
        checkMarkers(program);
        for (const Token& t : program) {
            check(t.pos == END_POS || (t.pos >= 1 && t.pos <= size));
            result += std::string(t) + ' ';
        }
    } catch (ErrBase& e) {
        result = e.GetErrorMessage();
        check(result.rfind("error: '", 0) == 0 && result.size() <= 254);
    }
    return result;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    check(parse(text, size) == parse(text, size));
    return 0;
}
