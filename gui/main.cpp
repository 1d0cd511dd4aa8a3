#include "CVexmarDlg.h"

#include <QApplication>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    int status = 0;
    {
        CVexmarDlg dlg;
        dlg.show();
        status = app.exec();
    }
    return status;
}
