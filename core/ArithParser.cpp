#include "ArithParser.h"

#include "ErrBase.h"
#include "StackGuard.h"

#include <algorithm>
#include <charconv>
#include <istream>
#include <limits>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

namespace Vexmar {

namespace {

constexpr int EOF_CHAR = std::char_traits<char>::eof();

// Character classes of the "C" locale, on the byte values 0..255 the stream buffer
// hands out: nothing here depends on the locale or on the signedness of char.
constexpr bool isSpace(int c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
constexpr bool isLetter(int c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
constexpr bool isDigit(int c) { return c >= '0' && c <= '9'; }
constexpr bool isNameChar(int c) { return isLetter(c) || isDigit(c) || c == '_'; }
constexpr int toLower(int c) { return c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c; }

// Value of a digit in bases up to 16; 16 for anything else.
constexpr int digitValue(int c)
{
    if (isDigit(c))
        return c - '0';
    c = toLower(c);
    return c >= 'a' && c <= 'f' ? c - 'a' + 10 : 16;
}

struct Keyword {
    const char* word;
    TokenId id;
    int32_t minParts, maxParts;
};
constexpr Keyword keywords[] = {
    {"while", WHILE, 2, 2},
    {"do", DO, 2, 2},
    {"if", IF, 2, 3},
    {"for", FOR, 4, 4},
};

struct CastName {
    const char* name;
    TokenId id;
};
constexpr CastName castNames[] = {
    {"u8", CAST_U8},   {"u08", CAST_U8},   {"ub", CAST_U8},  {"byte", CAST_U8},
    {"u16", CAST_U16}, {"uw", CAST_U16},   {"word", CAST_U16},
    {"u32", CAST_U32}, {"ul", CAST_U32},
    {"s8", CAST_S8},   {"s08", CAST_S8},   {"sb", CAST_S8},  {"char", CAST_S8},
    {"s16", CAST_S16}, {"sw", CAST_S16},
    {"s32", CAST_S32}, {"sl", CAST_S32},
    {"string", CAST_STRING},
};
constexpr size_t LONGEST_CAST_NAME = 6;

const Keyword* findKeyword(int32_t id)
{
    for (const Keyword& k : keywords)
        if (k.id == id)
            return &k;
    return nullptr;
}

enum Precedence {
    OR_PRECEDENCE = 1,
    XOR_PRECEDENCE,
    AND_PRECEDENCE,
    EQ_PRECEDENCE,
    REL_PRECEDENCE,
    SHIFT_PRECEDENCE,
    ADD_PRECEDENCE,
    MULT_PRECEDENCE,
};

struct BinaryOperator {
    int32_t id;
    Precedence precedence;
};
constexpr BinaryOperator binaryOperators[] = {
    {'|', OR_PRECEDENCE},
    {'^', XOR_PRECEDENCE},
    {'&', AND_PRECEDENCE},
    {EQ, EQ_PRECEDENCE},     {NE, EQ_PRECEDENCE},
    {'<', REL_PRECEDENCE},   {'>', REL_PRECEDENCE},   {LE, REL_PRECEDENCE}, {GE, REL_PRECEDENCE},
    {SHL, SHIFT_PRECEDENCE}, {SHR, SHIFT_PRECEDENCE},
    {'+', ADD_PRECEDENCE},   {'-', ADD_PRECEDENCE},
    {'*', MULT_PRECEDENCE},  {'/', MULT_PRECEDENCE},  {'%', MULT_PRECEDENCE},
};

// The base of a "0x", "0b" or "0o" literal, 0 for a decimal one.
int radixOf(int first, int next)
{
    if (first != '0')
        return 0;
    switch (toLower(next)) {
    case 'x': return 16;
    case 'b': return 2;
    case 'o': return 8;
    }
    return 0;
}

bool isUnaryOperator(int32_t id)
{
    return id == '-' || id == '!' || id == '~' || (id >= CAST_U8 && id <= CAST_STRING);
}

Token makeToken(int32_t id, uint32_t pos, uint32_t op = 0)
{
    Token t(id, pos);
    t.op = op;
    return t;
}

// 0 for a token that is no operator of binary().
int precedenceOf(int32_t id)
{
    for (const BinaryOperator& op : binaryOperators)
        if (op.id == id)
            return op.precedence;
    return 0;
}

// Out of line, so that the recursive rules carry no error object in their frames.
template <class Err>
[[noreturn, gnu::noinline]] void fail(const Token& t)
{
    throw Err(t);
}

// The rule requires a token of this kind here.
template <class Err>
void expect(const Token& current, int32_t id)
{
    if (current.id != id)
        fail<Err>(current);
}

ErrWrongToken wrongToken(std::string text, uint32_t pos)
{
    Token t(0, pos);
    t.text = std::move(text);
    return ErrWrongToken(t);
}

// from_chars reports overflow and underflow alike (only |x| > DBL_MAX or |x| < 2.5e-324 get
// here); the decimal order of the first significant digit tells them apart.
bool overflows(std::string_view text)
{
    int64_t before = 0, zerosAfter = 0; // significant digits before the point, zeros leading after it
    bool point = false, seen = false;
    size_t i = 0;
    for (; i < text.size() && (isDigit(text[i]) || text[i] == '.'); ++i) {
        if (text[i] == '.') {
            point = true;
        } else if (seen || text[i] != '0') {
            seen = true;
            if (!point)
                ++before;
        } else if (point) {
            ++zerosAfter;
        }
    }
    int64_t exponent = 0;
    bool negative = false;
    if (i < text.size()) {
        ++i; // the "e"
        if (i < text.size() && (text[i] == '+' || text[i] == '-'))
            negative = text[i++] == '-';
        for (; i < text.size() && exponent < 1000000000; ++i)
            exponent = exponent * 10 + (text[i] - '0');
    }
    const int64_t lead = before > 0 ? before - 1 : -(zerosAfter + 1);
    return lead + (negative ? -exponent : exponent) > 0;
}

} // namespace

// Counts one level of nesting while a nested construct is being parsed.
class CArithParser::Nesting {
public:
    explicit Nesting(CArithParser& p) : parser(p)
    {
        // Past the fixed bound, or where a small native stack runs out before it, the parse
        // stops as the evaluator does.
        if (parser.nesting >= MAX_NESTING || nativeStackLow())
            throw ErrMath(parser.current, msg::RECURSION);
        ++parser.nesting;
    }
    ~Nesting() { --parser.nesting; }
    Nesting(const Nesting&) = delete;
    Nesting& operator=(const Nesting&) = delete;

private:
    CArithParser& parser;
};

CArithParser::~CArithParser() = default;

// ---------------------------------------------------------------------------------------
// Reading

void CArithParser::attach()
{
    // A stream that has already failed (or hit its end) yields only END.
    attached = input;
    inText = false;
    pending.reset();
    buf = input && input->good() ? input->rdbuf() : nullptr;
    offset = 0;
    if (buf) {
        const std::streampos at = buf->pubseekoff(0, std::ios_base::cur, std::ios_base::in);
        if (at != std::streampos(std::streamoff(-1)))
            offset = static_cast<uint64_t>(std::streamoff(at));
    }
}

int CArithParser::readChar()
{
    if (inText) {
        if (textNext == textEnd)
            return EOF_CHAR;
        ++offset;
        return static_cast<unsigned char>(*textNext++);
    }
    if (!buf)
        return EOF_CHAR;
    const int c = buf->sbumpc();
    if (c != EOF_CHAR)
        ++offset;
    return c;
}

int CArithParser::peekChar()
{
    if (inText)
        return textNext == textEnd ? EOF_CHAR : static_cast<unsigned char>(*textNext);
    return buf ? buf->sgetc() : EOF_CHAR;
}

bool CArithParser::readIf(int c)
{
    if (peekChar() != c)
        return false;
    readChar();
    return true;
}

void CArithParser::skipSpaces()
{
    while (isSpace(peekChar()))
        readChar();
}

int CArithParser::readSkipping()
{
    int c;
    do
        c = readChar();
    while (isSpace(c));
    return c;
}

void CArithParser::rewindTo(uint64_t target)
{
    if (inText) {
        textNext -= offset - target;
        offset = target;
        return;
    }
    // Stepping back inside the buffer is cheap; a buffer that cannot step back is sought.
    for (uint64_t n = offset - target; n > 0; --n) {
        if (buf->sungetc() == EOF_CHAR) {
            buf->pubseekpos(std::streampos(std::streamoff(target)), std::ios_base::in);
            break;
        }
    }
    offset = target;
}

// ---------------------------------------------------------------------------------------
// Lexer

bool CArithParser::isstatement(Token& t)
{
    for (const Keyword& k : keywords) {
        if (t.text == k.word) {
            t.id = k.id;
            return true;
        }
    }
    return false;
}

bool CArithParser::iscast(Token& t)
{
    if (t.text.size() > LONGEST_CAST_NAME)
        return false;
    std::string lower = t.text;
    for (char& c : lower)
        c = static_cast<char>(toLower(static_cast<unsigned char>(c)));
    for (const CastName& cast : castNames) {
        if (lower == cast.name) {
            t.id = cast.id;
            return true;
        }
    }
    return false;
}

void CArithParser::next_token() { current = get_token(); }

Token CArithParser::get_token()
{
    if (input != attached)
        attach();
    if (pending) {
        Token t = std::move(*pending);
        pending.reset();
        return t;
    }
    // The kind when the next byte is the given one (which is then consumed), else the other.
    const auto pick = [this](int next, int32_t yes, int32_t no) { return readIf(next) ? yes : no; };
    for (;;) {
        const int c = readSkipping();
        if (c == EOF_CHAR)
            return makeToken(END, END_POS);
        const auto pos = static_cast<uint32_t>(offset);
        switch (c) {
        case 0: return makeToken(END, pos);
        case '\'': case ')': case ',': case ';': case '@':
        case '[': case ']': case '{': case '}': case '~':
            return makeToken(c, pos);
        case '!': return makeToken(pick('=', NE, '!'), pos);
        case '=': return makeToken(pick('=', EQ, '='), pos);
        case '<':
            if (readIf('<'))
                return readIf('=') ? makeToken('=', pos, SHL) : makeToken(SHL, pos);
            return makeToken(pick('=', LE, '<'), pos);
        case '>':
            if (readIf('='))
                return makeToken(GE, pos);
            if (readIf('>'))
                return readIf('=') ? makeToken('=', pos, SHR) : makeToken(SHR, pos);
            return makeToken('>', pos);
        case '*':
            if (readIf('*'))
                return readIf('=') ? makeToken('=', pos, POW) : makeToken(POW, pos);
            return readIf('=') ? makeToken('=', pos, c) : makeToken(c, pos);
        case '+':
        case '-':
        case '&':
        case '|': {
            // Doubled they are INC, DEC, AND, OR; followed by "=" a compound assignment.
            if (readIf(c))
                return makeToken(c == '+' ? INC : c == '-' ? DEC : c == '&' ? AND : OR, pos);
            return readIf('=') ? makeToken('=', pos, c) : makeToken(c, pos);
        }
        case '%':
        case '^':
            return readIf('=') ? makeToken('=', pos, c) : makeToken(c, pos);
        case '/':
            if (skipComment())
                continue;
            return readIf('=') ? makeToken('=', pos, c) : makeToken(c, pos);
        case ':':
            if (readIf(':'))
                return makeToken(SCOPE, pos);
            break;
        case '(': return castOrParenthesis(pos);
        case '"': return stringLiteral(pos);
        default:
            if (isLetter(c) || c == '#')
                return identifier(c, pos);
            if (isDigit(c) || c == '.')
                return number(c, pos);
            break;
        }
        throw wrongToken(std::string(1, static_cast<char>(c)), pos);
    }
}

// After a "/": skips a line or block comment; false when none starts here.
bool CArithParser::skipComment()
{
    if (readIf('/')) {
        for (int c = readChar(); c != '\n' && c != 0 && c != EOF_CHAR; c = readChar()) {
        }
        return true;
    }
    if (!readIf('*'))
        return false;
    for (int c = readChar(); c != EOF_CHAR; c = readChar()) {
        while (c == '*') {
            c = readChar();
            if (c == '/')
                return true;
        }
    }
    return true;
}

// "(" word ")" with a cast name as the word is a cast; anything else leaves the "(" alone
// and the word after it is read afresh. Blanks only part tokens, so none is read twice: a
// step back over them could take a stream back across any length of text.
Token CArithParser::castOrParenthesis(uint32_t pos)
{
    skipSpaces();
    const uint64_t mark = offset;
    Token word(IDENT, static_cast<uint32_t>(mark + 1));
    // A word longer than every cast name is no cast: stop reading it early.
    if (isLetter(peekChar()))
        while (word.text.size() <= LONGEST_CAST_NAME && (isLetter(peekChar()) || isDigit(peekChar())))
            word.text += static_cast<char>(readChar());
    Token cast(IDENT, pos); // iscast gives it the cast's kind
    cast.text = word.text;
    if (!word.text.empty() && !isNameChar(peekChar()) && iscast(cast)) {
        const uint64_t end = offset;
        skipSpaces();
        if (readIf(')'))
            return cast;
        if (offset > end) {
            // The word stands between blanks: it is the next token as the lexer reads it.
            isstatement(word);
            pending = std::move(word);
            return makeToken('(', pos);
        }
    }
    rewindTo(mark);
    return makeToken('(', pos);
}

// '"' { char | '\' char } ( '"' | end of input )
Token CArithParser::stringLiteral(uint32_t pos)
{
    std::string text;
    for (int c = readChar(); c != EOF_CHAR && c != '"'; c = readChar()) {
        if (c == '\\') {
            c = readChar();
            if (c == EOF_CHAR)
                break;
            c = c == 'n' ? '\n' : c == 't' ? '\t' : c;
        }
        text += static_cast<char>(c);
    }
    Token t(VALUE, pos);
    t.value = DataObject(text, DataObject::STRING);
    return t;
}

// ( letter | '#' ) { letter | digit | '_' }
Token CArithParser::identifier(int first, uint32_t pos)
{
    Token t(IDENT, pos);
    t.text += static_cast<char>(first);
    while (isNameChar(peekChar()))
        t.text += static_cast<char>(readChar());
    isstatement(t);
    return t;
}

Token CArithParser::number(int first, uint32_t pos)
{
    Token t(VALUE, pos);
    const int next = peekChar();
    if (const int base = radixOf(first, next)) {
        readChar();
        t.value = DataObject::makeNumber(radixLiteral(base));
    } else if (next == EOF_CHAR) {
        t.value = DataObject::makeNumber(first == '.' ? 0 : first - '0');
    } else {
        t.value = DataObject::makeNumber(decimalLiteral(first, pos));
    }
    return t;
}

// Unsigned 32-bit: an empty digit string is 0, anything above 2^32-1 saturates.
double CArithParser::radixLiteral(int base)
{
    constexpr uint64_t LIMIT = std::numeric_limits<uint32_t>::max();
    uint64_t v = 0;
    for (int d; (d = digitValue(peekChar())) < base; readChar())
        v = std::min(v * base + d, LIMIT + 1);
    return static_cast<double>(std::min(v, LIMIT));
}

// digits [ '.' digits ] [ ( 'e' | 'E' ) [ '+' | '-' ] digits ], the longest such text, read
// without the locale. A text without digits in the mantissa or the exponent is refused here:
// it must not end the input silently as a failed stream would.
double CArithParser::decimalLiteral(int first, uint32_t pos)
{
    std::string text(1, static_cast<char>(first));
    const auto takeDigits = [&] {
        const size_t before = text.size();
        while (isDigit(peekChar()))
            text += static_cast<char>(readChar());
        return text.size() > before;
    };
    bool mantissa = isDigit(first);
    if (mantissa) {
        takeDigits();
        if (readIf('.'))
            text += '.';
    }
    mantissa = takeDigits() || mantissa;
    if (!mantissa)
        throw wrongToken(text, pos);
    if (const int e = peekChar(); e == 'e' || e == 'E') {
        text += static_cast<char>(readChar());
        if (const int sign = peekChar(); sign == '+' || sign == '-')
            text += static_cast<char>(readChar());
        if (!takeDigits())
            throw wrongToken(text, pos);
    }
    double v = 0;
    if (std::from_chars(text.data(), text.data() + text.size(), v).ec == std::errc::result_out_of_range)
        v = overflows(text) ? std::numeric_limits<double>::max() : 0.0;
    return v;
}

// ---------------------------------------------------------------------------------------
// Parser. The rules on the way through nested brackets keep few locals, and the operator
// levels share one frame (binary): what one nesting level costs in stack is what bounds it.

void CArithParser::push(Token&& t) { output->push_back(std::move(t)); }

void CArithParser::pushEndLevel(int32_t level, uint32_t pos)
{
    Token t(END_LEVEL, pos);
    t.level = level;
    push(std::move(t));
}

// parse -> expr_list END
int32_t CArithParser::parse(std::istream* in, RPNStack_t* out)
{
    input = in;
    attach();
    return parseAttached(out);
}

int32_t CArithParser::parse(std::string_view text, RPNStack_t* out)
{
    input = attached = nullptr;
    buf = nullptr;
    pending.reset();
    inText = true;
    textNext = text.data();
    textEnd = text.data() + text.size();
    offset = 0;
    return parseAttached(out);
}

int32_t CArithParser::parseAttached(RPNStack_t* out)
{
    depth = 0;
    nesting = 0;
    powers.clear();
    output = out;
    next_token();
    const int32_t parts = expr_list();
    expect<ErrENDExpr>(current, END);
    return parts;
}

// expr_list -> arg_list { ';' arg_list } [ ';' ]
int32_t CArithParser::expr_list()
{
    int32_t parts = 1;
    for (;;) {
        arg_list(false);
        if (current.id != ';')
            break;
        current.level = depth;
        push(std::move(current));
        next_token();
        if (current.id == END)
            return parts;
        ++parts;
    }
    if (current.id == END)
        output->push_back(current);
    return parts;
}

// arg_list -> logical_or_expr { ',' logical_or_expr }
int32_t CArithParser::arg_list(bool noComma)
{
    int32_t items = 1;
    for (;;) {
        logical_or_expr();
        if (current.id != ',')
            return items;
        if (!noComma)
            push(std::move(current));
        next_token();
        ++items;
    }
}

// The right operand of "||" and "&&" lies between the operator and an END_LEVEL of one
// level more, so that the evaluator can skip it. "||" joins "&&" expressions, "&&" joins
// or_expr ones (called here directly, which saves stack per nesting level).
void CArithParser::markedLevel(int32_t marker)
{
    marker == OR ? markedLevel(AND) : binary(OR_PRECEDENCE);
    while (current.id == marker) {
        const uint32_t at = current.pos;
        const int32_t level = ++depth;
        current.level = level;
        push(std::move(current));
        next_token();
        marker == OR ? markedLevel(AND) : binary(OR_PRECEDENCE);
        pushEndLevel(level, at);
        --depth;
    }
}

// binary(p) -> pow_expr { operator pow_expr }, for the operators of precedence p and above,
// each left-associative. Operators wait on a small stack until an operator that does not bind
// tighter comes (precedences on the stack rise strictly, so eight places suffice): the nested
// levels cost no recursion, and a nesting level of brackets no more stack than one rule.
void CArithParser::binary(int minPrecedence)
{
    struct Waiting {
        int32_t id; // operator tokens carry nothing but their kind and position
        uint32_t pos;
        int precedence;
    } waiting[MULT_PRECEDENCE];
    int count = 0;
    pow_expr();
    for (;;) {
        const int p = precedenceOf(current.id);
        for (; count > 0 && waiting[count - 1].precedence >= p; --count)
            output->emplace_back(waiting[count - 1].id, waiting[count - 1].pos);
        if (p < minPrecedence)
            return;
        waiting[count++] = {current.id, current.pos, p};
        next_token();
        pow_expr();
    }
}

// logical_or_expr -> logical_and_expr { '||' logical_and_expr }
void CArithParser::logical_or_expr() { markedLevel(OR); }

// logical_and_expr -> or_expr { '&&' or_expr }
void CArithParser::logical_and_expr() { markedLevel(AND); }

// or_expr -> xor_expr { '|' xor_expr }
void CArithParser::or_expr() { binary(OR_PRECEDENCE); }

// xor_expr -> and_expr { '^' and_expr }
void CArithParser::xor_expr() { binary(XOR_PRECEDENCE); }

// and_expr -> eq_expr { '&' eq_expr }
void CArithParser::and_expr() { binary(AND_PRECEDENCE); }

// eq_expr -> rel_expr { ( '==' | '!=' ) rel_expr }
void CArithParser::eq_expr() { binary(EQ_PRECEDENCE); }

// rel_expr -> shift_expr { ( '<' | '>' | '<=' | '>=' ) shift_expr }
void CArithParser::rel_expr() { binary(REL_PRECEDENCE); }

// shift_expr -> add_expr { ( '<<' | '>>' ) add_expr }
void CArithParser::shift_expr() { binary(SHIFT_PRECEDENCE); }

// add_expr -> mult_expr { ( '+' | '-' ) mult_expr }
void CArithParser::add_expr() { binary(ADD_PRECEDENCE); }

// mult_expr -> pow_expr { ( '*' | '/' | '%' ) pow_expr }
void CArithParser::mult_expr() { binary(MULT_PRECEDENCE); }

// pow_expr -> unary_expr [ '**' pow_expr ]
// The right recursion runs as a loop: the positions of the "**" wait in `powers` (shared by
// nested chains, each using the part above where it started) and the operators follow their
// operands innermost first, so a long chain costs no stack.
void CArithParser::pow_expr()
{
    unary_expr();
    const size_t first = powers.size();
    while (current.id == POW) {
        powers.push_back(current.pos);
        next_token();
        unary_expr();
    }
    for (size_t i = powers.size(); i > first; --i)
        output->emplace_back(POW, powers[i - 1]);
    powers.resize(first);
}

// unary_expr -> ( '-' | '!' | '~' | cast ) unary_expr | postfix_expr
void CArithParser::unary_expr()
{
    if (isUnaryOperator(current.id))
        unaryOperator();
    else
        postfix_expr();
}

// ( '-' | '!' | '~' | cast ) unary_expr
void CArithParser::unaryOperator()
{
    Nesting nested(*this);
    Token op = std::move(current);
    if (op.id == '-')
        op.id = NEG;
    next_token();
    unary_expr();
    push(std::move(op));
}

// postfix_expr -> prim_expr { '@' '(' [ arg_list ] ')' | '[' arg_list ']' }
void CArithParser::postfix_expr()
{
    prim_expr();
    for (;;) {
        if (current.id == '@')
            application();
        else if (current.id == '[')
            indexing();
        else
            return;
    }
}

// '@' '(' [ arg_list ] ')'
void CArithParser::application()
{
    Nesting nested(*this);
    Token apply = std::move(current);
    next_token();
    expect<ErrLPExpr>(current, '(');
    next_token();
    if (current.id != ')') {
        apply.count = arg_list(true);
        expect<ErrRPExpr>(current, ')');
    }
    push(std::move(apply));
    next_token();
}

// '[' arg_list ']' after anything but a plain name
void CArithParser::indexing()
{
    Nesting nested(*this);
    next_token();
    const int32_t count = arg_list(true);
    expect<ErrRBExpr>(current, ']');
    current.count = count;
    push(std::move(current));
    next_token();
}

// prim_expr -> VALUE | '(' arg_list ')' | list | quote | statement | name
//            | '::' name | ( '++' | '--' ) [ '::' ] IDENT [ '[' arg_list ']' ]
void CArithParser::prim_expr()
{
    switch (current.id) {
    case VALUE:
        push(std::move(current));
        next_token();
        return;
    case '(': parenthesised(); return;
    case '{': listLiteral(); return;
    case '\'': quote(); return;
    case WHILE:
    case DO:
    case IF:
    case FOR: statement(); return;
    case SCOPE:
        next_token();
        expect<ErrIdExpected>(current, IDENT);
        current.flags |= Token::GLOBAL_SCOPE;
        name();
        return;
    case INC:
    case DEC: preIncDec(); return;
    case IDENT: name(); return;
    }
    fail<ErrPrimExpr>(current);
}

// '(' arg_list ')'
void CArithParser::parenthesised()
{
    Nesting nested(*this);
    next_token();
    arg_list(false);
    expect<ErrRPExpr>(current, ')');
    next_token();
}

// list -> '{' [ arg_list ] '}'
void CArithParser::listLiteral()
{
    Nesting nested(*this);
    next_token();
    int32_t count = 0;
    if (current.id != '}') {
        count = arg_list(true);
        expect<ErrRCBExpr>(current, '}');
    }
    current.count = count;
    push(std::move(current));
    next_token();
}

// quote -> ''' arg_list '''
void CArithParser::quote()
{
    Nesting nested(*this);
    const uint32_t at = current.pos;
    const int32_t level = ++depth;
    current.level = level;
    push(std::move(current));
    next_token();
    arg_list(false);
    expect<ErrRQExpr>(current, '\'');
    pushEndLevel(level, at);
    --depth;
    push(std::move(current));
    next_token();
}

// statement -> ( 'while' | 'do' | 'if' | 'for' ) '(' expr_list ')'
void CArithParser::statement()
{
    Nesting nested(*this);
    const Keyword& kind = *findKeyword(current.id);
    current.level = ++depth;
    push(std::move(current));
    const auto keyword = std::prev(output->end());
    next_token();
    expect<ErrLPExpr>(current, '(');
    next_token();
    const int32_t parts = expr_list();
    if (parts < kind.minParts || parts > kind.maxParts)
        fail<ErrStatement>(*keyword);
    keyword->count = parts;
    expect<ErrRPExpr>(current, ')');
    pushEndLevel(keyword->level, keyword->pos);
    --depth;
    next_token();
}

// name -> IDENT '(' ... | IDENT [ '[' arg_list ']' ] [ '=' logical_or_expr | '++' | '--' ]
void CArithParser::name()
{
    Token n = std::move(current);
    next_token();
    if (current.id == '(') {
        callOrDefinition(n);
        return;
    }
    if (current.id == '[')
        indexList(n);
    if (current.id == '=') {
        Nesting nested(*this);
        n.id = ASSIGN;
        n.op = current.op;
        next_token();
        logical_or_expr();
    } else if (current.id == INC || current.id == DEC) {
        n.id = current.id == INC ? POSTINC : POSTDEC;
        next_token();
    }
    push(std::move(n));
}

// IDENT '(' [ arg_list ] ')' '=' logical_or_expr    a definition
// IDENT '(' [ arg_list ] ')'                        a call
void CArithParser::callOrDefinition(Token& n)
{
    Nesting nested(*this);
    n.id = FUNCDEF;
    n.level = ++depth;
    push(std::move(n));
    const auto head = std::prev(output->end());
    next_token();
    if (current.id != ')') {
        head->count = arg_list(true);
        expect<ErrRPExpr>(current, ')');
    }
    next_token();
    if (current.id == '=') {
        push(std::move(current));
        next_token();
        logical_or_expr();
        pushEndLevel(head->level, head->pos);
        --depth;
        return;
    }
    // A call after all: the head moves behind its arguments, which were parsed one level deeper.
    head->id = FUNCCALL;
    output->splice(output->end(), *output, head);
    --depth;
}

// '[' arg_list ']' after a name
void CArithParser::indexList(Token& n)
{
    Nesting nested(*this);
    n.flags |= Token::INDEXED;
    next_token();
    n.count = arg_list(true);
    expect<ErrRBExpr>(current, ']');
    next_token();
}

// ( '++' | '--' ) [ '::' ] IDENT [ '[' arg_list ']' ]
void CArithParser::preIncDec()
{
    const int32_t kind = current.id == INC ? PREINC : PREDEC;
    next_token();
    if (current.id == SCOPE) {
        next_token();
        current.flags |= Token::GLOBAL_SCOPE;
    }
    expect<ErrIdExpected>(current, IDENT);
    Token n = std::move(current);
    n.id = kind;
    next_token();
    if (current.id == '[')
        indexList(n);
    push(std::move(n));
}

} // namespace Vexmar
