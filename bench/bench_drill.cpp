#include "core/drillsession.h"
#include "core/settings.h"
#include "platform/msgbox.h"
#include "platform/program.h"
#include "platform/textfile.h"
#include "screens/drill/form2.h"
#include "screens/forms.h"
#include <QApplication>
#include <QTemporaryDir>
#include <QThread>
#include <benchmark/benchmark.h>

// One question cycle of the drill: a right answer judged by kotae, the next question
// chosen and fetched by mondai, and the screen laid out, on data files of 50, 100,000 and
// 1,000,000 records with a progress record of the same length.
namespace {

void writeLargeDataFile(const QString& path, int records)
{
    QString text
        = QStringLiteral("[これは【ＴＱおぼえ道場】のデータ―ファイルです。]\r\n[大きなデータ―]\r\n[ 1116* 372] 0\r\n");
    text.reserve(records * 24);
    for (int i = 1; i <= records; ++i)
        text += QStringLiteral("問題その%1*答えその%1\r\n").arg(i);
    platform::writeTextAtomic(path, text, platform::Encoding::Cp932, nullptr, nullptr);
}

void BM_QuestionCycle(benchmark::State& state)
{
    QTemporaryDir dir;
    platform::setProgramFolder(dir.path());
    platform::setMsgBoxHandler([](const platform::MsgBoxCall&) { return int(platform::vbOK); });
    platform::setEndHandler([] {});
    tq::resetRunState();
    tq::Settings& s = tq::settings();
    s.dataFilePath = platform::programPath(QStringLiteral("大きな.tqd"));
    s.gradeFilePath = platform::programPath(QStringLiteral("計測.obe"));
    const int n = static_cast<int>(state.range(0));
    writeLargeDataFile(s.dataFilePath, n);
    // The record index is trusted for files older than the timestamp granularity.
    QThread::msleep(2100);
    platform::writeTextAtomic(
        s.gradeFilePath,
        QStringLiteral("[計測のＴＱおぼえ道場の成績]\r\n[これは【ＴＱおぼえ道場】の成績ファイルです。]\r\n"),
        platform::Encoding::Cp932, nullptr, nullptr);
    s.questionsPerLesson = 77;
    s.questionFontSize = 11;
    s.answerFontSize = 11;
    s.windowWidth = 4536;

    // As the selection screen leaves it: the file prepared. The drill screen prepares it
    // again and loads a fresh record (the grade file has none yet) as it opens.
    tq::DrillSession& session = tq::currentDrill();
    if (const tq::Problem problem = session.prepare(s.dataFilePath); !problem.ok()) {
        state.SkipWithError(qPrintable(problem.text()));
        return;
    }
    tq::Form2& drill = tq::form2();
    drill.show();
    QCoreApplication::processEvents();
    vb::Form::settle();
    if (!drill.isLoaded() || session.questionCount() != n || session.record().size() != 3 * n) {
        state.SkipWithError("the drill did not start");
        return;
    }

    for (auto _ : state) {
        session.choose(session.rightAnswer());
        drill.kotae();
        if (session.achievedCount() >= n - 1) {
            // A small file is soon all achieved: start it afresh, as a user would.
            state.PauseTiming();
            session.restart();
            state.ResumeTiming();
        }
    }
    state.counters["question"] = session.position();
    vb::Form::endAll();
}
BENCHMARK(BM_QuestionCycle)
    ->Arg(50)
    ->Arg(100000)
    ->Arg(1000000)
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
