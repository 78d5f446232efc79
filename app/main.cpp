#include "app/singlecopy.h"
#include "core/drillsession.h"
#include "platform/desktop.h"
#include "platform/msgbox.h"
#include "platform/program.h"
#include "platform/programfolder.h"
#include "platform/sessionend.h"
#include "platform/textfile.h"
#include "platform/ui/vbui.h"
#include "screens/forms.h"
#include "screens/startup/form1.h"
#include <QApplication>
#include <QDir>
#include <QFileInfo>

int main(int argc, char* argv[])
{
    platform::chooseWindowSystem();
    QApplication app(argc, argv);
    QApplication::setApplicationName(platform::kDesktopId); // the window class docks match
    QApplication::setDesktopFileName(platform::kDesktopId);
    app.setQuitOnLastWindowClosed(false); // the screens end the program themselves
    app.setWindowIcon(vb::programIcon());
    vb::installGuiHandlers();
    QString notice;
    if (const QString problem = platform::settleProgramFolder(&notice); !problem.isEmpty())
        platform::msgbox(problem, platform::vbExclamation);
    if (!notice.isEmpty())
        platform::msgbox(notice, platform::vbInformation);
    // The lock lives in the program folder, so it is taken once that folder is settled.
    if (!tq::startAsOnlyCopy())
        return 0;
    // Only the copy that holds the folder cleans it: what saves cut off by a kill or a
    // power loss left behind.
    platform::removeLeftoverTemporaries(platform::programFolder());

    // The command line as one string, as the program has always received it.
    QStringList args = app.arguments().mid(1);
    // A question data file is selected on the selection screen; it is no grade file.
    for (qsizetype i = args.size() - 1; i >= 0; --i)
        if (args[i].endsWith(QStringLiteral(".tqd"), Qt::CaseInsensitive))
            platform::setDataFileArgument(QFileInfo(args.takeAt(i)).absoluteFilePath());
    platform::setCommandLine(platform::commandLineFrom(args, QDir::currentPath()));
    // Bare data file names stored by the drill screen resolve against the program folder.
    QDir::setCurrent(platform::programFolder());

    // The end of the session closes the program as its windows' close boxes do, the windows
    // opened over others first; nobody is there to answer a message then.
    platform::handleEndSignals(tq::closeEveryFormAndEnd);
    // Made before the hook, so that the drill outlives it at an exit().
    tq::currentDrill();
    platform::beforeConnectionLoss([] { tq::currentDrill().storeUnsaved(); });

    tq::form1().show();
    return app.exec();
}
