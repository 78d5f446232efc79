#include "import/cli.h"
#include "platform/program.h"
#include "screens/import/fieldmeasure.h"
#include <QGuiApplication>
#include <cstdio>

int main(int argc, char** argv)
{
    // Fonts measure the drill's fields and Qt reads the HTML of flashcard fields;
    // neither needs a screen.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // The tool tells the user what matters in its own words; Qt's own notes (a missing
    // runtime folder and the like) would only confuse.
    qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& msg) {
        if (type == QtCriticalMsg || type == QtFatalMsg)
            std::fputs((msg + u'\n').toLocal8Bit().constData(), stderr);
    });
    QGuiApplication app(argc, argv);
    tqimport::Console console;
    console.out = [](const QString& s) {
        std::fputs(s.toLocal8Bit().constData(), stdout);
        std::fflush(stdout);
    };
    console.err = [](const QString& s) {
        std::fputs(s.toLocal8Bit().constData(), stderr);
        std::fflush(stderr);
    };
    console.errIsTerminal = platform::errorOutputIsTerminal();
    return tqimport::run(app.arguments().mid(1), console, tq::fieldMeasurer());
}
