/*
 * Checks the notice the drill screen shows when a data file has changed since the learner's last
 * drill. Each row starts from six questions with progress on the first three, lets a DrillSession
 * load and store that progress, then rewrites the data file and opens the drill screen on it.
 * Progress follows each question by its text, so it moves with inserted questions. Only removed
 * questions that had progress are counted in the notice, and with none removed nothing is shown.
 */
#include "core/drillsession.h"
#include "core/settings.h"
#include "screens/drill/form2.h"
#include "screens/forms.h"
#include "tests/support/fixtures.h"
#include "tests/support/sandbox.h"
#include "tests/support/ui.h"
#include <QtTest>

using tqtest::crlf;

// The drill screen opening a data file that changed since the learner's last drill: what
// the learner is told.
class TestDataChanged : public QObject {
    Q_OBJECT

private slots:
    void init() { tqtest::resetForms(); }
    void noticeOfDroppedProgress_data();
    void noticeOfDroppedProgress();
};

namespace {

const QString kData = QStringLiteral("県庁.tqd");
const QString kGrade = QStringLiteral("たろう.obe");

void writeData(const tqtest::Sandbox& box, const QStringList& records)
{
    // The third line is the same field-height line the drill tests write; the records follow it,
    // one question per line.
    box.write(kData, crlf(QStringList{tqtest::kDataHeader, "[県庁]", "[ 1116* 372] 0"} + records));
}

} // namespace

void TestDataChanged::noticeOfDroppedProgress_data()
{
    QTest::addColumn<QStringList>("after");
    QTest::addColumn<QString>("record"); // as the drill then holds it
    QTest::addColumn<int>("dropped"); // 0: no notice
    // 青森 (201) and 岩手 (100) held progress and are both gone, so 2 are reported; 北海道 keeps its 300
    // in first place.
    QTest::newRow("questions with progress removed")
        << QStringList{"北海道*札幌", "宮城*仙台", "山形*山形", "福島*福島"} << "300000000000" << 2;
    // Only 山形 is gone, and its triple was 000, so nothing is told.
    QTest::newRow("a question without progress removed")
        << QStringList{"北海道*札幌", "青森*青森", "岩手*盛岡", "宮城*仙台", "秋田*秋田"} << "300201100000000" << 0;
    // A question put first shifts every triple back one place: the record gains 000 at its front
    // and loses nothing.
    QTest::newRow("a question inserted") << QStringList{"新潟*新潟", "北海道*札幌", "青森*青森", "岩手*盛岡",
                                                        "宮城*仙台", "秋田*秋田",   "山形*山形"}
                                         << "000300201100000000000" << 0;
}

void TestDataChanged::noticeOfDroppedProgress()
{
    QFETCH(QStringList, after);
    QFETCH(QString, record);
    QFETCH(int, dropped);
    tqtest::Sandbox box;
    writeData(box, {"北海道*札幌", "青森*青森", "岩手*盛岡", "宮城*仙台", "秋田*秋田", "山形*山形"});
    box.write(
        kGrade,
        crlf({"[たろうのＴＱおぼえ道場の成績]", tqtest::kGradeHeader, u'[' + kData + u']', "300201100000000000* 4"}));
    {
        // The last drill, by this version: the questions' identities are kept.
        tq::DrillSession last;
        // Prepare, load and store in this order write the grade file as this version keeps it; the
        // session is destroyed before the data file changes.
        QVERIFY(last.prepare(box.path(kData)).ok());
        last.loadProgress(box.path(kGrade));
        QVERIFY(last.store(box.path(kGrade)).ok());
    }
    writeData(box, after);

    tq::Settings& s = tq::settings();
    s.dataFilePath = box.path(kData);
    s.gradeFilePath = box.path(kGrade);
    s.soundOn = false;
    QVERIFY(tq::currentDrill().prepare(s.dataFilePath).ok());
    tq::form2().show();
    tqtest::settle();

    QVERIFY(tq::form2().isLoaded());
    // The record lists the new file's questions in their new order, each carrying the progress
    // stored under its text.
    QCOMPARE(tq::currentDrill().record(), record);
    if (dropped == 0) {
        QCOMPARE(box.shown.size(), 0);
        return;
    }
    QCOMPARE(box.shown.size(), 1);
    QCOMPARE(box.shown[0].title, QStringLiteral("お知らせ"));
    QCOMPARE(box.shown[0].style, int(platform::vbOKOnly));
    QVERIFY2(box.shown[0].text.contains(QStringLiteral("「%1」").arg(kData)), qPrintable(box.shown[0].text));
    QVERIFY2(box.shown[0].text.contains(QStringLiteral("%1問").arg(dropped)), qPrintable(box.shown[0].text));
}

QTEST_MAIN(TestDataChanged)
#include "tst_datachanged.moc"
