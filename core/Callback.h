#pragma once
// The engine's only way to reach its host while an evaluation runs.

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
};

} // namespace Vexmar
