// The file routines on a large question data file (100,000 records) and a grade file
// with 300 progress records, each beside the physical floor: reading the same file's
// bytes and finding its line ends.
#include "core/module1.h"
#include "platform/textfile.h"
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace {

constexpr int kRecords = 100000;
constexpr int kProgressRecords = 300;

QByteArray cp932(const QString& text)
{
    QByteArray out;
    if (!platform::encodeCp932(text, out))
        qFatal("not CP932");
    return out;
}

void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size())
        qFatal("cannot write %s", qPrintable(path));
}

struct Files {
    QTemporaryDir dir;
    QString data;
    QString grade;

    Files()
    {
        data = dir.filePath(QStringLiteral("大きな問題集.tqd"));
        grade = dir.filePath(QStringLiteral("はなこ.obe"));
        QByteArray bytes = cp932(QStringLiteral("[これは【ＴＱおぼえ道場】のデータ―ファイルです。]\r\n"
                                                "[十万問の練習]\r\n[ 1116* 372] 0\r\n"));
        bytes.reserve(kRecords * 48);
        for (int i = 1; i <= kRecords; ++i)
            bytes += cp932(QStringLiteral("第%1問　次の言葉の意味は？*答え―%1\r\n").arg(i));
        writeFile(data, bytes);

        // 299 other data files of 200 questions, then ours, the last one to be found.
        QByteArray g = cp932(QStringLiteral("[はなこのＴＱおぼえ道場の成績]\r\n[これは【ＴＱおぼえ道場】の成績ファイルです。]\r\n"));
        for (int i = 1; i < kProgressRecords; ++i)
            g += cp932(QStringLiteral("[教材%1.tqd]\r\n").arg(i)) + QByteArray(600, '1') + "* 17\r\n";
        g += cp932(QStringLiteral("[大きな問題集.tqd]\r\n")) + QByteArray(3 * kRecords, '0') + "* 1\r\n";
        writeFile(grade, g);

        tq::resetSharedState();
        tq::shared().dataFilePath = data;
        tq::shared().gradeFilePath = grade;
    }
};

Files& files()
{
    static Files f;
    return f;
}

void floorOf(benchmark::State& state, const QString& path)
{
    for (auto _ : state) {
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly))
            state.SkipWithError("cannot open");
        platform::RawText raw;
        raw.bytes = f.readAll();
        platform::LineCursor cursor(raw);
        QByteArrayView line;
        qsizetype lines = 0;
        while (cursor.next(line))
            ++lines;
        benchmark::DoNotOptimize(lines);
    }
    state.SetBytesProcessed(state.iterations() * QFileInfo(path).size());
}

void BM_DataFloor(benchmark::State& state) { floorOf(state, files().data); }

void BM_Count(benchmark::State& state)
{
    tq::SharedState& s = tq::shared();
    s.dataFilePath = files().data;
    for (auto _ : state) {
        s.dataFileOp = 1;
        s.questionCount = 0;
        tq::readdata();
    }
    if (s.questionCount != kRecords)
        state.SkipWithError("wrong count");
}

void BM_FetchLast(benchmark::State& state)
{
    tq::SharedState& s = tq::shared();
    s.dataFilePath = files().data;
    for (auto _ : state) {
        s.dataFileOp = 2;
        s.currentQuestion = kRecords;
        s.questionText.clear();
        tq::readdata();
    }
    if (!s.questionText.startsWith(QStringLiteral("第100000問")))
        state.SkipWithError("wrong record");
}

void BM_Rewrite(benchmark::State& state)
{
    tq::SharedState& s = tq::shared();
    s.dataFilePath = files().data;
    s.chosenAnswer = QStringLiteral("十万問の練習");
    s.questionHeight = 1116;
    s.answerHeight = 372;
    s.fitToPicture = 0;
    for (auto _ : state) {
        s.dataFileOp = 3;
        s.currentQuestion = kRecords / 2;
        s.questionText = QStringLiteral("第%1問　次の言葉の意味は？").arg(kRecords / 2);
        s.answerText = QStringLiteral("答え―%1").arg(kRecords / 2);
        if (!tq::writedata())
            state.SkipWithError(qPrintable(s.lastFileProblem));
    }
}

void BM_GradeFloor(benchmark::State& state) { floorOf(state, files().grade); }

void BM_ReadProgress(benchmark::State& state)
{
    tq::SharedState& s = tq::shared();
    s.dataFilePath = files().data;
    s.gradeFilePath = files().grade;
    s.questionCount = kRecords;
    for (auto _ : state) {
        s.dataFileOp = 5;
        tq::readprogress();
    }
    if (s.progressString.size() != 3 * kRecords)
        state.SkipWithError("record not found");
}

void BM_WriteProgress(benchmark::State& state)
{
    tq::SharedState& s = tq::shared();
    s.dataFilePath = files().data;
    s.gradeFilePath = files().grade;
    s.progressString = QString(3 * kRecords, u'0');
    s.currentQuestion = 1;
    for (auto _ : state) {
        s.gradeFileOp = 2;
        if (!tq::writeprogress())
            state.SkipWithError(qPrintable(s.lastFileProblem));
    }
}

void common(benchmark::internal::Benchmark* b)
{
    b->Unit(benchmark::kMicrosecond)->Repetitions(10)->ReportAggregatesOnly(true);
}

} // namespace

BENCHMARK(BM_DataFloor)->Apply(common);
BENCHMARK(BM_Count)->Apply(common);
BENCHMARK(BM_FetchLast)->Apply(common);
BENCHMARK(BM_Rewrite)->Apply(common);
BENCHMARK(BM_GradeFloor)->Apply(common);
BENCHMARK(BM_ReadProgress)->Apply(common);
BENCHMARK(BM_WriteProgress)->Apply(common);

BENCHMARK_MAIN();
