// Runs programs through the engine and writes everything a user, a host or a stored file can
// observe of them, so that two builds of the engine can be compared byte for byte: each
// input's value or error text, the text printed through the host, the number of host calls
// the input made, the break the host asks for, the depth and stack left behind, and at the
// end of each program its global labels and its stored state.
//
// Standard input: programs, one input per line, each program ended by a line "%%". A line
// "%break N" makes the host ask for a break at its N-th call during the next input. Every
// input is broken off after BUDGET host calls, so that a program that never ends stops at
// the same token in both builds.
//
// Built against the engine's public headers only, so that the same file serves an older
// revision of the engine.

#include "ArithParser.h"
#include "DataObject.h"
#include "ErrBase.h"
#include "RPNStackEval.h"

#include <cstdint>
#include <iostream>
#include <sstream>
#include <string>

using namespace Vexmar;

namespace {

constexpr int BUDGET = 4000;

class Host : public Callback {
public:
    explicit Host(CRPNStackEval& ev) : ev(ev) {}
    void print(const char* text, bool newline) override
    {
        std::cout << "P " << text << (newline ? "\\n" : "") << '\n';
    }
    void processEvents() override
    {
        ++calls;
        if (calls == breakAt || calls >= BUDGET)
            ev.breakRequested = true;
    }
    int calls = 0;
    int breakAt = -1;

private:
    CRPNStackEval& ev;
};

uint64_t fnv1a(const std::string& bytes)
{
    uint64_t h = 1469598103934665603ull;
    for (const unsigned char c : bytes) {
        h ^= c;
        h *= 1099511628211ull;
    }
    return h;
}

void runInput(CRPNStackEval& ev, Host& host, const std::string& line)
{
    host.calls = 0;
    std::cout << "> " << line << '\n';
    RPNStack_t program;
    try {
        CArithParser parser;
        std::istringstream input(line);
        parser.parse(&input, &program);
    } catch (ErrBase& e) {
        std::cout << "S " << e.GetErrorMessage() << '\n';
        return;
    }
    try {
        DataObject result = ev.eval(program, CRPNStackEval::STOP_NEVER, nullptr);
        std::cout << "R ";
        if (result.did != DataObject::MESSAGE)
            std::cout << "[" << ev.outIndex << "] ";
        std::cout << result.formattedString(3) << '\n';
    } catch (ErrBase& e) {
        std::cout << "E " << e.GetErrorMessage() << '\n';
    } catch (ErrMathInternal& e) {
        std::cout << "I " << e.operation << ' ' << e.message << '\n';
    } catch (...) {
        std::cout << "X\n";
    }
    std::cout << "H " << host.calls << " depth " << CRPNStackEval::recursionDepth() << " stack "
              << ev.stack.size() << " scopes " << ev.scopes.size() << " break "
              << ev.breakRequested << '\n';
    ev.breakRequested = false;
}

void endProgram(CRPNStackEval& ev)
{
    for (auto& [name, value] : ev.globalLabels)
        std::cout << "L " << name << " = " << value.formattedString(3) << '\n';
    for (auto& entry : ev.userFunctions)
        std::cout << "F " << entry.first << '\n';
    std::ostringstream state;
    try {
        ev.trySerialize(state);
        std::cout << "T " << state.str().size() << ' ' << std::hex << fnv1a(state.str()) << std::dec;
    } catch (ErrBase& e) {
        std::cout << "T " << e.GetErrorMessage();
    }
    std::cout << "\n%%\n";
}

} // namespace

int main()
{
    std::string line;
    int programs = 0;
    while (std::cin) {
        CRPNStackEval::SetRecursionLimit(150);
        CRPNStackEval ev;
        Host host(ev);
        ev.callback = &host;
        bool any = false;
        while (std::getline(std::cin, line) && line != "%%") {
            any = true;
            if (line.rfind("%break ", 0) == 0) {
                host.breakAt = std::stoi(line.substr(7));
                continue;
            }
            runInput(ev, host, line);
            host.breakAt = -1;
        }
        if (any) {
            endProgram(ev);
            ++programs;
        }
    }
    std::cout << "programs " << programs << '\n';
    return 0;
}
