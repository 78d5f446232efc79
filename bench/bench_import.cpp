// Importing a 100,000-row spreadsheet must stay well under a second, a 20,000-note
// Anki package under two, both in less than 200 MB.
#include "apkgfixture.h"
#include "import/cli.h"
#include "import/importcore.h"
#include "screens/import/fieldmeasure.h"
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <sys/resource.h>

namespace {

// The number of rows in each spreadsheet; after checking, the record count must equal it, and the
// items-processed figures are multiples of it.
constexpr int kRows = 100000;

// Peak memory of the process so far, in MiB.
double peakMiB()
{
    // On Linux ru_maxrss is the resident high-water mark in kibibytes, so dividing by 1024 gives
    // MiB; it never falls, so each benchmark's figure includes the peaks of the benchmarks before
    // it.
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_maxrss) / 1024.0;
}

// Japanese and ASCII words, some fields quoted with commas, quotes and line breaks,
// as spreadsheets write them.
QByteArray makeCsv(int rows, bool cp932Only)
{
    QString text;
    text.reserve(rows * 40);
    for (int i = 0; i < rows; ++i) {
        text += QStringLiteral("単語%1 word,").arg(i);
        // The rows cycle through four field kinds: a plain word, a quoted field with a comma, a
        // quoted field spanning two lines with doubled quotes, and a last kind.
        switch (i % 4) {
        case 0:
            text += QStringLiteral("たんご%1").arg(i);
            break;
        case 1:
            text += QStringLiteral("\"意味, その%1\"").arg(i);
            break;
        case 2:
            // A CSV reader turns each "" into one quote, so for i = 2 the field reads 二行の, a line
            // break, then 説明 "2".
            text += QStringLiteral("\"二行の\n説明 \"\"%1\"\"\"").arg(i);
            break;
        default:
            // With cp932Only false, every fourth row holds 𠮷, a character outside the Basic
            // Multilingual Plane that CP932 has no code for.
            text += cp932Only ? QStringLiteral("ことば") : QStringLiteral("𠮷%1").arg(i);
            break;
        }
        text += QStringLiteral("\r\n");
    }
    // Always UTF-8 bytes; cp932Only only limits which characters appear.
    return text.toUtf8();
}

void BM_ReadCheckBuild(benchmark::State& state)
{
    // Arg 0 gives rows that CP932 can hold, and Arg 1 gives rows that it cannot, which is the run
    // named utf8fallback=1.
    const QByteArray csv = makeCsv(kRows, state.range(0) == 0);
    for (auto _ : state) {
        // Read from memory, so no file input or output is timed here.
        const tqimport::Source src = tqimport::readCsv(csv, {});
        QList<tqimport::Record> records;
        QList<tqimport::Diagnostic> skipped;
        tqimport::checkRows(src.rows, records, skipped);
        const QByteArray out
            = tqimport::buildDataFile(QStringLiteral("bench"), tq::datafile::withDefaults({}), records);
        benchmark::DoNotOptimize(out.size());
        // All 100,000 rows must survive, so each quoted or two-line field must be read as part of
        // a single row.
        if (records.size() != kRows)
            state.SkipWithError("rows lost");
    }
    // Items and bytes per second come from the iterations times the rows or the CSV size.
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
        // Each iteration writes the same output name into the same folder as the iteration before
        // it.
        const int code = tqimport::run({input, QStringLiteral("words.tqd"), QStringLiteral("--dir"), dir.path(),
                                        QStringLiteral("--force"), QStringLiteral("--quiet")},
                                       quiet, tq::fieldMeasurer());
        if (code != 0)
            state.SkipWithError("import failed");
    }
    state.SetItemsProcessed(state.iterations() * kRows);
    // Taken after the loop: the process's peak so far, including all earlier benchmarks.
    state.counters["peak_MiB"] = peakMiB();
}
BENCHMARK(BM_CommandFileToFile)->Unit(benchmark::kMillisecond);

void BM_ExportToCsv(benchmark::State& state)
{
    QTemporaryDir dir;
    // The data file is built once, outside the loop, so only reading it back and exporting it are
    // timed.
    const tqimport::Source src = tqimport::readCsv(makeCsv(kRows, true), {});
    QList<tqimport::Record> records;
    QList<tqimport::Diagnostic> skipped;
    tqimport::checkRows(src.rows, records, skipped);
    const QString data = dir.filePath(QStringLiteral("words.tqd"));
    QFile f(data);
    f.open(QIODevice::WriteOnly);
    f.write(tqimport::buildDataFile(QStringLiteral("bench"), tq::datafile::withDefaults({}), records));
    f.close();
    for (auto _ : state) {
        tqimport::DataFile df;
        tqimport::readDataFile(data, df);
        benchmark::DoNotOptimize(tqimport::exportTable(df, {}).size());
    }
    state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(BM_ExportToCsv)->Unit(benchmark::kMillisecond);

constexpr int kNotes = 20000;

// A shared deck as people publish them: HTML fields, furigana, sound, a few clozes,
// in the newest package format.
void writePackage(const QString& path)
{
    tqapkg::Contents contents;
    contents.schema = tqapkg::Schema::Anki21b;
    // A single note type, 7, with four fields; every note uses it and deck 2.
    contents.types = {{7, "Japanese", {"Expression", "Reading", "Meaning", "Audio"}}};
    contents.decks = {{1, "Default"}, {2, "Core 20k"}};
    contents.notes.reserve(kNotes);
    for (int i = 0; i < kNotes; ++i) {
        // Every fiftieth note is a cloze, 400 of the 20,000; the rest carry HTML and furigana.
        const QString expr = i % 50 == 0 ? QStringLiteral("{{c1::単語%1::ヒント}}を覚える").arg(i)
                                         : QStringLiteral("<div>単語%1 日本[にほん]</div>").arg(i);
        contents.notes << tqapkg::Note{7,
                                       2,
                                       {expr, QStringLiteral("たんご%1").arg(i),
                                        QStringLiteral("word&nbsp;%1<br>meaning &amp; use").arg(i),
                                        QStringLiteral("[sound:w%1.mp3]").arg(i)}};
    }
    tqapkg::write(path, contents);
}

void BM_ApkgToDataFile(benchmark::State& state)
{
    QTemporaryDir dir;
    const QString input = dir.filePath(QStringLiteral("core.apkg"));
    writePackage(input);
    tqimport::Console quiet;
    quiet.out = [](const QString&) {};
    quiet.err = [](const QString&) {};
    for (auto _ : state) {
        const int code = tqimport::run({input, QStringLiteral("core.tqd"), QStringLiteral("--dir"), dir.path(),
                                        QStringLiteral("--force"), QStringLiteral("--quiet")},
                                       quiet, tq::fieldMeasurer());
        if (code != 0)
            state.SkipWithError("import failed");
    }
    state.SetItemsProcessed(state.iterations() * kNotes);
    state.counters["peak_MiB"] = peakMiB();
}
BENCHMARK(BM_ApkgToDataFile)->Unit(benchmark::kMillisecond);

// Run last: the whole process's peak after the spreadsheet benchmarks above.
void BM_PeakMemory(benchmark::State& state)
{
    // Registered with one iteration, as only the counter after the loop matters.
    for (auto _ : state)
        benchmark::DoNotOptimize(peakMiB());
    state.counters["peak_MiB"] = peakMiB();
}
BENCHMARK(BM_PeakMemory)->Iterations(1);

} // namespace

// The heights are measured with the drill's fonts, which need Qt's GUI side (no screen).
int main(int argc, char** argv)
{
    // Set before QGuiApplication is made, so that no display is needed.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
