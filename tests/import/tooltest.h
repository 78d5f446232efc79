#pragma once
#include "import/cli.h"
#include "platform/textfile.h"
#include "screens/import/fieldmeasure.h"
#include <QFile>
#include <QStringList>

// Runs the import command in this process, in the current folder (a sandbox), and
// reads back what it wrote.
namespace tqimporttest {

struct Result {
    int code = -1;
    QString out;
    QString err;
};

inline Result tool(const QStringList& args)
{
    Result r;
    tqimport::Console c;
    c.out = [&r](const QString& s) { r.out += s; };
    c.err = [&r](const QString& s) { r.err += s; };
    r.code = tqimport::run(args, c, tq::fieldMeasurer());
    return r;
}

// Every line of a data file, decoded as the program decodes it.
inline QStringList dataLines(const QString& path, platform::Encoding* enc = nullptr)
{
    QStringList lines;
    platform::readLines(path, lines, enc);
    return lines;
}

// The record lines only (after the header, description and heights lines).
inline QStringList recordLines(const QString& path) { return dataLines(path).mid(3); }

inline QByteArray fileBytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

inline QByteArray utf16(const QString& text, bool bigEndian)
{
    QByteArray out(bigEndian ? "\xFE\xFF" : "\xFF\xFE", 2);
    for (QChar c : text) {
        const char hi = char(c.unicode() >> 8), lo = char(c.unicode() & 0xFF);
        out += bigEndian ? hi : lo;
        out += bigEndian ? lo : hi;
    }
    return out;
}

} // namespace tqimporttest
