#pragma once
// A user-defined function: its name, its parameter names and its compiled body.

#include "Code.h"
#include "Token.h"

#include <iosfwd>
#include <string>
#include <vector>

namespace Vexmar {

struct FuncObject {
    std::string name;
    std::vector<std::string> params;
    RPNStack_t body;
    // The compiled body and the calls running it; not part of the function's value.
    mutable CodeCache code{};

    // The name with the parameter list, as the label pane shows it: f(x, y).
    explicit operator std::string() const;

    void serialize(std::ostream& out) const;
    static FuncObject deserialize(std::istream& in);
};

} // namespace Vexmar

std::ostream& operator<<(std::ostream& out, const Vexmar::FuncObject& f);
