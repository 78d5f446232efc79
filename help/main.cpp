#include "help/helpform.h"
#include "platform/desktop.h"
#include "platform/msgbox.h"
#include "platform/programfolder.h"
#include "platform/ui/vbui.h"
#include <QApplication>

int main(int argc, char* argv[])
{
    platform::chooseWindowSystem();
    QApplication app(argc, argv);
    QApplication::setApplicationName(platform::kDesktopId); // groups with the main program's windows
    QApplication::setDesktopFileName(platform::kDesktopId);
    app.setQuitOnLastWindowClosed(false); // the viewer ends itself (終了, close box)
    app.setWindowIcon(vb::programIcon());
    vb::installGuiHandlers();
    // The same folder as the main program's, so that a help text the user keeps is the one shown.
    if (const QString problem = platform::settleProgramFolder(); !problem.isEmpty())
        platform::msgbox(problem, platform::vbExclamation);
    // The command line is not read: the viewer always shows the same help file.
    tqhelp::Form1 form;
    form.show();
    return app.exec();
}
