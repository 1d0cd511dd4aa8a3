// Lexer and parser: token streams, compiled lists with their levels and counts, part counts,
// syntax errors with their positions, and the bound on nesting.

#include "ArithParser.h"
#include "ErrBase.h"
#include "EvalHelper.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

using namespace Vexmar;
using namespace std::string_literals;
using vxtest::repeat;

namespace {

// Items separated by one blank.
template <class F>
std::string joined(const RPNStack_t& list, F item)
{
    // Each item is preceded by one blank except the first, so an empty list gives "" and there is
    // never a trailing blank.
    std::string s;
    for (const Token& t : list) {
        if (!s.empty())
            s += ' ';
        s += item(t);
    }
    return s;
}

// Only the printed form of each token, without the hidden level, count, op or flags that
// joinDetailed adds.
std::string join(const RPNStack_t& list)
{
    return joined(list, [](const Token& t) { return std::string(t); });
}

// Names the cast and statement kinds that the printed form hides; every other id gives nullptr,
// which detail takes as "no tag".
const char* kindTag(int32_t id)
{
    switch (id) {
    case CAST_U8: return "CAST_U8";
    case CAST_U16: return "CAST_U16";
    case CAST_U32: return "CAST_U32";
    case CAST_S8: return "CAST_S8";
    case CAST_S16: return "CAST_S16";
    case CAST_S32: return "CAST_S32";
    case CAST_STRING: return "CAST_STRING";
    case WHILE: return "WHILE";
    case DO: return "DO";
    case IF: return "IF";
    case FOR: return "FOR";
    }
    return nullptr;
}

std::string opText(uint32_t op)
{
    // The three two-character operators are spelled out; any other op is taken as a single
    // character code, so '+' gives "+".
    return op == SHL ? "<<" : op == SHR ? ">>" : op == POW ? "**" : std::string(1, static_cast<char>(op));
}

// The printed form followed by what it hides: "f(lv 1, n 2)", "=(op +)", "while(WHILE)".
std::string detail(const Token& t)
{
    // Collects the hidden fields, comma-separated, in a fixed order: kind tag, level, count, op,
    // global.
    std::string fields;
    const auto add = [&](const std::string& f) {
        if (!fields.empty())
            fields += ", ";
        fields += f;
    };
    if (const char* tag = kindTag(t.id))
        add(tag);
    // END_LEVEL prints its level in its own text, as END_1 in the expected lists, so it is not
    // repeated.
    if (t.level != 0 && t.id != END_LEVEL)
        add("lv " + std::to_string(t.level));
    // '}' and ']' already print their count, as LIST@2 and INDEX@1, so only other tokens show "n".
    if (t.count != 0 && t.id != '}' && t.id != ']')
        add("n " + std::to_string(t.count));
    // ASSIGN tokens print their operator inside their text, as "s+=", while a lexer token such as
    // "=(op +)" needs the field.
    if (t.op != 0 && t.id != ASSIGN)
        add("op " + opText(t.op));
    // Only calls and definitions show the flag; other global names already print "::", as "::z".
    if ((t.flags & Token::GLOBAL_SCOPE) && (t.id == FUNCCALL || t.id == FUNCDEF))
        add("global");
    std::string s(t);
    if (!fields.empty())
        s += "(" + fields + ")";
    return s;
}

std::string joinDetailed(const RPNStack_t& list) { return joined(list, detail); }

std::string positions(const RPNStack_t& list)
{
    // The cast to signed makes END_POS print as -1, so END tokens read "-1" in the expected rows.
    return joined(list, [](const Token& t) { return std::to_string(static_cast<int32_t>(t.pos)); });
}

// A stream read once, as a value's text is for Eval: it steps back over its last few bytes
// only, and cannot be sought.
class OneWayBuffer : public std::streambuf {
public:
    explicit OneWayBuffer(const std::string& text) : text(text) {}

protected:
    // Hands out exactly one new byte per call and keeps at most KEEP earlier bytes in the get
    // area, so a reader can step back that far and no further. For example, with next at 20 the
    // area runs from byte 4 to byte 21, and the current byte is byte 20.
    int_type underflow() override
    {
        // Past the last byte there is nothing to hand out, so the stream sees end of file.
        if (next == text.size())
            return traits_type::eof();
        char* const base = text.data();
        // The start of the window is clamped at 0, so the first KEEP bytes can be stepped back
        // over all the way to the start.
        setg(base + (next > KEEP ? next - KEEP : 0), base + next, base + next + 1);
        ++next;
        // to_int_type keeps a byte such as 0xFF from being mistaken for eof.
        return traits_type::to_int_type(*gptr());
    }

private:
    // How many bytes before the current one stay reachable for putback or unget.
    static constexpr size_t KEEP = 16;
    std::string text;
    size_t next = 0; // the end of what was handed out
};

// The list, its positions and its part count, or the error, of a text read from a stream.
std::string compiledFrom(std::streambuf& buffer, RPNStack_t& out)
{
    std::istream in(&buffer);
    try {
        // The part count is returned as text so that a success and an error can be compared as one
        // string.
        return std::to_string(CArithParser().parse(&in, &out));
    } catch (ErrBase& e) {
        return e.GetErrorMessage();
    }
}

// Parses the text from a stream, and read in place too: the two readers must agree on the
// list, its positions and its part count, or on the error. So must a stream read once.
RPNStack_t compile(const std::string& text, int32_t* parts = nullptr)
{
    {
        // The stringbuf can go back any distance, while the one-way buffer cannot, so a parser
        // that steps back further than KEEP makes the two disagree.
        std::stringbuf whole(text);
        OneWayBuffer once(text);
        RPNStack_t fromWhole, fromOnce;
        EXPECT_EQ(compiledFrom(whole, fromWhole), compiledFrom(once, fromOnce)) << text;
        EXPECT_EQ(joinDetailed(fromWhole), joinDetailed(fromOnce)) << text;
        EXPECT_EQ(positions(fromWhole), positions(fromOnce)) << text;
    }
    RPNStack_t inPlace;
    int32_t inPlaceParts = 0;
    std::string inPlaceError;
    try {
        // The string_view overload reads the text in place; its result or error is held so it can
        // be checked against the stream parse below.
        inPlaceParts = CArithParser().parse(std::string_view(text), &inPlace);
    } catch (ErrBase& e) {
        inPlaceError = e.GetErrorMessage();
    }
    std::istringstream in(text);
    RPNStack_t out;
    CArithParser parser;
    int32_t n = 0;
    try {
        // The stream parse is the one whose result or exception the caller sees.
        n = parser.parse(&in, &out);
    } catch (ErrBase& e) {
        EXPECT_EQ(inPlaceError, e.GetErrorMessage()) << text;
        // Rethrown so that errorOf and the tests still see the error after the two readers have
        // been compared.
        throw;
    }
    // Once the stream parse has succeeded, the in-place parse must have succeeded too.
    EXPECT_EQ(inPlaceError, "") << text;
    EXPECT_EQ(joinDetailed(inPlace), joinDetailed(out)) << text;
    EXPECT_EQ(positions(inPlace), positions(out)) << text;
    EXPECT_EQ(inPlaceParts, n) << text;
    if (parts)
        *parts = n;
    return out;
}

// Gives the error message, or "no error" when all readers accept the text.
std::string errorOf(const std::string& text)
{
    try {
        compile(text);
    } catch (ErrBase& e) {
        return e.GetErrorMessage();
    }
    return "no error";
}

// The lexer's tokens up to and including the first END.
RPNStack_t lex(const std::string& text)
{
    std::istringstream in(text);
    CArithParser parser;
    // get_token reads from input directly, so input must be set before the first token is taken
    // without going through parse.
    parser.input = &in;
    RPNStack_t tokens;
    // The cap of 1000 tokens ends the loop even if the lexer never gives END.
    do
        tokens.push_back(parser.get_token());
    while (tokens.back().id != END && tokens.size() < 1000);
    return tokens;
}

} // namespace

// Each row is the text and its tokens as joinDetailed prints them, END included.
TEST(Lexer, Tokens)
{
    const struct {
        std::string text;
        std::string tokens;
    } rows[] = {
        // Operators: look-ahead without skipping, put back what does not belong.
        {"a+=1", "a =(op +) 1 END"},
        {"a+ =1", "a + = 1 END"},
        {"x**=2", "x =(op **) 2 END"},
        {"x**2", "x ** 2 END"},
        {"x***2", "x ** * 2 END"},
        {"a+++b", "a ++ + b END"},
        {"+ +", "+ + END"},
        {"<<= << <= < =", "=(op <<) << <= < = END"},
        {">= >>= >> >", ">= =(op >>) >> > END"},
        {"!= ! == =", "!= ! == = END"},
        {"&& &= & || |= |", "AND =(op &) & OR =(op |) | END"},
        {"%= % ^= ^ /= / *= * -= -- - ++ :: ~ , ; @ [ ] { } ' )",
         "=(op %) % =(op ^) ^ =(op /) / =(op *) * =(op -) -- - ++ :: ~ , ; @ [ INDEX@0 { LIST@0 ' ) END"},
        // At the end of the input an operator character stands alone.
        {"x-", "x - END"},
        {"5/", "5 / END"},
        {"(abc", "( abc END"},
        // Numbers.
        {"0x1F 0X 0b102 0o17 0xFFFFFFFFFF 0", "31 0 2 2 15 4294967295 0 END"},
        {"0B11 0O7 0o 0xffffffff 0x100000000 0b111111111111111111111111111111111", "3 7 0 4294967295 4294967295 4294967295 END"},
        {"0x1g 0o8", "1 g 0 8 END"},
        {"012 1.5e3 .5 5. 1.2.3 1e3 1E+3 25e-2 5.e3", "12 1500 0.5 5 1.2 0.3 1000 1000 0.25 5000 END"},
        {"1e3x 0e5", "1000 x 0 END"},
        {".", "0 END"},
        {"7", "7 END"},
        {"7.", "7 END"},
        // Beyond the range of a double: the largest finite double, or zero.
        {"1e999 100e307 1e-999 0.01e-322 0.0001e312", "1.79769313486e+308 1.79769313486e+308 0 0 1e+308 END"},
        // Strings.
        {"\"a\\\"b\"", "\"a\"b\" END"},
        {"\"x\\t\" \"y\\n\\\\\\q\"", "\"x\t\" \"y\n\\q\" END"},
        {"\"abc", "\"abc\" END"},
        {"\"a\\", "\"a\" END"},
        {"\"a\0b\" 1"s, "\"a\0b\" 1 END"s},
        // Comments.
        {"/* a **/ 5", "5 END"},
        {"// x\n7", "7 END"},
        {"/*/ 1 */ 2", "2 END"},
        {"/* open", "END"},
        {"1 // c", "1 END"},
        {"1 // c\0 + 2"s, "1 + 2 END"},
        // Casts: "(" word ")" with a cast name, any case; else "(" and the words read afresh.
        {"(Byte)300", "Byte(CAST_U8) 300 END"},
        {"( u16 )x", "u16(CAST_U16) x END"},
        {"(\tSTRING\n)", "STRING(CAST_STRING) END"},
        {"(u8)(u08)(ub)(byte)(u16)(uw)(word)(u32)(ul)",
         "u8(CAST_U8) u08(CAST_U8) ub(CAST_U8) byte(CAST_U8) u16(CAST_U16) uw(CAST_U16) word(CAST_U16) "
         "u32(CAST_U32) ul(CAST_U32) END"},
        {"(s8)(s08)(sb)(char)(s16)(sw)(s32)(sl)(string)",
         "s8(CAST_S8) s08(CAST_S8) sb(CAST_S8) char(CAST_S8) s16(CAST_S16) sw(CAST_S16) s32(CAST_S32) "
         "sl(CAST_S32) string(CAST_STRING) END"},
        {"(bytes) (byte_) (u8 x) (8u) (u64) (strings)", "( bytes ) ( byte_ ) ( u8 x ) ( 8 u ) ( u64 ) ( strings ) END"},
        {"(byte", "( byte END"},
        // Names and keywords.
        {"While while do if for For", "While while(WHILE) do(DO) if(IF) for(FOR) For END"},
        {"#1 # a#b x_1 byte", "#1 # a #b x_1 byte END"},
        // A zero byte ends the token stream.
        {"1\0 2"s, "1 END"},
        {"", "END"},
        {" \t\n\v\f\r", "END"},
    };
    for (const auto& r : rows)
        EXPECT_EQ(joinDetailed(lex(r.text)), r.tokens) << r.text;
}

// Positions count bytes from 1, and END is at -1: in "a+=1", a is at 1, "+=" at 2 and 1 at 4.
TEST(Lexer, Positions)
{
    const struct {
        std::string text;
        const char* positions;
    } rows[] = {
        {"a+=1", "1 2 4 -1"},
        {"// c\n7", "6 -1"},
        {"/* a **/ 5", "10 -1"},
        {"(Byte)300", "1 7 -1"},
        {" ( u16 )x", "2 9 -1"},
        {"( abc", "1 3 -1"},
        {"\"s\" x", "1 5 -1"},
        {"1.5e3+.5", "1 6 7 -1"},
        {"ab \0 c"s, "1 4"},
        {"   ", "-1"},
    };
    for (const auto& r : rows)
        EXPECT_EQ(positions(lex(r.text)), r.positions) << r.text;

    // Positions are stream offsets: a stream that has been read from counts on from there.
    std::istringstream in("xx a+b");
    // Two bytes are consumed first, so the parser starts at offset 2 and a is at position 4.
    in.get();
    in.get();
    CArithParser parser;
    RPNStack_t out;
    parser.parse(&in, &out);
    // The list is in postfix order, so "+" at 5 follows b at 6.
    EXPECT_EQ(positions(out), "4 6 5 -1");
}

// iscast rewrites the id in place but leaves the text, and statement words match only in lower
// case, while cast names match in any case.
TEST(Lexer, KeywordAndCastTests)
{
    CArithParser parser;
    Token word(IDENT, 3);
    word.text = "Word";
    EXPECT_TRUE(parser.iscast(word));
    EXPECT_EQ(word.id, CAST_U16);
    EXPECT_EQ(word.text, "Word");
    EXPECT_FALSE(parser.isstatement(word));

    Token other(IDENT, 3);
    other.text = "If";
    EXPECT_FALSE(parser.isstatement(other));
    EXPECT_FALSE(parser.iscast(other));
    EXPECT_EQ(other.id, IDENT);
    other.text = "if";
    EXPECT_TRUE(parser.isstatement(other));
    EXPECT_EQ(other.id, IF);
}

TEST(Lexer, ExhaustedOrFailedStreamGivesOnlyEnd)
{
    std::istringstream in("x");
    CArithParser parser;
    parser.input = &in;
    EXPECT_EQ(std::string(parser.get_token()), "x");
    // Taken twice, to show that END keeps coming after the input is used up.
    for (int i = 0; i < 2; ++i) {
        const Token t = parser.get_token();
        EXPECT_EQ(t.id, END);
        EXPECT_EQ(t.pos, END_POS);
    }

    std::istringstream failed("1 + 2");
    failed.setstate(std::ios_base::failbit);
    RPNStack_t out;
    // A stream that has already failed yields only END, so the parser finds no primary expression.
    EXPECT_THROW(parser.parse(&failed, &out), ErrPrimExpr);
}

// The part count is the number of top-level statements between semicolons: "a;" is one part and
// "a;b;c" is three.
TEST(Parser, CompiledLists)
{
    const struct {
        const char* text;
        int32_t parts;
        const char* list;
    } rows[] = {
        {"x = 3 + 4*2", 1, "3 4 2 * + x= END"},
        {"f(x,y) = x*y", 1, "f=(lv 1, n 2) x y = x y * END_1 END"},
        {"f(a || b, 2)", 1, "a OR(lv 2) b END_2 2 f(lv 1, n 2) END"},
        {"a && b || c", 1, "a AND(lv 1) b END_1 OR(lv 1) c END_1 END"},
        {"v[i] += 1", 1, "i 1 v[]+=(n 1) END"},
        {"if(c; a; b)", 1, "if(IF, lv 1, n 3) c ;(lv 1) a ;(lv 1) b END_1 END"},
        {"while(i < 10; i++)", 1, "while(WHILE, lv 1, n 2) i 10 < ;(lv 1) i++ END_1 END"},
        {"for(i = 0; i < 3; ++i; s += i)", 1,
         "for(FOR, lv 1, n 4) 0 i= ;(lv 1) i 3 < ;(lv 1) ++i ;(lv 1) i s+= END_1 END"},
        {"{1,2}[0]", 1, "1 2 LIST@2 0 INDEX@1 END"},
        {"'#1 * 2' @ (5)", 1, "'(lv 1) #1 2 * END_1 ' 5 @(n 1) END"},
        {"-2**2", 1, "2 NEG 2 ** END"},
        {"(u8)300 + ++n", 1, "300 u8(CAST_U8) ++n + END"},
        {"(ab) * (u8)c", 1, "ab c u8(CAST_U8) * END"},
        {"x = y = 1; ::z", 2, "1 y= x= ; ::z END"},
        {"(1, 2)", 1, "1 , 2 END"},
        {"a;", 1, "a ;"},
        {"a;b;c", 3, "a ; b ; c END"},
        {"f(x) += x", 1, "f=(lv 1, n 1) x =(op +) x END_1 END"},
        {"::g(x) = x", 1, "g=(lv 1, n 1, global) x = x END_1 END"},
        {"a = 1, 2", 1, "1 a= , 2 END"},
        {"2**3**2", 1, "2 3 2 ** ** END"},
        {"x+++y", 1, "x++ y + END"},
        {"f()", 1, "f(lv 1) END"},
        {"::f(1)", 1, "1 f(lv 1, n 1, global) END"},
        {"f() = 1", 1, "f=(lv 1) = 1 END_1 END"},
        {"{}", 1, "LIST@0 END"},
        {"p@()", 1, "p @ END"},
        {"1 + a = 5", 1, "1 5 a= + END"},
        {"::a[i] <<= 1", 1, "i 1 ::a[]<<=(n 1) END"},
        {"++::x[1, 2]; y--; --z", 3, "1 2 ++::x[](n 2) ; y-- ; --z END"},
        {"a[1][2]", 1, "1 a[](n 1) 2 INDEX@1 END"},
        {"-!~(string)x", 1, "x string(CAST_STRING) ~ ! NEG END"},
        {"a | b ^ c & d == e < f << g + h * i ** j", 1, "a b c d e f g h i j ** * + << < == & ^ | END"},
        {"a - b - c != d <= e >> f % g / h", 1, "a b - c - d e f g % h / >> <= != END"},
        {"a || b || c", 1, "a OR(lv 1) b END_1 OR(lv 1) c END_1 END"},
        {"a || b && c", 1, "a OR(lv 1) b AND(lv 2) c END_2 END_1 END"},
        // Markers nest one level per enclosing construct; ";" takes its statement's level.
        {"if(a; while(b; c && d); 0)", 1,
         "if(IF, lv 1, n 3) a ;(lv 1) while(WHILE, lv 2, n 2) b ;(lv 2) c AND(lv 3) d END_3 END_2 ;(lv 1) 0 END_1 END"},
        {"do(f(x) = '#1'; 1)", 1, "do(DO, lv 1, n 2) f=(lv 2, n 1) x = '(lv 3) #1 END_3 ' END_2 ;(lv 1) 1 END_1 END"},
        {"'a || '#1''", 1, "'(lv 1) a OR(lv 2) '(lv 3) #1 END_3 ' END_2 END_1 ' END"},
        {"g(h(1))", 1, "1 h(lv 2, n 1) g(lv 1, n 1) END"},
        {"while(1;0); 3;", 2, "while(WHILE, lv 1, n 2) 1 ;(lv 1) 0 END_1 ; 3 ;"},
    };
    for (const auto& r : rows) {
        int32_t parts = 0;
        // compile also checks that the in-place parse, the string stream and the one-way stream
        // all agree.
        EXPECT_EQ(joinDetailed(compile(r.text, &parts)), r.list) << r.text;
        EXPECT_EQ(parts, r.parts) << r.text;
    }
}

// Blanks after a parenthesis are read once, cast or not, however many: a stream is never
// taken back over them (Eval reads a value's text so, and a step back that far would walk
// the text again from its start).
TEST(Parser, BlanksAfterAParenthesisAreReadOnce)
{
    // 100000 blanks is far beyond KEEP, so any step back over them fails in compile's one-way
    // reader.
    const std::string blanks(100000, ' ');
    const struct {
        std::string text;
        const char* list; // or the error
    } rows[] = {
        {"(" + blanks + "1)", "1 END"},
        {"(" + blanks + "s32" + blanks + ")" + blanks + "x", "x s32(CAST_S32) END"},
        {"(s32" + blanks + "+ 1)", "s32 1 + END"},
        {"(U8" + blanks + "\n\t" + blanks + "[0])", "0 U8[](n 1) END"},
        {"(u8" + blanks + "= 2) + (u16x) * (ab" + blanks + ")", "2 u8= u16x ab * + END"},
        {"(string" + blanks, "error: 'right parenthesis expected' at pos -1"},
        {"(s32" + blanks + "x)", "error: 'right parenthesis expected' at pos 100005"},
    };
    for (const auto& r : rows) {
        std::string got;
        try {
            // compile rethrows, so the error message stands in for the list in the comparison.
            got = joinDetailed(compile(r.text));
        } catch (ErrBase& e) {
            got = e.GetErrorMessage();
        }
        // Only the first eight bytes of the text are printed on failure, to keep the message
        // short.
        EXPECT_EQ(got, r.list) << r.text.substr(0, 8);
    }
}

// Tokens made by the parser take the position of the token that opens them: in "f(a || b, 2)",
// END_2 is at 5 like the OR, and f is at 1.
TEST(Parser, PositionsOfMadeTokens)
{
    const struct {
        const char* text;
        const char* positions;
    } rows[] = {
        {"f(a || b, 2)", "3 5 8 5 11 1 -1"},
        {" if(a;b)", "2 5 6 7 2 -1"},
        {"x = 'y'", "5 6 5 7 1 -1"},
        {"g(x) = -x", "1 3 6 9 8 1 -1"},
        {"v[1]++ + --w", "3 1 12 8 -1"},
    };
    for (const auto& r : rows)
        EXPECT_EQ(positions(compile(r.text)), r.positions) << r.text;
}

TEST(Parser, ParsingAgainAppends)
{
    CArithParser parser;
    RPNStack_t out;
    std::istringstream first("a"), second("b;c");
    // Each parse appends to the same list and returns only its own part count.
    EXPECT_EQ(parser.parse(&first, &out), 1);
    // After a successful parse the current token is the END that stopped it.
    EXPECT_EQ(parser.current.id, END);
    EXPECT_EQ(parser.parse(&second, &out), 2);
    EXPECT_EQ(join(out), "a END b ; c END");

    // After an error the offending token stays the current one, and what was pushed stays.
    std::istringstream third("1 2");
    RPNStack_t partial;
    // "1" is already pushed when "2" turns out to be one token too many.
    EXPECT_THROW(parser.parse(&third, &partial), ErrENDExpr);
    EXPECT_EQ(std::string(parser.current), "2");
    EXPECT_EQ(join(partial), "1");
}

TEST(Parser, SyntaxErrors)
{
    const struct {
        std::string text;
        const char* message;
    } rows[] = {
        {"", "error: 'primary expression' expected at pos -1 \"END\""},
        {"  /* c */ // d", "error: 'primary expression' expected at pos -1 \"END\""},
        {"+1", "error: 'primary expression' expected at pos 1 \"+\""},
        {"1 +", "error: 'primary expression' expected at pos -1 \"END\""},
        {"}", "error: 'primary expression' expected at pos 1 \"LIST@0\""},
        {"if()", "error: 'primary expression' expected at pos 4 \")\""},
        {"a[]", "error: 'primary expression' expected at pos 3 \"INDEX@0\""},
        {"f(1,)", "error: 'primary expression' expected at pos 5 \")\""},
        {"{,}", "error: 'primary expression' expected at pos 2 \",\""},
        {"1 +\0 2"s, "error: 'primary expression' expected at pos 4 \"END\""},
        {"1 2", "error: 'unexpected token' at pos 3"},
        {"a)", "error: 'unexpected token' at pos 2"},
        {"a[1](2)", "error: 'unexpected token' at pos 5"},
        {"(1", "error: 'right parenthesis expected' at pos -1"},
        {"f(1 2)", "error: 'right parenthesis expected' at pos 5"},
        {"p@(1", "error: 'right parenthesis expected' at pos -1"},
        {"if(a;b", "error: 'right parenthesis expected' at pos -1"},
        {"while c", "error: 'left parenthesis expected' at pos 7"},
        {"x@1", "error: 'left parenthesis expected' at pos 3"},
        {"x@(byte)", "error: 'left parenthesis expected' at pos 3"},
        {"a[1", "error: 'right brackets expected' at pos -1"},
        {"++a[1;", "error: 'right brackets expected' at pos 6"},
        {"{1}[0", "error: 'right brackets expected' at pos -1"},
        {"{1 2}", "error: 'right curly braces expected' at pos 4"},
        {"'a", "error: 'right quotes expected' at pos -1"},
        {"if(a)", "error: 'syntax error (statement)' \"if\" ' at pos 1"},
        {"if(a;b;c;d)", "error: 'syntax error (statement)' \"if\" ' at pos 1"},
        {"if(a", "error: 'syntax error (statement)' \"if\" ' at pos 1"},
        {"x; while(a;b;c)", "error: 'syntax error (statement)' \"while\" ' at pos 4"},
        {"do(a)", "error: 'syntax error (statement)' \"do\" ' at pos 1"},
        {"for(a;b;c)", "error: 'syntax error (statement)' \"for\" ' at pos 1"},
        {"++5", "error: 'identifier expected' \"5\" at pos 3"},
        {"::5", "error: 'identifier expected' \"5\" at pos 3"},
        {"--::while", "error: 'identifier expected' \"while\" at pos 5"},
        // The lexer's error token: one offending byte, bytes of 128 and above included.
        {"a $", "error: 'wrong token' at pos 3 \"$\""},
        {"a:", "error: 'wrong token' at pos 2 \":\""},
        {"?", "error: 'wrong token' at pos 1 \"?\""},
        {"_x", "error: 'wrong token' at pos 1 \"_\""},
        {"`", "error: 'wrong token' at pos 1 \"`\""},
        {"\\", "error: 'wrong token' at pos 1 \"\\\""},
        {"1+\x01", "error: 'wrong token' at pos 3 \"\x01\""},
        {"\x7f", "error: 'wrong token' at pos 1 \"\x7f\""},
        {"\xE4", "error: 'wrong token' at pos 1 \"\xE4\""},
        {"ab\xE4", "error: 'wrong token' at pos 3 \"\xE4\""},
        {"\xFF", "error: 'wrong token' at pos 1 \"\xFF\""},
        // Decimal literals that do not convert are refused where they stand, not dropped.
        {"1e", "error: 'wrong token' at pos 1 \"1e\""},
        {"x = 2e+", "error: 'wrong token' at pos 5 \"2e+\""},
        {"1 + 3E-x", "error: 'wrong token' at pos 5 \"3E-\""},
        {".x", "error: 'wrong token' at pos 1 \".\""},
        {"1 + .;", "error: 'wrong token' at pos 5 \".\""},
        {"f(.e5)", "error: 'wrong token' at pos 3 \".\""},
        {"1e5e", "error: 'unexpected token' at pos 4"},
    };
    // errorOf gives "no error" when parsing succeeds, so a row that parses fails with that text.
    for (const auto& r : rows)
        EXPECT_EQ(errorOf(r.text), r.message) << r.text;
}

// The recursion is bounded: MAX_NESTING nested constructs parse, one more is refused with the
// recursion error at the token that opens it, and far deeper input fails the same way instead
// of exhausting the stack.
TEST(Parser, NestingIsBounded)
{
    // The expected positions below are worked out for 1000 levels.
    static_assert(CArithParser::MAX_NESTING == 1000);
    const struct {
        const char* open;
        const char* leaf;
        const char* close;
        const char* tooDeep; // the error for MAX_NESTING + 1 levels
    } rows[] = {
        {"(", "1", ")", "error: 'RECURSION LIMIT REACHED' in function \"(\" at pos 1001"},
        {"- ", "1", "", "error: 'RECURSION LIMIT REACHED' in function \"-\" at pos 2001"},
        {"!", "1", "", "error: 'RECURSION LIMIT REACHED' in function \"!\" at pos 1001"},
        {"(u8)", "1", "", "error: 'RECURSION LIMIT REACHED' in function \"u8\" at pos 4001"},
        {"'", "1", "'", "error: 'RECURSION LIMIT REACHED' in function \"'\" at pos 1001"},
        {"{", "1", "}", "error: 'RECURSION LIMIT REACHED' in function \"{\" at pos 1001"},
        {"f(", "1", ")", "error: 'RECURSION LIMIT REACHED' in function \"(\" at pos 2002"},
        {"a[", "1", "]", "error: 'RECURSION LIMIT REACHED' in function \"[\" at pos 2002"},
        {"1[", "0", "]", "error: 'RECURSION LIMIT REACHED' in function \"[\" at pos 2002"},
        {"++a[", "1", "]", "error: 'RECURSION LIMIT REACHED' in function \"[\" at pos 4004"},
        {"p@(", "1", ")", "error: 'RECURSION LIMIT REACHED' in function \"@\" at pos 3002"},
        {"a=", "1", "", "error: 'RECURSION LIMIT REACHED' in function \"=\" at pos 2002"},
        {"f(x)=", "1", "", "error: 'RECURSION LIMIT REACHED' in function \"(\" at pos 5002"},
        {"if(1;", "1", ")", "error: 'RECURSION LIMIT REACHED' in function \"if\" at pos 5001"},
        {"-(", "1", ")", "error: 'RECURSION LIMIT REACHED' in function \"-\" at pos 1001"},
        // The longest chain of calls per level: every operator level, then a call.
        {"a||b&&c|d^e&f==g<h<<i+j*2**f(", "1", ")", "error: 'RECURSION LIMIT REACHED' in function \"(\" at pos 29029"},
    };
    const size_t max = CArithParser::MAX_NESTING;
    for (const auto& r : rows) {
        // n copies of open, then the leaf, then n copies of close.
        const auto nested = [&](size_t n) { return repeat(r.open, n) + r.leaf + repeat(r.close, n); };
        // Each "-(" is two levels, negation and parenthesis, so only max/2 copies fit; at max+1
        // copies the 501st "-", at byte 1001, is refused.
        EXPECT_EQ(errorOf(nested(r.open == std::string("-(") ? max / 2 : max)), "no error") << r.open;
        // With "(", the 1001st one sits at byte 1001; with "- ", which is two bytes long, the
        // 1001st "-" sits at byte 2001.
        EXPECT_EQ(errorOf(nested(max + 1)), r.tooDeep) << r.open;
    }
    // A hundred times the limit fails at the same byte as one past it, because the check stops the
    // descent before the stack grows further.
    EXPECT_EQ(errorOf(repeat("(", 100000) + "1" + repeat(")", 100000)),
              "error: 'RECURSION LIMIT REACHED' in function \"(\" at pos 1001");
    // "-" and "!" are each one level, so the 1001st operator is the 501st "-", at byte 1001.
    EXPECT_EQ(errorOf(repeat("-!", 50000) + "1"), "error: 'RECURSION LIMIT REACHED' in function \"-\" at pos 1001");

    // Chains that do not nest have no bound.
    int32_t parts = 0;
    // 100001 numbers, 100000 "**" and END make 200002 tokens.
    EXPECT_EQ(compile(repeat("2**", 100000) + "2").size(), 200002u);
    // Each "a||" adds a, OR and END_1, so 3 × 100000 + b + END makes 300002 tokens.
    EXPECT_EQ(compile(repeat("a||", 100000) + "b").size(), 300002u);
    // 100001 ones, 100000 ";" and END make 200002 tokens in 100001 parts.
    EXPECT_EQ(compile(repeat("1;", 100000) + "1", &parts).size(), 200002u);
    EXPECT_EQ(parts, 100001);
}

// Script files are parsed from binary file streams: a cast look-ahead that runs far past the
// stream's buffer must go back exactly as in a string.
TEST(Parser, FileStreamMatchesStringStream)
{
    // The 20000 blanks and the 3000 casts make the cast look-ahead run far past the file buffer,
    // and the CRLF and the long string are stored unchanged in the text.
    const std::string text = "x = (" + std::string(20000, ' ') + "y) + ( byte )\r\n300;\n" +
                             repeat("(s8)(a) +", 3000) + "\n\"" + std::string(10000, 'q') + "\"";
    const auto path = std::filesystem::temp_directory_path() / "vexmar_test_parser.vx";
    {
        // Scoped so that the file is flushed and closed before it is read back.
        std::ofstream file(path, std::ios::binary);
        file << text;
    }
    std::ifstream file(path, std::ios::binary);
    RPNStack_t fromFile;
    CArithParser parser;
    try {
        EXPECT_EQ(parser.parse(&file, &fromFile), 2);
    } catch (ErrBase& e) {
        // The failure is reported rather than left to escape, so the file below is still removed.
        ADD_FAILURE() << e.GetErrorMessage();
    }
    std::filesystem::remove(path);

    const RPNStack_t fromString = compile(text);
    EXPECT_EQ(joinDetailed(fromFile), joinDetailed(fromString));
    EXPECT_EQ(positions(fromFile), positions(fromString));
    // "x = (" is five bytes and is followed by 20000 blanks, so y, the first token in postfix
    // order, is at position 20006.
    EXPECT_EQ(fromString.front().pos, 20006u);
}
