#pragma once
#include "import/importcore.h"
#include <QString>
#include <QStringList>
#include <functional>

namespace tqimport {

enum ExitCode { kDone = 0, kDoneWithSkips = 1, kNothingWritten = 2 };

struct Console {
    std::function<void(const QString&)> out; // results
    std::function<void(const QString&)> err; // progress, warnings, errors
    bool errIsTerminal = false;
};

// The whole command: arguments without the program name. Works in the current
// folder unless --dir says otherwise; `measure` sizes the fields of a new file.
int run(const QStringList& args, const Console& console, const MeasureText& measure);

QString helpText();

} // namespace tqimport
