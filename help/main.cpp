#include "help/helpform.h"
#include "platform/desktop.h"
#include "platform/ui/vbui.h"
#include <QApplication>

int main(int argc, char* argv[])
{
    platform::chooseWindowSystem();
    QApplication app(argc, argv);
    app.setQuitOnLastWindowClosed(false); // the viewer ends itself (終了, close box)
    app.setWindowIcon(vb::programIcon());
    vb::installGuiHandlers();
    // The command line is not read: the viewer always shows the same help file.
    tqhelp::Form1 form;
    form.show();
    return app.exec();
}
