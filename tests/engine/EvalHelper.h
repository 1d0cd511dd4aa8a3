#pragma once
// Evaluates texts on one evaluator the way a front end does, so that tests read as
// tables of input text and expected result text or error message.

#include "ArithParser.h"
#include "DataObject.h"
#include "ErrBase.h"
#include "RPNStackEval.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

namespace vxtest {

// n copies of s in a row: inputs nested or chained as deep as a test needs.
inline std::string repeat(const std::string& s, size_t n)
{
    std::string r;
    r.reserve(s.size() * n);
    for (size_t i = 0; i < n; ++i)
        r += s;
    return r;
}

// Collects what Print and PrintLn send to the host and counts processEvents calls.
class RecordingCallback : public Vexmar::Callback {
public:
    std::string printed;
    int events = 0;
    void print(const char* text, bool newline) override
    {
        printed += text;
        if (newline)
            printed += '\n';
    }
    void processEvents() override { ++events; }
};

class Session {
public:
    Vexmar::CRPNStackEval ev;

    // Parses and evaluates text as a top-level input; returns the result shown with
    // strings quoted, or the error message.
    std::string run(const std::string& text)
    {
        try {
            return value(text).formattedString(1);
        } catch (Vexmar::ErrBase& e) {
            return e.GetErrorMessage();
        } catch (Vexmar::ErrMathInternal& e) {
            return "internal: " + e.operation + ": " + e.message;
        }
    }

    // Evaluates each input in turn and returns the text of the last one.
    std::string runAll(std::initializer_list<const char*> inputs)
    {
        std::string last;
        for (const char* text : inputs)
            last = run(text);
        return last;
    }

    // Parses and evaluates text as a top-level input; errors pass to the caller.
    Vexmar::DataObject value(const std::string& text)
    {
        std::istringstream in(text);
        Vexmar::RPNStack_t program;
        parser.parse(&in, &program);
        return ev.eval(program, Vexmar::CRPNStackEval::STOP_NEVER, nullptr);
    }

private:
    Vexmar::CArithParser parser;
};

// Sets the process-wide recursion limit for one test and restores it however the test ends.
class RecursionLimit {
public:
    explicit RecursionLimit(int limit) : saved(Vexmar::CRPNStackEval::SetRecursionLimit(limit)) {}
    ~RecursionLimit() { Vexmar::CRPNStackEval::SetRecursionLimit(saved); }
    RecursionLimit(const RecursionLimit&) = delete;
    RecursionLimit& operator=(const RecursionLimit&) = delete;

private:
    int saved;
};

struct Case {
    const char* input;
    const char* expected;
};

// Each row runs on a fresh evaluator; inputs separated by "\n" run one after the other, and
// the last one's text is compared. Afterwards the evaluator must be at rest.
inline void runTable(const Case* rows, size_t n)
{
    for (size_t i = 0; i < n; ++i) {
        Session s;
        std::string text = rows[i].input, last;
        size_t start = 0;
        for (;;) {
            const size_t nl = text.find('\n', start);
            last = s.run(text.substr(start, nl == std::string::npos ? std::string::npos : nl - start));
            if (nl == std::string::npos)
                break;
            start = nl + 1;
        }
        EXPECT_EQ(last, rows[i].expected) << rows[i].input;
        EXPECT_TRUE(s.ev.stack.empty()) << rows[i].input;
        EXPECT_EQ(Vexmar::CRPNStackEval::recursionDepth(), 0) << rows[i].input;
        EXPECT_EQ(s.ev.scopes.size(), 1u) << rows[i].input;
    }
}

template <size_t N> void runTable(const Case (&rows)[N]) { runTable(rows, N); }

} // namespace vxtest
