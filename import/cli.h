#pragma once
#include <QString>
#include <QStringList>
#include <functional>

namespace tqimport {

enum ExitCode { kDone = 0, kDoneWithSkips = 1, kNothingWritten = 2 };

struct Console {
    std::function<void(const QString&)> out; // results
    std::function<void(const QString&)> err;  // progress, warnings, errors
    bool errIsTerminal = false;
};

// The whole command: arguments without the program name. Works in the current
// folder unless --dir says otherwise.
int run(const QStringList& args, const Console& console);

QString helpText();

} // namespace tqimport
