#pragma once
// The lexer and the recursive-descent parser: text of the language in, postfix token list out.

#include "Token.h"

#include <cstdint>
#include <iosfwd>
#include <optional>
#include <string_view>
#include <vector>

namespace Vexmar {

class CArithParser {
public:
    // Nested constructs (brackets, unary operators, quotes, statements, calls, assignments)
    // deeper than this are refused: each level costs a chain of recursive calls.
    static constexpr int32_t MAX_NESTING = 1000;
    // The deepest level marker a parsed list holds: every nesting level may open a construct,
    // and an "||" and an "&&" inside it each mark one level more.
    static constexpr int32_t MAX_LEVEL = 3 * MAX_NESTING + 2;

    std::istream* input = nullptr; // not owned
    Token current;                 // the look-ahead token
    RPNStack_t* output = nullptr;  // not owned; parse only appends
    int32_t depth = 0;             // nesting depth of the level markers

    CArithParser() = default;
    virtual ~CArithParser();

    // Compiles the whole stream into out; returns the number of top-level parts.
    int32_t parse(std::istream* in, RPNStack_t* out);
    // The same for a text in memory, read where it lies: a parse that makes no stream makes
    // no locale either, which a short run would otherwise spend much of its start on.
    int32_t parse(std::string_view text, RPNStack_t* out);

    int32_t expr_list();
    int32_t arg_list(bool noComma);
    void logical_or_expr();
    void logical_and_expr();
    void or_expr();
    void xor_expr();
    void and_expr();
    void eq_expr();
    void rel_expr();
    void shift_expr();
    void add_expr();
    void mult_expr();
    void pow_expr();
    void unary_expr();
    void postfix_expr();
    void prim_expr();

    Token get_token();
    void next_token();
    bool isstatement(Token& t);
    bool iscast(Token& t);

private:
    class Nesting;

    // The reader counts positions itself from the offset the stream had when it was
    // attached, so that a position costs no tellg.
    std::istream* attached = nullptr;
    std::streambuf* buf = nullptr; // null once the stream had failed
    // The text that parse reads in place of a stream: the byte at offset is at textNext.
    bool inText = false;
    const char* textNext = nullptr;
    const char* textEnd = nullptr;
    uint64_t offset = 0;           // stream offset of the next byte, i.e. tellg
    std::optional<Token> pending;  // read ahead with a cast's blanks: the next token
    int32_t nesting = 0;
    std::vector<uint32_t> powers; // see pow_expr

    void attach();
    // parse -> expr_list END, from what is attached.
    int32_t parseAttached(RPNStack_t* out);
    int readChar();
    int peekChar();
    bool readIf(int c);
    int readSkipping();
    void skipSpaces();
    void rewindTo(uint64_t target);

    bool skipComment();
    Token castOrParenthesis(uint32_t pos);
    Token stringLiteral(uint32_t pos);
    Token identifier(int first, uint32_t pos);
    Token number(int first, uint32_t pos);
    double radixLiteral(int base);
    double decimalLiteral(int first, uint32_t pos);

    void push(Token&& t);
    void pushEndLevel(int32_t level, uint32_t pos);
    void binary(int minPrecedence);
    void unaryOperator();
    void application();
    void indexing();
    void markedLevel(int32_t marker);
    void parenthesised();
    void listLiteral();
    void quote();
    void statement();
    void name();
    void callOrDefinition(Token& name);
    void indexList(Token& name);
    void preIncDec();
};

} // namespace Vexmar
