#include "core/drillsession.h"
#include "core/settings.h"
#include "platform/program.h"
#include "screens/drill/form2.h"
#include "screens/forms.h"
#include "screens/report/form5.h"
#include "tests/support/fixtures.h"
#include "tests/support/ui.h"
#include <QtTest>

// The grade report: the two bars from the progress record, the chart and the captions.
class TestReport : public QObject {
    Q_OBJECT

private slots:
    void init() { tqtest::resetForms(); }
    void bars_data();
    void bars();
    void chart();
    void captions();
    void emptyDataFile();
};

namespace {

const QString kData = QStringLiteral("県庁.tqd");
const QString kGrade = QStringLiteral("ねこ.obe");

// The drill of a data file of as many questions as `progress` holds triples, its grade file
// holding `progress`: prepared and loaded as the drill screen does before the report is shown.
void loadDrill(const tqtest::Sandbox& box, const QString& progress, int achieved)
{
    box.write(kData, tqtest::dataFile(QStringLiteral("県庁"), int(progress.size() / 3)));
    box.write(kGrade,
              tqtest::gradeFile(QStringLiteral("ねこ"))
                  + tqtest::sjis(u'[' + kData + QStringLiteral("]\r\n") + progress + QStringLiteral("* 1\r\n")));
    tq::settings().gradeFilePath = box.path(kGrade);
    tq::DrillSession& drill = tq::currentDrill();
    const tq::Problem p = drill.prepare(box.path(kData));
    QVERIFY2(p.ok(), qPrintable(p.text()));
    QCOMPARE(drill.loadProgress(box.path(kGrade)), tq::progress::Fit::Fits);
    QCOMPARE(drill.reportRecord(), progress);
    QCOMPARE(drill.achievedCount(), achieved);
}

tq::Form5& showReport()
{
    tq::form5().show();
    tqtest::settle();
    return tq::form5();
}

QList<double> widths(const tq::Form5& f)
{
    return {f.Shape7->Width(), f.Shape8->Width(), f.Shape9->Width(), f.Shape10->Width(), f.Shape11->Width()};
}

QList<double> lefts(const tq::Form5& f)
{
    return {f.Shape7->Left(), f.Shape8->Left(), f.Shape9->Left(), f.Shape10->Left(), f.Shape11->Left()};
}

QColor at(const QImage& img, double xTwips, double yTwips)
{
    return img.pixelColor(int(xTwips / 15), int(yTwips / 15));
}

// Whether an opaque pixel close to the colour lies in the chart cell of one number
// (glyph edges are smoothed, so the strokes come near the colour, not always onto it).
bool cellHolds(const QImage& img, double x, double y, quint32 bgr)
{
    const QColor want = vb::colour(bgr);
    for (int py = int(y / 15); py < int((y + 250) / 15) && py < img.height(); ++py)
        for (int px = int(x / 15); px < int((x + 250) / 15) && px < img.width(); ++px) {
            const QColor c = img.pixelColor(px, py);
            if (c.alpha() == 255
                && qAbs(c.red() - want.red()) + qAbs(c.green() - want.green()) + qAbs(c.blue() - want.blue()) <= 60)
                return true;
        }
    return false;
}

} // namespace

void TestReport::bars_data()
{
    QTest::addColumn<QString>("progress");
    QTest::addColumn<int>("achieved");
    QTest::addColumn<QList<int>>("counts"); // reportAchieved (1 when none: the divisor), the five categories
    QTest::addColumn<QList<double>>("segmentWidths");
    QTest::addColumn<double>("achievementWidth");

    const double w = 4692;
    QTest::newRow("nothing achieved") << QStringLiteral("000100209203") << 0 << QList<int>{1, 0, 0, 0, 0, 0}
                                      << QList<double>{0, 0, 0, 0, 0} << 0.0;
    QTest::newRow("all achieved, none wrong")
        << QStringLiteral("300300300300") << 4 << QList<int>{4, 4, 0, 0, 0, 0} << QList<double>{w, 0, 0, 0, 0} << w;
    QTest::newRow("one of each") << QStringLiteral("300301302303309000") << 5 << QList<int>{5, 1, 1, 1, 1, 1}
                                 << QList<double>{w / 5, w / 5, w / 5, w / 5, w / 5} << double(float(w) / 6.0f * 5.0f);
    QTest::newRow("not a digit counts as more")
        << QStringLiteral("30x301200000") << 2 << QList<int>{2, 0, 1, 0, 0, 1} << QList<double>{0, w / 2, 0, 0, w / 2}
        << double(float(w) / 4.0f * 2.0f);
    // A record cut short no longer reaches the report (the drill fits every record to its data
    // file); counting over one is tested in tst_progress.
}

void TestReport::bars()
{
    QFETCH(QString, progress);
    QFETCH(int, achieved);
    QFETCH(QList<int>, counts);
    QFETCH(QList<double>, segmentWidths);
    QFETCH(double, achievementWidth);
    tqtest::Sandbox box;
    loadDrill(box, progress, achieved);
    if (QTest::currentTestFailed())
        return;
    for (int round = 0; round < 2; ++round) { // a second showing gives the same bars
        tq::Form5& f = showReport();
        QCOMPARE((QList<int>{f.reportAchieved, f.excellentCount, f.wrongOnceCount, f.wrongTwiceCount, f.wrongThreeCount,
                             f.wrongMoreCount}),
                 counts);
        const QList<double> got = widths(f);
        for (int i = 0; i < 5; ++i)
            QVERIFY2(qAbs(got[i] - segmentWidths[i]) < 0.01, qPrintable(QString::number(got[i])));
        // End to end: each segment starts where the one before it ends.
        const QList<double> l = lefts(f);
        QCOMPARE(l[0], 0.0);
        for (int i = 1; i < 5; ++i)
            QVERIFY(qAbs(l[i] - (l[i - 1] + got[i - 1])) < 0.01);
        QVERIFY(qAbs(f.Shape4->Width() - achievementWidth) < 0.01);
        if (round == 0)
            f.Command3->press();
        else
            f.close();
        QVERIFY(!f.isLoaded());
    }
}

void TestReport::chart()
{
    tqtest::Sandbox box;
    // 21 questions: 1 untouched, 2 "100", 3 "200", 4 "301", 5 "302", 6 "303", 7 "309",
    // 8 "300", 9..20 untouched, 21 "301" (the first of the third row).
    QStringList triples{"000", "100", "200", "301", "302", "303", "309", "300"};
    while (triples.size() < 20)
        triples << QStringLiteral("000");
    triples << QStringLiteral("301");
    loadDrill(box, triples.join(QString()), 6);
    if (QTest::currentTestFailed())
        return;
    tq::Form5& f = showReport();
    const QImage img = f.Picture3->canvas();

    struct Cell {
        int q;
        quint32 colour;
        bool box;
    };
    const Cell cells[]
        = {{1, 0x00000000, false},  {2, 0x00FF0000, false}, {3, 0x00FF0000, false}, {4, 0x0000FF00, true},
           {5, 0x000080FF, true},   {6, 0x000000FF, true},  {7, 0x00C000C0, true},  {8, 0x00FF0000, true},
           {11, 0x00000000, false}, {21, 0x0000FF00, true}};
    for (const Cell& c : cells) {
        const double x = 250.0 * ((c.q - 1) % 10), y = 250.0 * ((c.q - 1) / 10);
        QVERIFY2(cellHolds(img, x, y, c.colour), qPrintable(QStringLiteral("number %1").arg(c.q)));
        // The right end of the box lies beyond the digits.
        const QColor boxPixel = at(img, x + 300, y + 20);
        QCOMPARE(boxPixel == vb::colour(0x00FFFF80), c.box);
        // Nothing spills below the box.
        QVERIFY(at(img, x + 300, y + 200).alpha() == 0);
    }
    // Ten to a row: nothing is drawn in an eleventh column.
    QVERIFY(!cellHolds(img, 2500, 0, 0x00000000));
}

void TestReport::captions()
{
    tqtest::Sandbox box;
    tq::settings().windowLeft = 600;
    tq::settings().windowTop = 450;
    loadDrill(box, QStringLiteral("300000000000"), 1);
    if (QTest::currentTestFailed())
        return;
    tq::Form5& f = showReport();
    QCOMPARE(f.Caption(), QStringLiteral("ねこさんの成績表"));
    QCOMPARE(f.Label1->Caption(), QStringLiteral("問題名＝") + tq::form2().Caption());
    QCOMPARE(f.Left(), 600.0);
    QCOMPARE(f.Top(), 450.0);
    QVERIFY(!f.Command4->Visible());
}

// A drill without questions (none prepared yet): an empty bar, no division by zero.
void TestReport::emptyDataFile()
{
    tqtest::Sandbox box;
    QCOMPARE(tq::currentDrill().questionCount(), 0);
    tq::Form5& f = showReport();
    QCOMPARE(f.Shape4->Width(), 0.0);
    QCOMPARE(widths(f), (QList<double>{0, 0, 0, 0, 0}));
    QVERIFY(box.shown.isEmpty());
}

QTEST_MAIN(TestReport)
#include "tst_report.moc"
