/*
 * Runs each name in a table through five places a data file name reaches: the selection screen's
 * list, the editor's list, storing and loading a grade record, a file named on the command line,
 * and a file created in the editor. Each row starts a Sandbox holding one grade file and the
 * ordinary data file a.tqd, then tries one place. The name must work there exactly when its
 * keyable column is true. When it is false, files and records must stay as they were and the
 * refusal is shown.
 */
#include "core/datafile.h"
#include "core/progress.h"
#include "core/settings.h"
#include "platform/program.h"
#include "screens/editor/form4.h"
#include "screens/forms.h"
#include "screens/startup/form1.h"
#include "tests/support/fixtures.h"
#include "tests/support/ui.h"
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

// A data file's name is the key of its grade record, "[name]" on a line of its own. A name
// that breaks that line (control characters) or ends the key early ("]") is offered
// nowhere, keyed never, and made by no one; "[" is harmless.
class TestDataNames : public QObject {
    Q_OBJECT
private slots:
    // Forms are reset before each row and after the last, so no screen one place opened stays
    // loaded for the next row or test.
    void init() { tqtest::resetForms(); }
    void cleanupTestCase() { tqtest::resetForms(); }
    void nameEverywhere_data();
    void nameEverywhere();
};

namespace {

const QString kGrade = QStringLiteral("はな.obe");
const QString kOther = QStringLiteral("a.tqd");

bool listed(const vb::FileListBox* list, const QString& name)
{
    for (int i = 0; i < list->ListCount(); ++i)
        if (list->List(i) == name)
            return true;
    return false;
}

// A refusal shows exactly one message box, and its text says the grade cannot be recorded.
bool toldUnkeyable(const tqtest::Sandbox& box)
{
    return box.shown.size() == 1 && box.shown.first().text.contains(QStringLiteral("成績を記録できません"));
}

} // namespace

void TestDataNames::nameEverywhere_data()
{
    QTest::addColumn<QString>("name"); // as the folder lists it
    QTest::addColumn<bool>("keyable");
    QTest::addColumn<QString>("where");
    const struct {
        const char* row;
        QString name;
        bool keyable;
    } names[] = {
        {"line feed", QStringLiteral("a\nb.tqd"), false},
        {"carriage return", QStringLiteral("a\rb.tqd"), false},
        {"tab", QStringLiteral("a\tb.tqd"), false},
        {"control character 01",
         QStringLiteral("a\x01"
                        "b.tqd"),
         false},
        {"control character 85", QStringLiteral("a") + QChar(0x85) + QStringLiteral("b.tqd"), false},
        {"closing bracket", QStringLiteral("a]b.tqd"), false},
        {"a key and another", QStringLiteral("q]\n[z.tqd"), false},
        {"opening bracket", QStringLiteral("[a.tqd"), true},
        {"fine", QStringLiteral("英単語.tqd"), true},
    };
    // Nine names times five places give 45 rows, tagged like "tab, key written".
    for (const auto& n : names)
        for (const char* where : {"selection list", "editor list", "key written", "command line", "new file"})
            QTest::addRow("%s, %s", n.row, where) << n.name << n.keyable << QString::fromLatin1(where);
}

void TestDataNames::nameEverywhere()
{
    QFETCH(QString, name);
    QFETCH(bool, keyable);
    QFETCH(QString, where);
    tqtest::Sandbox box;
    box.write(kGrade, tqtest::gradeFile(QStringLiteral("はな")));
    box.write(kOther, tqtest::dataFile(QStringLiteral("a"), 4));
    const QByteArray data = tqtest::dataFile(QStringLiteral("名前"), 5);
    // chopped(4) drops ".tqd", so "a]b.tqd" gives "a]b", the name the editor lists and the one
    // typed for a new file.
    const QString stem = name.chopped(4);
    // Only the grade file and a.tqd exist before the place is tried; the new-file branch compares
    // against this count.
    QCOMPARE(QDir(box.folder()).entryList({QStringLiteral("*")}, QDir::Files).size(), 2);

    if (where == u"selection list") {
        box.write(name, data);
        tq::form1().show();
        tqtest::settle();
        // a.tqd being listed shows the list was filled, so the name's absence is a refusal and not
        // an empty list.
        QVERIFY(listed(tq::form1().File1, kOther));
        QCOMPARE(listed(tq::form1().File1, name), keyable);
    } else if (where == u"editor list") {
        box.write(name, data);
        // Points the editor at the sandbox folder through a data file that exists.
        tq::settings().dataFilePath = box.path(kOther);
        tq::form4().show();
        tqtest::settle();
        QVERIFY(tq::form4().Combo1->findText(QStringLiteral("a")) >= 0);
        QCOMPARE(tq::form4().Combo1->findText(stem) >= 0, keyable);
    } else if (where == u"key written") {
        box.write(name, data);
        const QByteArray before = box.read(kGrade);
        // The record is 15 characters, three for each of the five records in data.
        const tq::Problem stored = tq::progress::store(box.path(kGrade), box.path(name), "100000000000000", 2);
        QCOMPARE(stored.ok(), keyable);
        if (!keyable) {
            QCOMPARE(box.read(kGrade), before);
            QVERIFY(stored.text().contains(QStringLiteral("成績を記録できません")));
        }
        // Either the record comes back, or no other file's record does.
        const tq::Result<tq::progress::Stored> back = tq::progress::load(box.path(kGrade), box.path(name), 5);
        QCOMPARE(back.value.found, keyable);
        // A refused name reads back as 15 zeros, five untouched questions, and not as any other
        // file's record.
        QCOMPARE(back.value.record, keyable ? QStringLiteral("100000000000000") : QString(15, u'0'));
        QCOMPARE(tq::datafile::count(box.path(name)).ok(), keyable);
    } else if (where == u"command line") {
        QTemporaryDir elsewhere;
        QFile f(elsewhere.filePath(name));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(data);
        f.close();
        // Only keyable names get a yes ready; an unkeyable one is refused before any copy
        // question, so no answer is queued.
        if (keyable)
            box.answer(platform::vbYes); // copy it in
        platform::setDataFileArgument(f.fileName());
        tq::form1().show();
        tqtest::settle();
        QCOMPARE(tq::form1().File1->FileName(), keyable ? name : QString());
        QCOMPARE(box.exists(name), keyable);
        if (!keyable)
            QVERIFY(toldUnkeyable(box));
    } else if (where == u"new file") {
        tq::settings().dataFilePath = box.path(kOther);
        tq::form4().show();
        tqtest::settle();
        tq::Form4& e = tq::form4();
        // Command5 starts a new file that gets the typed stem and one question and answer;
        // Command2 saves it.
        e.Command5->press();
        e.Text1->setTextValue(stem);
        e.Text2->setTextValue(QStringLiteral("問題"));
        e.Text3->setTextValue(QStringLiteral("答え"));
        e.Command2->press();
        tqtest::settle();
        QCOMPARE(box.exists(name), keyable);
        // typedNameProblem gives empty text exactly for keyable names, matching whether the file
        // appeared.
        QCOMPARE(tq::datafile::typedNameProblem(stem, QStringLiteral(".tqd")).isEmpty(), keyable);
        if (!keyable) {
            QCOMPARE(box.shown.size(), 1);
            QCOMPARE(QDir(box.folder()).entryList({QStringLiteral("*")}, QDir::Files).size(), 2);
        }
    }
}

QTEST_MAIN(TestDataNames)
#include "tst_datanames.moc"
