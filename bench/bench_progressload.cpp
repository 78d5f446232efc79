// A drill's record loaded for a data file of 1,000,000 questions whose identities are kept
// beside the grade file: the file unchanged since (nothing of it is read), and one question
// inserted at the top (every triple found again by its question), beside the physical
// floor of reading the file's bytes and finding its line ends.
#include "bench/benchfiles.h"
#include "core/drillsession.h"
#include "platform/textfile.h"
#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <benchmark/benchmark.h>

namespace {

constexpr int kQuestions = 1000000;

using bench::cp932;
using bench::writeFile;

QByteArray dataFile(bool inserted)
{
    QByteArray bytes
        = cp932(QStringLiteral("[これは【ＴＱおぼえ道場】のデータ―ファイルです。]\r\n[練習]\r\n[ 1116* 372] 0\r\n"));
    bytes.reserve(kQuestions * 48);
    if (inserted)
        bytes += cp932(QStringLiteral("新しい問題*新しい答え\r\n"));
    for (int i = 1; i <= kQuestions; ++i)
        bytes += cp932(QStringLiteral("第%1問　次の言葉の意味は？*答え―%1\r\n").arg(i));
    return bytes;
}

// One program folder: the data file, and a grade file whose record a drill of this version
// stored (its identities kept), a third of the questions with progress.
struct Folder {
    QTemporaryDir dir;
    QString data = dir.filePath(QStringLiteral("問題集.tqd"));
    QString grade = dir.filePath(QStringLiteral("はなこ.obe"));

    Folder()
    {
        writeFile(data, dataFile(false));
        QByteArray record;
        record.reserve(3 * kQuestions);
        for (int i = 0; i < kQuestions; ++i)
            record += i % 3 == 0 ? "201" : "000";
        writeFile(
            grade,
            cp932(QStringLiteral("[はなこのＴＱおぼえ道場の成績]\r\n[これは【ＴＱおぼえ道場】の成績ファイルです。]\r\n"
                                 "[問題集.tqd]\r\n"))
                + record + "* 500000\r\n");
    }

    void drillAndStore() const
    {
        tq::DrillSession drill;
        if (!drill.prepare(data).ok())
            qFatal("cannot prepare");
        drill.loadProgress(grade);
        if (!drill.store(grade).ok())
            qFatal("cannot store");
    }
};

struct Folders {
    Folder unchanged;
    Folder inserted;

    Folders()
    {
        // Identities are trusted for files older than the timestamp granularity: the
        // figures are of files that old.
        QThread::msleep(2100);
        unchanged.drillAndStore();
        inserted.drillAndStore();
        writeFile(inserted.data, dataFile(true));
        QThread::msleep(2100);
    }
};

Folders& folders()
{
    static Folders f;
    return f;
}

void load(benchmark::State& state, const Folder& folder, int expectedPosition, const QString& expectedStart)
{
    tq::DrillSession drill;
    for (auto _ : state) {
        state.PauseTiming();
        drill = tq::DrillSession();
        if (!drill.prepare(folder.data).ok())
            state.SkipWithError("cannot prepare");
        state.ResumeTiming();
        drill.loadProgress(folder.grade);
    }
    if (drill.position() != expectedPosition || drill.droppedProgress() != 0
        || !drill.record().startsWith(expectedStart) || drill.record().size() != 3 * drill.questionCount())
        state.SkipWithError("wrong record");
}

void BM_LoadUnchanged(benchmark::State& state)
{
    load(state, folders().unchanged, 500000, QStringLiteral("201000000201"));
}
void BM_LoadInsertedAtTop(benchmark::State& state)
{
    load(state, folders().inserted, 500001, QStringLiteral("000201000000201"));
}

// The floor of a realignment: the data file's bytes read in chunks and its line ends found.
void BM_DataFloor(benchmark::State& state) { bench::readFloor(state, folders().inserted.data); }

void common(benchmark::internal::Benchmark* b)
{
    b->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
}

} // namespace

BENCHMARK(BM_LoadUnchanged)->Apply(common);
BENCHMARK(BM_LoadInsertedAtTop)->Apply(common);
BENCHMARK(BM_DataFloor)->Apply(common);

BENCHMARK_MAIN();
