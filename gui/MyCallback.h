#pragma once
// The window's link from the engine: printed text goes to the output pane, and pending events
// are served during long evaluations.

#include "Callback.h"

class CVexmarDlg;

class MyCallback : public Vexmar::Callback {
public:
    explicit MyCallback(CVexmarDlg* window) : dlg(window) {}

    void print(const char* text, bool newline) override;
    void processEvents() override;
    void printValue(const Vexmar::DataObject& value, bool newline) override;

private:
    CVexmarDlg* dlg; // not owned
};
