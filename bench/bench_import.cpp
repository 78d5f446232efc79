// Importing a 100,000-row spreadsheet must stay well under a second.
#include "cli.h"
#include "importcore.h"
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace {

constexpr int kRows = 100000;

// Japanese and ASCII words, some fields quoted with commas, quotes and line breaks,
// as spreadsheets write them.
QByteArray makeCsv(int rows, bool cp932Only)
{
    QString text;
    text.reserve(rows * 40);
    for (int i = 0; i < rows; ++i) {
        text += QStringLiteral("単語%1 word,").arg(i);
        switch (i % 4) {
        case 0:
            text += QStringLiteral("たんご%1").arg(i);
            break;
        case 1:
            text += QStringLiteral("\"意味, その%1\"").arg(i);
            break;
        case 2:
            text += QStringLiteral("\"二行の\n説明 \"\"%1\"\"\"").arg(i);
            break;
        default:
            text += cp932Only ? QStringLiteral("ことば") : QStringLiteral("𠮷%1").arg(i);
            break;
        }
        text += QStringLiteral("\r\n");
    }
    return text.toUtf8();
}

void BM_ReadCheckBuild(benchmark::State& state)
{
    const QByteArray csv = makeCsv(kRows, state.range(0) == 0);
    for (auto _ : state) {
        const tqimport::Source src = tqimport::readCsv(csv, {});
        QList<tqimport::Record> records;
        QList<tqimport::Diagnostic> skipped;
        tqimport::checkRows(src.rows, records, skipped);
        const QByteArray out = tqimport::buildDataFile(QStringLiteral("bench"), {}, records);
        benchmark::DoNotOptimize(out.size());
        if (records.size() != kRows)
            state.SkipWithError("rows lost");
    }
    state.SetItemsProcessed(state.iterations() * kRows);
    state.SetBytesProcessed(state.iterations() * csv.size());
}
BENCHMARK(BM_ReadCheckBuild)->Arg(0)->Arg(1)->ArgNames({"utf8fallback"})->Unit(benchmark::kMillisecond);

// The whole command as a user runs it: read the file, write the data file atomically.
void BM_CommandFileToFile(benchmark::State& state)
{
    QTemporaryDir dir;
    const QString input = dir.filePath(QStringLiteral("words.csv"));
    QFile f(input);
    f.open(QIODevice::WriteOnly);
    f.write(makeCsv(kRows, true));
    f.close();
    tqimport::Console quiet;
    quiet.out = [](const QString&) {};
    quiet.err = [](const QString&) {};
    for (auto _ : state) {
        const int code = tqimport::run({input, QStringLiteral("words.tqd"), QStringLiteral("--dir"), dir.path(),
                                        QStringLiteral("--force"), QStringLiteral("--quiet")},
                                       quiet);
        if (code != 0)
            state.SkipWithError("import failed");
    }
    state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(BM_CommandFileToFile)->Unit(benchmark::kMillisecond);

void BM_ExportToCsv(benchmark::State& state)
{
    QTemporaryDir dir;
    const tqimport::Source src = tqimport::readCsv(makeCsv(kRows, true), {});
    QList<tqimport::Record> records;
    QList<tqimport::Diagnostic> skipped;
    tqimport::checkRows(src.rows, records, skipped);
    const QString data = dir.filePath(QStringLiteral("words.tqd"));
    QFile f(data);
    f.open(QIODevice::WriteOnly);
    f.write(tqimport::buildDataFile(QStringLiteral("bench"), {}, records));
    f.close();
    for (auto _ : state) {
        tqimport::DataFile df;
        tqimport::readDataFile(data, df);
        benchmark::DoNotOptimize(tqimport::exportTable(df, {}).size());
    }
    state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(BM_ExportToCsv)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
