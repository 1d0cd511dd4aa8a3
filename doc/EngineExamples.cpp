// Examples run through the engine, shown as the window shows them: the input, text printed by
// Print and PrintLn, then the answer.

#include "helpgen.h"

#include "ArithParser.h"
#include "Callback.h"
#include "DataObject.h"
#include "ErrBase.h"
#include "OutNames.h"
#include "RPNStackEval.h"

#include <optional>
#include <sstream>

using namespace Vexmar;

namespace {

constexpr char failsMark[] = "fails: ";
constexpr char shownMark[] = "shown: ";
constexpr char givesMark[] = "gives: ";
// What both programs show for an exception that is no error of the language.
constexpr char unknownFailure[] = "unknown exception in evaluator occured";

bool startsWith(const std::string& text, const char* mark)
{
    return text.rfind(mark, 0) == 0;
}

// Printed lines go into the transcript as they end. Text printed without a line end stays on
// its line, and the answer follows it there, as in both programs.
class Transcript : public Callback {
public:
    std::string html;

    void print(const char* text, bool newline) override
    {
        pending += text;
        if (newline)
            html += "<span class=\"print\">" + takePending() + "</span>\n";
    }

    std::string takePending()
    {
        std::string text = escaped(pending);
        pending.clear();
        return text;
    }

private:
    std::string pending;
};

struct Example {
    std::string input;
    bool expectError = false;
    bool run = true;
    std::optional<std::string> gives;
};

// A block runs as a new run of the program would: with the recursion limit it found.
class RecursionLimitKept {
public:
    RecursionLimitKept() : limit(CRPNStackEval::recursion_limit) {}
    ~RecursionLimitKept() { CRPNStackEval::SetRecursionLimit(limit); }
    RecursionLimitKept(const RecursionLimitKept&) = delete;
    RecursionLimitKept& operator=(const RecursionLimitKept&) = delete;

private:
    int limit;
};

std::vector<Example> readExamples(const std::vector<std::string>& lines, const std::string& where)
{
    std::vector<Example> examples;
    for (const std::string& line : lines) {
        if (startsWith(line, givesMark)) {
            if (examples.empty() || !examples.back().run || examples.back().gives)
                throw Failure(where + ": \"" + line + "\" follows no input that is run");
            examples.back().gives = line.substr(sizeof givesMark - 1);
            continue;
        }
        Example example;
        example.expectError = startsWith(line, failsMark);
        example.run = !startsWith(line, shownMark);
        example.input = line.substr(example.expectError ? sizeof failsMark - 1 : example.run ? 0 : sizeof shownMark - 1);
        examples.push_back(example);
    }
    return examples;
}

} // namespace

std::string runExamples(const std::vector<std::string>& lines, const std::string& where)
{
    const RecursionLimitKept keptLimit;
    Transcript transcript;
    CRPNStackEval evaluator;
    evaluator.callback = &transcript;
    CArithParser parser;
    for (const Example& example : readExamples(lines, where)) {
        const std::string& input = example.input;
        transcript.html += "<span class=\"in\">&gt; " + escaped(input) + "</span>\n";
        if (!example.run)
            continue;
        std::istringstream in(input);
        RPNStack_t program;
        std::string answer; // as the gives: line states it
        std::string shown;  // as the program shows it
        bool failed = false;
        try {
            parser.parse(&in, &program);
            const DataObject r = evaluator.eval(program, CRPNStackEval::STOP_NEVER, nullptr);
            answer = r.formattedString(1);
            shown = answer;
            if (r.did != DataObject::MESSAGE)
                shown = std::string(OUT_LIST) + "[" + std::to_string(evaluator.outIndex) + "] = " + answer;
        } catch (ErrBase& e) {
            answer = e.GetErrorMessage();
            shown = answer;
            failed = true;
        } catch (...) {
            if (!example.expectError || example.gives != unknownFailure)
                throw Failure(where + ": " + input + ": fails with an exception the program shows as \"" +
                              unknownFailure + "\"; the page must say so");
            answer = unknownFailure;
            shown = answer;
            failed = true;
        }
        if (failed != example.expectError)
            throw Failure(where + ": " + input + (failed ? ": fails with " + answer : ": was expected to fail"));
        if (example.gives && answer != *example.gives)
            throw Failure(where + ": " + input + ": gives " + answer + ", not " + *example.gives);
        const std::string printed = transcript.takePending();
        transcript.html += std::string("<span class=\"") + (failed ? "err" : "res") + "\">" +
                           (printed.empty() ? "" : "<span class=\"print\">" + printed + "</span>") + escaped(shown) +
                           "</span>\n";
    }
    return examplesOpen + transcript.html + blockClose;
}
