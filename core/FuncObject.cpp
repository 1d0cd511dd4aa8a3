/*
 * Renders a function as its name and parameter list, for text and streams.
 */
#include "FuncObject.h"

#include <ostream>

namespace Vexmar {

FuncObject::operator std::string() const
{
    std::string text = name + "(";
    for (size_t i = 0; i < params.size(); ++i) {
        // No separator goes before the first parameter, and no parameters give "f()".
        if (i)
            text += ", ";
        text += params[i];
    }
    return text + ")";
}

} // namespace Vexmar

std::ostream& operator<<(std::ostream& out, const Vexmar::FuncObject& f) { return out << std::string(f); }
