// The file routines on question data files of 50, 100,000 and 1,000,000 records and a
// grade file with 300 progress records, each beside the physical floor: reading the same
// file's bytes and finding its line ends.
#include "bench/benchfiles.h"
#include "core/datafile.h"
#include "core/progress.h"
#include "core/recordindex.h"
#include "platform/textfile.h"
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <map>
#include <sys/stat.h>

namespace {

// The grade file holds this many progress records: 299 filler records for other data files, then
// the one for the kGradeRecords file, written last so that a lookup passes every other record
// first.
constexpr int kProgressRecords = 300;
// Selects which data file the grade file's last record belongs to, so it must be one of the three
// sizes Files writes, since data.at throws for any other key; that record holds three characters
// per question, 300,000 in all.
constexpr int kGradeRecords = 100000;

using bench::cp932;
using bench::writeFile;

// One temporary folder for every benchmark, with data mapping each question count to its file's
// path; QTemporaryDir removes the folder and its contents when the static is destroyed at exit.
struct Files {
    QTemporaryDir dir;
    std::map<int, QString> data;
    QString grade;

    // Each data file has three header lines and then one question*answer line per question,
    // numbered from 1, so record n's question text can be rebuilt from n alone, as fetchLast does.
    Files()
    {
        for (int n : {50, 100000, 1000000}) {
            const QString path = dir.filePath(QStringLiteral("問題集%1.tqd").arg(n));
            QByteArray bytes = cp932(QStringLiteral("[これは【ＴＱおぼえ道場】のデータ―ファイルです。]\r\n"
                                                    "[練習]\r\n[ 1116* 372] 0\r\n"));
            // Only a capacity hint: it saves repeated growth while a million lines are appended
            // and does not change the bytes written.
            bytes.reserve(n * 48);
            for (int i = 1; i <= n; ++i)
                bytes += cp932(QStringLiteral("第%1問　次の言葉の意味は？*答え―%1\r\n").arg(i));
            writeFile(path, bytes);
            data[n] = path;
        }
        // 299 other data files of 200 questions, then ours, the last one to be found.
        grade = dir.filePath(QStringLiteral("はなこ.obe"));
        QByteArray g = cp932(
            QStringLiteral("[はなこのＴＱおぼえ道場の成績]\r\n[これは【ＴＱおぼえ道場】の成績ファイルです。]\r\n"));
        // Each filler record is a bracketed file name line, then 600 '1' characters, three for
        // each of 200 questions, then "* 17".
        for (int i = 1; i < kProgressRecords; ++i)
            g += cp932(QStringLiteral("[教材%1.tqd]\r\n").arg(i)) + QByteArray(600, '1') + "* 17\r\n";
        g += cp932(QStringLiteral("[問題集%1.tqd]\r\n").arg(kGradeRecords)) + QByteArray(3 * kGradeRecords, '0')
            + "* 1\r\n";
        writeFile(grade, g);
        // An index is trusted only for a file older than the file system's timestamp
        // granularity: the unchanged-file figures are of files that old.
        QThread::msleep(2100);
    }
};

// A function-local static, so the files and the 2.1-second wait are made once, on the first call,
// and not at program start.
Files& files()
{
    static Files f;
    return f;
}

// Called before each benchmark loop, so building the files is never inside the timing; the
// argument must be 50, 100,000 or 1,000,000, since at throws for any other.
QString dataFile(const benchmark::State& state) { return files().data.at(static_cast<int>(state.range(0))); }

// A new version of the file on disk: its times change, its bytes stay.
void touch(const QString& path)
{
    // Null times set both the access and modification times to now; qFatal ends the whole run if
    // that fails.
    if (utimensat(AT_FDCWD, QFile::encodeName(path).constData(), nullptr, 0) != 0)
        qFatal("cannot touch");
}

void BM_DataFloor(benchmark::State& state) { bench::readFloor(state, dataFile(state)); }

// With changed set, the file is given new times before each timed count, outside the timing.
void count(benchmark::State& state, bool changed)
{
    const QString path = dataFile(state);
    tq::Result<tq::datafile::Summary> counted;
    for (auto _ : state) {
        if (changed) {
            state.PauseTiming();
            touch(path);
            state.ResumeTiming();
        }
        counted = tq::datafile::count(path);
    }
    // Only the last result is checked, after the loop, so checking costs nothing in the timing: a
    // count of 50 is expected for the 50-record file.
    if (counted.value.count != state.range(0))
        state.SkipWithError("wrong count");
}

void fetchLast(benchmark::State& state, bool changed)
{
    const QString path = dataFile(state);
    // Records are numbered from 1, so the size is also the last record's number.
    const int last = static_cast<int>(state.range(0));
    tq::Result<tq::datafile::Record> fetched;
    for (auto _ : state) {
        if (changed) {
            state.PauseTiming();
            touch(path);
            state.ResumeTiming();
        }
        fetched = tq::datafile::fetch(path, last);
    }
    if (fetched.value.question != QStringLiteral("第%1問　次の言葉の意味は？").arg(last))
        state.SkipWithError("wrong record");
}

// As the next run of the program: the index kept in the cache folder is read, and its
// checkpoints sampled against the file, before the count is trusted.
void BM_CountKept(benchmark::State& state)
{
    const QString path = dataFile(state);
    // Counted once before the loop so that an index is kept, and scans is read after that count.
    tq::Result<tq::datafile::Summary> counted = tq::datafile::count(path); // kept now
    const quint64 scans = tq::recordindex::scans();
    for (auto _ : state) {
        state.PauseTiming();
        tq::recordindex::forget();
        state.ResumeTiming();
        counted = tq::datafile::count(path);
    }
    // Any scan while the loop ran means a timed count did not come from the kept index.
    if (counted.value.count != state.range(0) || tq::recordindex::scans() != scans)
        state.SkipWithError("not counted from the kept index");
}

void BM_Count(benchmark::State& state) { count(state, false); }
void BM_CountChanged(benchmark::State& state) { count(state, true); }
void BM_FetchLast(benchmark::State& state) { fetchLast(state, false); }
void BM_FetchLastChanged(benchmark::State& state) { fetchLast(state, true); }

void BM_Rewrite(benchmark::State& state)
{
    const QString path = dataFile(state);
    const int n = static_cast<int>(state.range(0));
    // The middle record, for example 25 for 50 records or 500,000 for 1,000,000, is given the text
    // Files wrote for it.
    const int middle = n / 2;
    for (auto _ : state) {
        const tq::Result<int> written
            = tq::datafile::rewrite(path,
                                    {.description = QStringLiteral("練習"),
                                     .heights = {1116, 372, 0},
                                     .count = n,
                                     .record = middle,
                                     .text = {QStringLiteral("第%1問　次の言葉の意味は？").arg(middle),
                                              QStringLiteral("答え―%1").arg(middle)}});
        if (!written.ok())
            state.SkipWithError(qPrintable(written.problem.text()));
    }
}

void BM_GradeFloor(benchmark::State& state) { bench::readFloor(state, files().grade); }

void BM_ReadProgress(benchmark::State& state)
{
    // The 100,000-question file, whose record is the last of the 300 in the grade file.
    const QString data = files().data.at(kGradeRecords);
    tq::Result<tq::progress::Stored> stored;
    for (auto _ : state)
        stored = tq::progress::load(files().grade, data, kGradeRecords);
    if (!stored.value.found || stored.value.record.size() != 3 * kGradeRecords)
        state.SkipWithError("record not found");
}

void BM_WriteProgress(benchmark::State& state)
{
    const QString data = files().data.at(kGradeRecords);
    // 300,000 zeros, three per question: the same record Files wrote for this file.
    const QString record(3 * kGradeRecords, u'0');
    for (auto _ : state) {
        const tq::Problem problem = tq::progress::store(files().grade, data, record, 1);
        if (!problem.ok())
            state.SkipWithError(qPrintable(problem.text()));
    }
}

void common(benchmark::internal::Benchmark* b)
{
    // Every benchmark given this reports only the aggregates over its five repetitions, in
    // microseconds.
    b->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);
}
// The three sizes Files writes, and no others, since dataFile looks each of them up.
void sizes(benchmark::internal::Benchmark* b) { common(b->Arg(50)->Arg(100000)->Arg(1000000)); }

} // namespace

BENCHMARK(BM_DataFloor)->Apply(sizes);
BENCHMARK(BM_Count)->Apply(sizes);
// Only the largest file: its kept index is read again in each iteration.
BENCHMARK(BM_CountKept)->Apply(common)->Arg(1000000);
BENCHMARK(BM_FetchLast)->Apply(sizes);
BENCHMARK(BM_CountChanged)->Apply(sizes);
BENCHMARK(BM_FetchLastChanged)->Apply(sizes);
BENCHMARK(BM_Rewrite)->Apply(sizes);
BENCHMARK(BM_GradeFloor)->Apply(common);
BENCHMARK(BM_ReadProgress)->Apply(common);
BENCHMARK(BM_WriteProgress)->Apply(common);

BENCHMARK_MAIN();
