#include "platform/desktop.h"
#include "platform/program.h"
#include "platform/ui/vbui.h"
#include "screens/forms.h"
#include "screens/startup/form1.h"
#include <QApplication>
#include <QDir>

int main(int argc, char* argv[])
{
    platform::chooseWindowSystem();
    QApplication app(argc, argv);
    app.setQuitOnLastWindowClosed(false); // the screens end the program themselves
    app.setWindowIcon(vb::programIcon());
    vb::installGuiHandlers();

    // The command line as one string, as the program has always received it.
    platform::setCommandLine(platform::commandLineFrom(app.arguments().mid(1), QDir::currentPath()));
    // Bare data file names stored by the drill screen resolve against the program folder.
    QDir::setCurrent(platform::programFolder());

    tq::form1().show();
    return app.exec();
}
