// Table, ForEach, Fold and FoldList through the language: results, argument errors,
// the local scope of a call and the contexts of errors raised in the body.

#include "EvalHelper.h"

#include <gtest/gtest.h>

namespace {

struct Case {
    const char* input;
    const char* expected;
};

// Every row runs in a fresh session; afterwards only the global scope is left.
void expectRows(const Case* begin, const Case* end)
{
    for (const Case* c = begin; c != end; ++c) {
        vxtest::Session s;
        EXPECT_EQ(s.run(c->input), c->expected) << c->input;
        EXPECT_EQ(s.ev.scopes.size(), 1u) << c->input;
    }
}

template <size_t N>
void expectRows(const Case (&rows)[N])
{
    expectRows(rows, rows + N);
}

} // namespace

TEST(Iteration, TableCounts)
{
    const Case rows[] = {
        {"Table(3, '# * #')", "{1, 4, 9}"},
        {"Table(-3, '#')", "{-1, -2, -3}"},
        {"Table(0, '#')", "{}"},
        {"Table(-0, '#')", "{}"},
        {"Table(2.5, '#')", "{1, 2}"},
        {"Table(-2.5, '#')", "{-1, -2}"},
        {"Table(0.5, '#')", "{1}"},
        {"Table(-0.5, '#')", "{-1}"},
        {"Table(1, '#')", "{1}"},
        {"Table(sqrt(-1), '#')", "{}"},
        {"Table(3, 1, '#')", "{3, 2, 1}"},
        {"Table(1, 3, '#')", "{1, 2, 3}"},
        {"Table(2, 2, '#')", "{2}"},
        {"Table(1, 3, -1, '#')", "{1, 2, 3}"},
        {"Table(3, 1, 1, '#')", "{3, 2, 1}"},
        {"Table(3, 1, -1, '#')", "{3, 2, 1}"},
        {"Table(1, 2, 5, '#')", "{1}"},
        {"Table(0.5, 3, '#')", "{0.5, 1.5, 2.5}"},
        {"Table(-1, -3, 0.5, '#')", "{-1, -1.5, -2, -2.5, -3}"},
        // The loop value comes from the pass counter in extended precision: 10 * 0.1
        // lies just above 1 there, so neither range reaches its far end.
        {"Table(0, 1, 0.1, '#')", "{0, 0.1, 0.2, 0.3, 0.4, 0.5, 0.6, 0.7, 0.8, 0.9}"},
        {"Table(1, 0, 0.1, '#')", "{1, 0.9, 0.8, 0.7, 0.6, 0.5, 0.4, 0.3, 0.2, 0.1}"},
        {"Table(0, 0.5, 0.1, '#')", "{0, 0.1, 0.2, 0.3, 0.4}"},
        {"Table(0, 1, 0.25, '#')", "{0, 0.25, 0.5, 0.75, 1}"},
        {"Size(Table(0, 100, 0.01, '#'))", "10000"},
        {"Table(0, sqrt(-1), 1, '#')", "{}"},
        {"Table(sqrt(-1), 1, 1, '#')", "{}"},
        {"Table(0, 3, sqrt(-1), '#')", "{}"},
        {"Table(2, '\"s\"')", "{\"s\", \"s\"}"},
    };
    expectRows(rows);
}

TEST(Iteration, ListResults)
{
    const Case rows[] = {
        {"ForEach({}, '#')", "{}"},
        {"ForEach({1, \"a\", {2}}, '#')", "{1, \"a\", {2}}"},
        {"ForEach({1, 2, 3}, '# * 10')", "{10, 20, 30}"},
        {"ForEach({1, 2}, {3, 4}, '#1 * #2')", "{3, 8}"},
        {"ForEach({1, 2}, {3, 4}, '{#, #1, #2}')", "{{1, 1, 3}, {2, 2, 4}}"},
        {"ForEach({}, {}, '#')", "{}"},
        {"Fold({1, 2, 3}, 0, '#1 + #2')", "6"},
        {"FoldList({1, 2, 3}, 0, '#1 + #2')", "{0, 1, 3, 6}"},
        {"Fold({}, 5, '#')", "5"},
        {"FoldList({}, 5, '#')", "{5}"},
        {"Fold({1, 2, 3}, 1, '# * #2')", "6"},
        {"Fold({\"a\", \"b\"}, \"x\", '#1 + #2')", "\"xab\""},
        {"FoldList({1, 2}, \"x\", '#2')", "{\"x\", 1, 2}"},
        {"Fold({1, 2}, {}, 'PushBack(#1, #2 * 2)')", "{2, 4}"},
        {"FoldList({4, 5}, 0, '{#1, #2}')", "{0, {0, 4}, {{0, 4}, 5}}"},
        // Inner commands bind their own labels; the outer ones are seen again afterwards.
        {"Table(2, '{ForEach({5}, '# * 10'), #}')", "{{{50}, 1}, {{50}, 2}}"},
        {"ForEach({1, 2}, 'Fold({10, 20}, #, '#1 + #2')')", "{31, 32}"},
    };
    expectRows(rows);
}

TEST(Iteration, ArgumentErrors)
{
    const Case rows[] = {
        {"Table(3, 5)", "error: 'TYPE MISMATCH arg2' in function \"Table\" at pos 1"},
        {"Table(\"a\", 5)", "error: 'TYPE MISMATCH arg2' in function \"Table\" at pos 1"},
        {"Table(\"a\", '#')", "error: 'TYPE MISMATCH' in function \"Table\" at pos 1"},
        {"Table(1, 3, \"x\")", "error: 'TYPE MISMATCH arg3' in function \"Table\" at pos 1"},
        {"Table(1, {}, '#')", "error: 'TYPE MISMATCH' in function \"Table\" at pos 1"},
        {"Table(1, 3, 1, \"x\")", "error: 'TYPE MISMATCH arg4' in function \"Table\" at pos 1"},
        {"Table(1, 3, \"s\", '#')", "error: 'TYPE MISMATCH' in function \"Table\" at pos 1"},
        {"1 + Table(3, 5)", "error: 'TYPE MISMATCH arg2' in function \"Table\" at pos 5"},
        {"ForEach(\"ab\", '#')", "error: 'TYPE MISMATCH arg1' in function \"ForEach\" at pos 1"},
        {"ForEach(\"ab\", 5)", "error: 'TYPE MISMATCH arg1' in function \"ForEach\" at pos 1"},
        {"ForEach({1}, 2)", "error: 'TYPE MISMATCH arg2' in function \"ForEach\" at pos 1"},
        {"ForEach(1, 2, 3)", "error: 'TYPE MISMATCH arg1' in function \"ForEach\" at pos 1"},
        {"ForEach({1}, 2, '#')", "error: 'TYPE MISMATCH arg2' in function \"ForEach\" at pos 1"},
        {"ForEach({1}, {2}, 3)", "error: 'TYPE MISMATCH arg3' in function \"ForEach\" at pos 1"},
        {"ForEach({1}, {2, 3}, 3)", "error: 'TYPE MISMATCH arg3' in function \"ForEach\" at pos 1"},
        {"ForEach({1, 2}, {3}, '#')", "error: 'SIZE MISMATCH' in function \"ForEach\" at pos 1"},
        {"Fold(1, 0, 2)", "error: 'TYPE MISMATCH arg1' in function \"Fold\" at pos 1"},
        {"Fold({1}, 0, 2)", "error: 'TYPE MISMATCH arg3' in function \"Fold\" at pos 1"},
        {"FoldList(\"a\", 0, '#')", "error: 'TYPE MISMATCH arg1' in function \"FoldList\" at pos 1"},
        {"FoldList({}, 0, 2)", "error: 'TYPE MISMATCH arg3' in function \"FoldList\" at pos 1"},
    };
    expectRows(rows);
}

TEST(Iteration, ErrorsInTheBodyCarryTheContext)
{
    const Case rows[] = {
        {"Table(3, 'Error(\"e\")')", "Table::error: 'user defined' e"},
        {"Table(1, 3, 'Error(\"e\")')", "Table::error: 'user defined' e"},
        {"Table(1, 3, 1, 'Error(\"e\")')", "Table::error: 'user defined' e"},
        {"Table(2, '1 / 0')", "Table::error: 'SINGULARITY' in function \"/\" at pos 13"},
        {"ForEach({1}, 'kk = kk + 1')", "ForEach::error: 'undefined symbol' \"kk\" at pos 20"},
        {"ForEach({1}, {2}, '# + \"a\"')", "ForEach::error: 'TYPE MISMATCH' in function \"+\" at pos 22"},
        {"Fold({1}, 0, 'Error(\"f\")')", "Fold::error: 'user defined' f"},
        {"FoldList({1}, 0, 'Error(\"f\")')", "FoldList::error: 'user defined' f"},
        // Nested commands and calls chain their contexts, outermost first.
        {"ForEach({1}, 'Fold({1}, 0, 'Error(\"x\")')')", "ForEach::Fold::error: 'user defined' x"},
        {"Table(1, ''Error(\"p\")' @ ()')", "Table::pure func::error: 'user defined' p"},
    };
    expectRows(rows);
}

TEST(Iteration, ErrorContextsInsideUserFunctions)
{
    vxtest::Session s;
    EXPECT_EQ(s.run("f(x) = Table(x, 'Error(\"e\")')"), "function defined");
    EXPECT_EQ(s.run("f(2)"), "f@1::Table::error: 'user defined' e");
    EXPECT_EQ(s.ev.scopes.size(), 1u);
    EXPECT_EQ(s.run("g(y) = ForEach({y}, 'f(#)')"), "function defined");
    EXPECT_EQ(s.run("g(1)"), "g@1::ForEach::f@1::Table::error: 'user defined' e");
    EXPECT_EQ(s.ev.scopes.size(), 1u);
    EXPECT_EQ(s.run("h() = Fold({1, 2}, 0, 'undefinedLabel')"), "function defined");
    EXPECT_EQ(s.run("h()"), "h@0::Fold::error: 'undefined symbol' \"undefinedLabel\" at pos 24");
    EXPECT_EQ(s.run("Table(2, '#')"), "{1, 2}") << "the next input runs normally";
}

TEST(Iteration, FailingPassEndsTheCommand)
{
    vxtest::Session s;
    EXPECT_EQ(s.run("Table(5, 'if (# == 3; Error(\"three\"); ::last = #)')"), "Table::error: 'user defined' three");
    EXPECT_EQ(s.run("last"), "2") << "the passes before the failing one have run, the later ones not";
    EXPECT_EQ(s.ev.scopes.size(), 1u);
}

TEST(Iteration, LocalScope)
{
    vxtest::Session s;
    // The first pass reads the global k and makes a local one; later passes read the local k.
    EXPECT_EQ(s.run("k = 0"), "0");
    EXPECT_EQ(s.run("ForEach({1, 2, 3}, 'k = k + 1')"), "{1, 2, 3}");
    EXPECT_EQ(s.run("k"), "0");
    // Labels of the command's scope are gone afterwards; "::" reaches the global scope.
    EXPECT_EQ(s.run("Table(3, 'local = #, ::g = #')"), "{1, 2, 3}");
    EXPECT_EQ(s.run("g"), "3");
    EXPECT_EQ(s.run("local"), "error: 'undefined symbol' \"local\" at pos 1");
    EXPECT_EQ(s.run("#"), "error: 'undefined symbol' \"#\" at pos 1");
    // Indexed assignments change the outer label in place.
    EXPECT_EQ(s.run("v = {0, 0, 0}"), "{0, 0, 0}");
    EXPECT_EQ(s.run("Table(0, 2, 'v[#] = # * 5')"), "{0, 5, 10}");
    EXPECT_EQ(s.run("v"), "{0, 5, 10}");
    // The body's user functions see the command's labels through the scope search.
    EXPECT_EQ(s.run("twice() = # * 2"), "function defined");
    EXPECT_EQ(s.run("Table(3, 'twice()')"), "{2, 4, 6}");
    // The body may overwrite "#"; the next pass binds it afresh.
    EXPECT_EQ(s.run("Table(3, '# = \"s\", #')"), "{\"s\", \"s\", \"s\"}");
    EXPECT_EQ(s.ev.scopes.size(), 1u);
}

TEST(Iteration, ClearAllInTheBody)
{
    vxtest::Session s;
    EXPECT_EQ(s.run("x = 1"), "1");
    EXPECT_EQ(s.run("Table(3, 'ClearAll()')"), "{ClearAll, ClearAll, ClearAll}");
    EXPECT_EQ(s.ev.scopes.size(), 1u);
    EXPECT_EQ(s.run("x"), "error: 'undefined symbol' \"x\" at pos 1");
    // After the clear-all the command's labels are in no searched scope.
    EXPECT_EQ(s.run("Table(2, '(ClearAll(), #)')"), "Table::error: 'undefined symbol' \"#\" at pos 24");
    EXPECT_EQ(s.ev.scopes.size(), 1u);
    EXPECT_EQ(s.run("y = 2"), "2");
    EXPECT_EQ(s.ev.globalLabels.count("y"), 1u) << "assignments go to the global scope again";
}

TEST(Iteration, RecursionLimitPassesUnwrapped)
{
    vxtest::RecursionLimit guard(150);
    vxtest::Session s;
    EXPECT_EQ(s.run("SetRecursionLimit(1)"), "150");
    // The body's evaluation would be one level too deep: the error names the command's
    // call, without the command's context.
    EXPECT_EQ(s.run("Table(2, '#')"), "error: 'RECURSION LIMIT REACHED' in function \"Table\" at pos 1");
    EXPECT_EQ(s.ev.scopes.size(), 1u);
    EXPECT_EQ(s.run("ForEach({1}, '#')"), "error: 'RECURSION LIMIT REACHED' in function \"ForEach\" at pos 1");
    EXPECT_EQ(s.ev.scopes.size(), 1u);
}

namespace {

// Asks for a break as soon as the host is called from inside an iteration's scope.
class BreakInsideCommand : public Vexmar::Callback {
public:
    explicit BreakInsideCommand(Vexmar::CRPNStackEval& ev) : ev(ev) {}
    void processEvents() override
    {
        if (ev.scopes.size() > 1)
            ev.breakRequested = true;
    }

private:
    Vexmar::CRPNStackEval& ev;
};

} // namespace

TEST(Iteration, BreakEndsEndlessTable)
{
    vxtest::Session s;
    BreakInsideCommand host(s.ev);
    s.ev.callback = &host;
    // A step of 0 never leaves the range; only the break ends it.
    EXPECT_EQ(s.run("Table(0, 1, 0, '#')"), "Table::info: 'break by user'");
    EXPECT_EQ(s.run("ForEach({1}, 'Table(0, 1, 0, '1')')"), "ForEach::Table::info: 'break by user'");
    EXPECT_EQ(s.ev.scopes.size(), 1u);
    EXPECT_FALSE(s.ev.breakRequested);
    s.ev.callback = nullptr;
}
