#include "app/singlecopy.h"
#include "platform/program.h"
#include "platform/ui/vbui.h"
#include "screens/forms.h"
#include "screens/startup/form1.h"
#include <QApplication>
#include <QDir>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    app.setQuitOnLastWindowClosed(false); // the screens end the program themselves
    app.setWindowIcon(vb::programIcon());
    vb::installGuiHandlers();
    if (!tq::startAsOnlyCopy())
        return 0;

    // The command line as one string, as the program has always received it.
    QStringList args = app.arguments().mid(1);
    for (QString& a : args)
        if (a.contains(u' ') && !a.startsWith(u'"'))
            a = u'"' + a + u'"';
    platform::setCommandLine(args.join(u' '));
    // Bare data file names stored by the drill screen resolve against the program folder.
    QDir::setCurrent(platform::programFolder());

    tq::form1().show();
    return app.exec();
}
