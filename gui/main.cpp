/*
 * Tunes the allocator, then shows the dialog and returns the event loop's exit status.
 */
#include "CVexmarDlg.h"
#include "platform.h"

#include <QApplication>

int main(int argc, char* argv[])
{
    Vexmar::platform::tuneAllocator();
    QApplication app(argc, argv);
    int status = 0;
    {
        CVexmarDlg dlg;
        dlg.show();
        status = app.exec();
    }
    return status;
}
