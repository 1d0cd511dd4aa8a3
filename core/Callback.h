#pragma once
// The engine's only way to reach its host while an evaluation runs.

#include "DataObject.h"

namespace Vexmar {

class Callback {
public:
    virtual ~Callback() {}
    // Output of Print and PrintLn; the text is valid only during the call.
    virtual void print(const char* text, bool newline)
    {
        (void)text;
        (void)newline;
    }
    // Lets the host serve its pending events; must not throw.
    virtual void processEvents() {}
    // Print and PrintLn of a value. A host that shows only part of a long text makes that part
    // itself; by default the whole text goes to print.
    virtual void printValue(const DataObject& value, bool newline)
    {
        print(value.formattedString(0).c_str(), newline);
    }
};

} // namespace Vexmar
