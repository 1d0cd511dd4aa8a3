// Tokens: printed forms and equality.

#include "Token.h"

#include <gtest/gtest.h>

using namespace Vexmar;

namespace {

// Builds a test token of the given kind with 7 as its second constructor argument. Text, flags and
// op are set from the arguments, and the defaults give empty text, no flags and op 0.
Token make(int32_t id, const std::string& text = "", int32_t flags = 0, uint32_t op = 0)
{
    Token t(id, 7);
    t.text = text;
    t.flags = flags;
    t.op = op;
    return t;
}

} // namespace

TEST(Tokens, PrintedForms)
{
    const int G = Token::GLOBAL_SCOPE, I = Token::INDEXED;
    Token level = make(END_LEVEL);
    level.level = 2;
    Token list = make('}');
    list.count = 3;
    Token index = make(']');
    index.count = 1;
    Token empty = make('}');
    Token number = make(VALUE);
    number.value = DataObject::makeNumber(0.5);
    Token text = make(VALUE);
    text.value = DataObject("s", DataObject::STRING);

    // Each row pairs a token with its expected string conversion. An ASSIGN's op is printed before
    // its "=", as in "x**=". A '}' token with no count set prints "LIST@0".
    const struct {
        Token t;
        const char* printed;
    } rows[] = {
        {Token(), ""},
        {make(IDENT, "v", G | I), "::v[]"},
        {make(IDENT, "x"), "x"},
        {make(ASSIGN, "v", I, '+'), "v[]+="},
        {make(ASSIGN, "x", 0, POW), "x**="},
        {make(ASSIGN, "a", G | I, SHL), "::a[]<<="},
        {make(ASSIGN, "a", 0, SHR), "a>>="},
        {make(ASSIGN, "a"), "a="},
        {make(PREINC, "x", G), "++::x"},
        {make(PREDEC, "x"), "--x"},
        {make(POSTINC, "x", I), "x[]++"},
        {make(POSTDEC, "x"), "x--"},
        {make(FUNCDEF, "f", G), "f="},
        {make(FUNCCALL, "sin", G), "sin"},
        {make(WHILE, "while"), "while"},
        {make(CAST_U8, "BYTE"), "BYTE"},
        {make(0, "$"), "$"},
        {number, "0.5"},
        {text, "\"s\""},
        {make(NEG), "NEG"},
        {make(END), "END"},
        {level, "END_2"},
        {make(OR), "OR"},
        {make(AND), "AND"},
        {make(SHL), "<<"},
        {make(SHR), ">>"},
        {make(POW), "**"},
        {make(EQ), "=="},
        {make(NE), "!="},
        {make(LE), "<="},
        {make(GE), ">="},
        {make(SCOPE), "::"},
        {make(INC), "++"},
        {make(DEC), "--"},
        {list, "LIST@3"},
        {empty, "LIST@0"},
        {index, "INDEX@1"},
        {make(';'), ";"},
        {make('\''), "'"},
        {make('@'), "@"},
        {make('%'), "%"},
    };
    // The message names the kind id, so a failing row can be found among tokens that print alike.
    for (const auto& r : rows)
        EXPECT_EQ(std::string(r.t), r.printed) << "kind " << r.t.id;
}

TEST(Tokens, PrintedValueFollowsTheNumberFormat)
{
    Token t(VALUE, 1);
    t.value = DataObject::makeNumber(255);
    // format_number is shared by every value. 255 through "0x%x" prints "0xff", and the next lines
    // restore STD_FORMAT so later tests print numbers as usual. EXPECT does not stop the test on
    // failure, so the restore always runs.
    DataObject::format_number = "0x%x";
    EXPECT_EQ(std::string(t), "0xff");
    DataObject::format_number = DataObject::STD_FORMAT;
    EXPECT_EQ(std::string(t), "255");
}

TEST(Tokens, Equality)
{
    Token a = make(IDENT, "x");
    // The copy differs only in pos and fnIndex, which equality ignores. The later checks show that
    // text, flags, level, count and op are each compared.
    Token b = a;
    b.pos = 99;
    b.fnIndex = 5;
    EXPECT_TRUE(a == b);
    EXPECT_FALSE(a == make(IDENT, "x", Token::GLOBAL_SCOPE));
    EXPECT_FALSE(a == make(IDENT, "y"));
    Token levelled = a;
    levelled.level = 1;
    EXPECT_FALSE(a == levelled);
    Token counted = a;
    counted.count = 1;
    EXPECT_FALSE(a == counted);
    EXPECT_FALSE(make(ASSIGN, "x", 0, '+') == make(ASSIGN, "x"));

    // Value tokens compare their values with their kinds, so the number 1 and the text "1" differ.
    // Two equal numbers at different positions are still equal.
    Token one = make(VALUE), textOne = make(VALUE);
    one.value = DataObject::makeNumber(1);
    textOne.value = DataObject("1", DataObject::STRING);
    EXPECT_FALSE(one == textOne);
    Token otherOne = one;
    otherOne.pos = 1;
    EXPECT_TRUE(one == otherOne);
}
