#include "cli.h"
#include <QCoreApplication>
#include <cstdio>
#include <unistd.h>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    tqimport::Console console;
    console.out = [](const QString& s) {
        std::fputs(s.toLocal8Bit().constData(), stdout);
        std::fflush(stdout);
    };
    console.err = [](const QString& s) {
        std::fputs(s.toLocal8Bit().constData(), stderr);
        std::fflush(stderr);
    };
    console.errIsTerminal = ::isatty(STDERR_FILENO) == 1;
    return tqimport::run(app.arguments().mid(1), console);
}
