#pragma once
// The benchmarks' files: written as text in the program's own encoding or as bytes, and read at
// the physical floor.
#include "platform/textfile.h"
#include <QByteArray>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <benchmark/benchmark.h>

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

// The physical floor of reading a file: its bytes read in chunks and its line ends found
// (CR LF, CR or LF, as every reader must), nothing else.
inline void readFloor(benchmark::State& state, const QString& path)
{
    QByteArray buf(1 << 20, Qt::Uninitialized);
    for (auto _ : state) {
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
            state.SkipWithError("cannot open");
        qsizetype lines = 0;
        for (qint64 n; (n = f.read(buf.data(), buf.size())) > 0;) {
            platform::RawText raw;
            raw.bytes = QByteArray::fromRawData(buf.constData(), n);
            platform::LineCursor cursor(raw);
            QByteArrayView line;
            while (cursor.next(line))
                ++lines;
        }
        benchmark::DoNotOptimize(lines);
    }
    state.SetBytesProcessed(state.iterations() * QFileInfo(path).size());
}

} // namespace bench
