#pragma once
// Writing the benchmarks' files: text in the program's own encoding, bytes as they are.
#include "platform/textfile.h"
#include <QByteArray>
#include <QFile>
#include <QString>

namespace bench {

inline QByteArray cp932(const QString& text)
{
    QByteArray out;
    if (!platform::encodeCp932(text, out))
        qFatal("not CP932");
    return out;
}

inline void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size())
        qFatal("cannot write %s", qPrintable(path));
}

} // namespace bench
