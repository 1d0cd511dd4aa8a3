// Error objects: the exact message of every class, the cut and the shortening of wrapped messages.

#include "ErrBase.h"

#include <gtest/gtest.h>

#include <memory>

using namespace Vexmar;

namespace {

// Builds a token with the given id and position, then sets its text and count. The defaults leave
// the text empty and the count zero, which suits rows whose tokens carry only a position.
Token tok(int32_t id, uint32_t pos, const std::string& text = "", int32_t count = 0)
{
    Token t(id, pos);
    t.text = text;
    t.count = count;
    return t;
}

} // namespace

// Each row pairs an error object with its exact text. The object is held through an ErrBase
// pointer, so each derived message is reached by the base call. The bare ErrBase gives an empty
// string, and a token at END_POS prints as pos -1. A FUNCCALL token with count 2 shows as "f@2" in
// the unknown-function text.
TEST(Errors, MessageOfEveryClass)
{
    const Token f = tok(FUNCCALL, 1, "f", 2);
    const Token end = tok(END, END_POS);
    const Token dollar = tok(0, 3, "$");
    const Token ifTok = tok(IF, 1, "if");
    const Token defTok = tok(FUNCDEF, 4, "g");
    const struct {
        std::shared_ptr<ErrBase> e;
        const char* text;
    } rows[] = {
        {std::make_shared<ErrBase>(f), ""},
        {std::make_shared<ErrBreakSig>(), "info: 'break by user'"},
        {std::make_shared<ErrInternal>(52, "DataStack"), "error: 'internal error' at line 52 in module DataStack"},
        {std::make_shared<ErrUserDef>("stop"), "error: 'user defined' stop"},
        {std::make_shared<ErrENDExpr>(tok(VALUE, 3)), "error: 'unexpected token' at pos 3"},
        {std::make_shared<ErrRQExpr>(end), "error: 'right quotes expected' at pos -1"},
        {std::make_shared<ErrRBExpr>(end), "error: 'right brackets expected' at pos -1"},
        {std::make_shared<ErrRCBExpr>(end), "error: 'right curly braces expected' at pos -1"},
        {std::make_shared<ErrRPExpr>(end), "error: 'right parenthesis expected' at pos -1"},
        {std::make_shared<ErrLPExpr>(tok(IDENT, 7, "c")), "error: 'left parenthesis expected' at pos 7"},
        {std::make_shared<ErrMath>(tok('/', 2), "SINGULARITY"), "error: 'SINGULARITY' in function \"/\" at pos 2"},
        {std::make_shared<ErrWrongDef>(defTok), "error: 'wrong function definition' \"g=\" at pos 4"},
        {std::make_shared<ErrUnknFunc>(f), "error: 'unknown function' \"f@2\" at pos 1"},
        {std::make_shared<ErrUndefSym>(tok(IDENT, 5, "zz")), "error: 'undefined symbol' \"zz\" at pos 5"},
        {std::make_shared<ErrIdExpected>(tok(')', 3)), "error: 'identifier expected' \")\" at pos 3"},
        {std::make_shared<ErrStatement>(ifTok), "error: 'syntax error (statement)' \"if\" ' at pos 1"},
        {std::make_shared<ErrPrimExpr>(end), "error: 'primary expression' expected at pos -1 \"END\""},
        {std::make_shared<ErrWrongToken>(dollar), "error: 'wrong token' at pos 3 \"$\""},
        {std::make_shared<ErrInDefFunc>("f@1", "inner"), "f@1::inner"},
    };
    for (const auto& r : rows) {
        EXPECT_STREQ(r.e->GetErrorMessage(), r.text);
        // Asking twice must give the same text, so building the message on a call must not append
        // to or change what an earlier call produced.
        EXPECT_STREQ(r.e->GetErrorMessage(), r.text) << "second call";
    }
}

// Errors made without a token still carry one, and its position is 0.
TEST(Errors, TokenlessClassesReportPositionZero)
{
    EXPECT_EQ(ErrBreakSig().token.pos, 0u);
    EXPECT_EQ(ErrInternal(610, "RPNStackEval").token.pos, 0u);
    EXPECT_EQ(ErrUserDef("x").token.pos, 0u);
    EXPECT_EQ(ErrInDefFunc("f@1", "x").token.pos, 0u);
}

TEST(Errors, FormattedMessagesAreCutAt254)
{
    // A 300-character user text would make the message far longer. The test expects it cut to 254
    // characters, with byte 255 of message zero.
    ErrUserDef e(std::string(300, 'x'));
    EXPECT_EQ(std::string(e.GetErrorMessage()).size(), 254u);
    EXPECT_EQ(e.message[255], 0);

    // A copy of an error keeps every field.
    ErrMath m(tok(FUNCCALL, 9, "Sub", 2), "OUT OF RANGE");
    // The copy is checked through its own message. That message names the FUNCCALL token by its
    // text "Sub" alone, without the count.
    ErrMath copy = m;
    EXPECT_STREQ(copy.GetErrorMessage(), "error: 'OUT OF RANGE' in function \"Sub\" at pos 9");
}

// Rows trace how context + "::" + inner is shortened. Nothing is cut while the total fits in 255
// characters. Otherwise a context over 30 characters becomes its first 27 plus "...". If the total
// still exceeds 255, inner becomes its first 108 plus "..." plus its last 111, 222 in all. For
// 200/250 the context drops to 30, but 30+2+250 = 282 is still too long, so inner is cut too,
// giving 254. For 40/215, cutting the context alone gives 247, so inner stays whole.
TEST(Errors, WrappedMessagesAreShortened)
{
    // Repeating digits make it visible which part of inner survives a cut.
    auto digits = [](size_t n) {
        std::string s;
        for (size_t i = 0; i < n; ++i)
            s += char('0' + i % 10);
        return s;
    };
    const struct {
        size_t contextLength, innerLength;
        size_t expectedLength;
        bool innerCut, contextCut;
    } rows[] = {
        {3, 254, 3 + 2 + 222, true, false},
        {3, 250, 255, false, false},
        {40, 215, 30 + 2 + 215, false, true},
        {30, 223, 255, false, false},
        {200, 250, 30 + 2 + 222, true, true},
        {300, 10, 30 + 2 + 10, false, true},
    };
    for (const auto& r : rows) {
        const std::string context(r.contextLength, 'c');
        const std::string inner = digits(r.innerLength);
        ErrInDefFunc e(context, inner.c_str());
        const std::string text = e.GetErrorMessage();
        EXPECT_EQ(text.size(), r.expectedLength) << r.contextLength << "/" << r.innerLength;
        EXPECT_LE(text.size(), 255u);
        const std::string expectedContext = r.contextCut ? std::string(27, 'c') + "..." : context;
        const std::string expectedInner =
            r.innerCut ? inner.substr(0, 108) + "..." + inner.substr(inner.size() - 111) : inner;
        EXPECT_EQ(text, expectedContext + "::" + expectedInner);
        EXPECT_EQ(std::string(e.GetErrorMessage()), text) << "stable on a second call";
    }
}

TEST(Errors, ChainedContexts)
{
    ErrUndefSym undefined(tok(IDENT, 12, "q"));
    // Each wrap puts its own context in front of the text it was given. These texts are short, so
    // nothing is cut.
    ErrInDefFunc inner("f@1", undefined.GetErrorMessage());
    ErrInDefFunc outer("g@1", inner.GetErrorMessage());
    EXPECT_STREQ(outer.GetErrorMessage(), "g@1::f@1::error: 'undefined symbol' \"q\" at pos 12");
}
