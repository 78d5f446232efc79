#include "core/settings.h"
#include "platform/program.h"
#include "screens/forms.h"
#include "screens/startup/form1.h"
#include "tests/support/fixtures.h"
#include "tests/support/ui.h"
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

// A question data file opened from a file manager (the command line names it): selected
// on the selection screen; one from elsewhere is copied in only when the user agrees.
class TestOpenData : public QObject {
    Q_OBJECT
private slots:
    void init() { tqtest::resetForms(); }
    void cleanupTestCase() { tqtest::resetForms(); }
    void opened_data();
    void opened();
    void noResumeWhenAFileIsOpened();
};

void TestOpenData::opened_data()
{
    QTest::addColumn<QString>("where"); // here, outside, outside-same (an identical copy is here),
                                        // outside-clash (another file of that name is here)
    QTest::addColumn<int>("answer"); // to the question whether to copy it in
    QTest::addColumn<int>("boxes"); // message boxes shown
    QTest::addColumn<bool>("selected");
    QTest::newRow("in the program folder") << "here" << 0 << 0 << true;
    QTest::newRow("outside, copied in") << "outside" << int(platform::vbYes) << 1 << true;
    QTest::newRow("outside, declined") << "outside" << int(platform::vbNo) << 1 << false;
    QTest::newRow("outside, the same file is here") << "outside-same" << 0 << 0 << true;
    QTest::newRow("outside, another file of that name is here") << "outside-clash" << 0 << 1 << false;
    QTest::newRow("missing") << "missing" << 0 << 1 << false;
}

void TestOpenData::opened()
{
    QFETCH(QString, where);
    QFETCH(int, answer);
    QFETCH(int, boxes);
    QFETCH(bool, selected);
    tqtest::Sandbox box;
    QTemporaryDir elsewhere;
    const QString name = QStringLiteral("英単語.tqd");
    const QByteArray data = tqtest::dataFile(QStringLiteral("英単語"), 5);
    box.write("はな.obe", tqtest::gradeFile(QStringLiteral("はな")));
    box.write("a.tqd", tqtest::dataFile(QStringLiteral("a"), 4));
    QString path = elsewhere.filePath(name);
    if (where == u"here") {
        box.write(name, data);
        path = box.path(name);
    } else if (where != u"missing") {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(data);
    }
    if (where == u"outside-same")
        box.write(name, data);
    if (where == u"outside-clash")
        box.write(name, tqtest::dataFile(QStringLiteral("別の"), 4));
    if (answer)
        box.answer(answer);
    platform::setDataFileArgument(path);

    tq::form1().show();
    tqtest::settle();
    tq::Form1& f = tq::form1();
    QCOMPARE(box.shown.size(), boxes);
    QCOMPARE(f.File1->FileName(), selected ? name : QString());
    if (selected)
        QCOMPARE(box.read(name), data);
    if (where == u"outside-clash")
        QCOMPARE(box.read(name), tqtest::dataFile(QStringLiteral("別の"), 4));
    if (where == u"outside" && !selected)
        QVERIFY(!box.exists(name));
    if (where.startsWith(u"outside"))
        QVERIFY(QFile::exists(path)); // copied, never moved
    // Selected once: coming back to the screen does not ask again.
    tq::form1().show();
    tqtest::settle();
    QCOMPARE(box.shown.size(), boxes);
}

void TestOpenData::noResumeWhenAFileIsOpened()
{
    tqtest::Sandbox box;
    box.write("はな.obe", tqtest::gradeFile(QStringLiteral("はな")));
    box.write("a.tqd", tqtest::dataFile(QStringLiteral("a"), 4));
    box.write("b.tqd", tqtest::dataFile(QStringLiteral("b"), 4));
    box.write(tq::kSettingsFileName,
              tqtest::settingsLines({QStringLiteral("b101=True"), QStringLiteral("s203=") + box.path("a.tqd"),
                                     QStringLiteral("s204=") + box.path("はな.obe")}));
    platform::setDataFileArgument(box.path("b.tqd"));
    tq::form1().show();
    tqtest::settle();
    QVERIFY(tq::form1().isVisible());
    QCOMPARE(tq::form1().File1->FileName(), QStringLiteral("b.tqd"));
}

QTEST_MAIN(TestOpenData)
#include "tst_opendata.moc"
