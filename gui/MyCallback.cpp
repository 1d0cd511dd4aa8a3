#include "MyCallback.h"

#include "CVexmarDlg.h"

#include <QCoreApplication>

void MyCallback::print(const char* text, bool newline)
{
    dlg->appendPrinted(text, newline);
}

void MyCallback::printValue(const Vexmar::DataObject& value, bool newline)
{
    dlg->appendPrinted(value, newline);
}

// The window's handlers only set flags and catch what the engine throws, so nothing is expected
// here; should anything escape, it must not unwind through the engine's loop as a host error.
void MyCallback::processEvents()
{
    try {
        dlg->servePrinted();
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    } catch (...) {
    }
}
