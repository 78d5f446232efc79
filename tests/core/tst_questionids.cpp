#include "core/datafile.h"
#include "core/drillsession.h"
#include "core/questionids.h"
#include "core/recordindex.h"
#include "platform/filesys.h"
#include "tests/support/fixtures.h"
#include "tests/support/sandbox.h"
#include <QFile>
#include <QtTest>

using tq::DrillSession;
using tqtest::crlf;
using tqtest::kDataHeader;
using tqtest::kGradeHeader;
using tqtest::sjis;
namespace ids = tq::questionids;

// Progress that follows its question when the data file changes: real data, grade and
// identity files in a fresh program folder, read by the drill as it starts.
class TestQuestionIds : public QObject {
    Q_OBJECT

private slots:
    void identitiesAreOfTheQuestionsFetched_data();
    void identitiesAreOfTheQuestionsFetched();
    void dataFileChanges_data();
    void dataFileChanges();
    void olderGradeFileReadsByPosition();
    void interruptedStore_data();
    void interruptedStore();
    void unchangedFileIsNotRead();
    void sidecarListedByNoPattern();
    void sidecarThisVersionCannotUse_data();
    void sidecarThisVersionCannotUse();
};

namespace {

const QString kData = QStringLiteral("県庁.tqd");
const QString kGrade = QStringLiteral("たろう.obe");
const QString kSidecar = QStringLiteral("たろう.obe.qid");
const QString kOwner = QStringLiteral("[たろうのＴＱおぼえ道場の成績]");
const QString kKey = u'[' + kData + u']';

const QStringList kBase{"北海道*札幌", "青森*青森", "岩手*盛岡", "宮城*仙台", "秋田*秋田", "山形*山形"};

QByteArray dataBytes(const QStringList& records, bool utf8 = false)
{
    const QStringList lines = QStringList{kDataHeader, "[東北と北海道]", "[ 1116* 372] 0"} + records;
    if (!utf8)
        return crlf(lines);
    return (lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n")).toUtf8();
}

QByteArray gradeBytes(const QString& record, int position)
{
    return crlf({kOwner, kGradeHeader, kKey, record + QStringLiteral("* %1").arg(position)});
}

// A drill started as the drill screen starts one.
void start(DrillSession& drill, const tqtest::Sandbox& box)
{
    const tq::Problem p = drill.prepare(box.path(kData));
    QVERIFY2(p.ok(), qPrintable(p.text()));
    QCOMPARE(drill.loadProgress(box.path(kGrade)), tq::progress::Fit::Fits);
}

// A learner's progress on kBase, drilled and stored by this version: the identities are
// recorded beside the grade file.
void drilledBefore(const tqtest::Sandbox& box, const QString& record, int position)
{
    box.write(kData, dataBytes(kBase));
    box.write(kGrade, gradeBytes(record, position));
    DrillSession drill;
    start(drill, box);
    QCOMPARE(drill.record(), record);
    QVERIFY(drill.store(box.path(kGrade)).ok());
    QVERIFY(box.exists(kSidecar));
}

QString triples(const QStringList& t) { return t.join(QString()); }

} // namespace

void TestQuestionIds::identitiesAreOfTheQuestionsFetched_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("count");
    const QByteArray head("[h]\r\n[d]\r\n[ 1* 2] 0\r\n");
    QTest::newRow("CP932") << dataBytes(kBase) << 6;
    QTest::newRow("UTF-8 with mark") << "\xEF\xBB\xBF" + dataBytes(kBase, true) << 6;
    // Valid UTF-8 that the encoding rule reads as CP932: "ﾃｽ" is C3 BD.
    QTest::newRow("half-width katakana pairs") << head + sjis("ﾃｽ*ﾃｽ\r\nｱｲ*ｳｴ\r\n") << 2;
    QTest::newRow("Latin letters in UTF-8") << head + "caf\xC3\xA9*cafe\r\nna\xC3\xAFve*naive\r\n" << 2;
    // A record before the description line is not counted, and the last one is not asked.
    QTest::newRow("a record before the description") << sjis("前*まえ\r\n[d]\r\n[ 1* 2] 0\r\n甲*乙\r\n丙*丁\r\n") << 2;
    // Read in chunks of a megabyte: bytes that are no UTF-8 come only after the first.
    QByteArray late = head;
    for (int i = 0; i < 100000; ++i)
        late += sjis(QStringLiteral("ﾃｽ%1*ﾃｽ\r\n").arg(i));
    QTest::newRow("CP932 known only after the first megabyte") << late + sjis("漢字*かんじ\r\n") << 100001;
}

// A question's identity is of its text as the drill shows it, whatever the file's encoding.
void TestQuestionIds::identitiesAreOfTheQuestionsFetched()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, count);
    tqtest::Sandbox box;
    box.write(kData, bytes);
    const tq::Result<ids::FileIds> computed = ids::compute(box.path(kData));
    QVERIFY(computed.ok());
    QCOMPARE(int(computed.value.ids.size()), count);
    QCOMPARE(tq::datafile::count(box.path(kData)).value.count, count);
    for (int n = 1; n <= count; n += n < 10 ? 1 : 997) {
        const tq::Result<tq::datafile::Record> fetched = tq::datafile::fetch(box.path(kData), n);
        QVERIFY(fetched.ok());
        QVERIFY2(computed.value.ids[size_t(n - 1)] == ids::idOf(tq::datafile::recordLine(fetched.value)),
                 qPrintable(tq::datafile::recordLine(fetched.value)));
    }
    const tq::Result<tq::datafile::Record> last = tq::datafile::fetch(box.path(kData), count);
    QVERIFY(computed.value.ids.back() == ids::idOf(tq::datafile::recordLine(last.value)));
}

void TestQuestionIds::dataFileChanges_data()
{
    QTest::addColumn<QStringList>("after");
    QTest::addColumn<bool>("utf8");
    QTest::addColumn<QList<int>>("from"); // per new question the old one it is (0: new)
    QTest::addColumn<QStringList>("progress"); // the learner's triples on kBase
    QTest::addColumn<int>("position");
    QTest::addColumn<int>("positionAfter");

    struct Change {
        const char* name;
        QStringList after;
        bool utf8;
        QList<int> from;
        int midwayAt; // where the learner who stopped at question 3 goes on
        int lastAt; // and the one at question 6
    };
    const QStringList remove3{"北海道*札幌", "青森*青森", "宮城*仙台", "秋田*秋田", "山形*山形"};
    const Change changes[] = {
        {"append", kBase + QStringList{"福島*福島"}, false, {1, 2, 3, 4, 5, 6, 0}, 3, 6},
        {"insert first", QStringList{"新潟*新潟"} + kBase, false, {0, 1, 2, 3, 4, 5, 6}, 4, 7},
        {"remove from the middle", remove3, false, {1, 2, 4, 5, 6}, 3, 5},
        {"remove the last", kBase.first(5), false, {1, 2, 3, 4, 5}, 3, 1},
        {"move the first to the end",
         {"青森*青森", "岩手*盛岡", "宮城*仙台", "秋田*秋田", "山形*山形", "北海道*札幌"},
         false,
         {2, 3, 4, 5, 6, 1},
         2,
         5},
        {"edit a question's text",
         {"北海道*札幌", "青森*青森", "岩手*盛岡", "宮城県*仙台", "秋田*秋田", "山形*山形"},
         false,
         {1, 2, 3, 4, 5, 6},
         3,
         6},
        {"edit an answer",
         {"北海道*札幌", "青森*青森", "岩手*盛岡市", "宮城*仙台", "秋田*秋田", "山形*山形"},
         false,
         {1, 2, 3, 4, 5, 6},
         3,
         6},
        {"edit question and answer: another question",
         {"北海道*札幌", "青森県*青森市", "岩手*盛岡", "宮城*仙台", "秋田*秋田", "山形*山形"},
         false,
         {1, 0, 3, 4, 5, 6},
         3,
         6},
        // Two equal questions pair in order: the first stays the first.
        {"the first question again after it", QStringList{"北海道*札幌"} + kBase, false, {1, 0, 2, 3, 4, 5, 6}, 4, 7},
        {"replace by another file of the same name",
         {"東京*新宿", "神奈川*横浜", "埼玉*さいたま", "千葉*千葉", "茨城*水戸"},
         false,
         {0, 0, 0, 0, 0},
         1,
         1},
        {"saved again in UTF-8", kBase, true, {1, 2, 3, 4, 5, 6}, 3, 6},
    };
    struct Learner {
        const char* name;
        QStringList progress;
        int position;
    };
    const Learner learners[] = {
        {"midway", {"300", "201", "100", "002", "000", "000"}, 3},
        {"all achieved", {"300", "301", "302", "303", "304", "305"}, 6},
    };
    for (const Change& c : changes)
        for (const Learner& l : learners)
            QTest::addRow("%s, %s", c.name, l.name)
                << c.after << c.utf8 << c.from << l.progress << l.position << (l.position == 3 ? c.midwayAt : c.lastAt);
}

// Every question keeps its own triple, new ones start untouched, the position follows its
// question, and what the file no longer holds is counted.
void TestQuestionIds::dataFileChanges()
{
    QFETCH(QStringList, after);
    QFETCH(bool, utf8);
    QFETCH(QList<int>, from);
    QFETCH(QStringList, progress);
    QFETCH(int, position);
    QFETCH(int, positionAfter);
    QStringList expected;
    for (const int old : from)
        expected << (old ? progress[old - 1] : QStringLiteral("000"));
    int dropped = 0;
    for (int old = 1; old <= progress.size(); ++old)
        dropped += !from.contains(old) && progress[old - 1] != u"000";

    tqtest::Sandbox box;
    drilledBefore(box, triples(progress), position);
    box.write(kData, dataBytes(after, utf8));

    DrillSession drill;
    start(drill, box);
    QCOMPARE(drill.record(), triples(expected));
    QCOMPARE(drill.position(), positionAfter);
    QCOMPARE(drill.droppedProgress(), dropped);
    QCOMPARE(drill.achievedCount(), int(std::count_if(expected.begin(), expected.end(), [](const QString& t) {
                 return t.startsWith(u"30");
             })));

    // Stored in the grade file's own format; the next drill finds it as it was left, and the
    // sidecar keeps no unfinished write.
    QVERIFY(drill.store(box.path(kGrade)).ok());
    QCOMPARE(box.read(kGrade), gradeBytes(triples(expected), positionAfter));
    DrillSession again;
    start(again, box);
    QCOMPARE(again.record(), triples(expected));
    QCOMPARE(again.position(), positionAfter);
    QCOMPARE(again.droppedProgress(), 0);
    const std::optional<ids::EntryRead> entry = ids::readEntry(box.path(kSidecar), kKey);
    QVERIFY(entry);
    QVERIFY(!entry->pending);
    QVERIFY(entry->ids == ids::compute(box.path(kData)).value.ids);
}

// A grade file from a version without identities: its record is read by position, as it
// always was, and loading writes nothing; the first store records the identities.
void TestQuestionIds::olderGradeFileReadsByPosition()
{
    tqtest::Sandbox box;
    box.write(kData, dataBytes(QStringList{"新潟*新潟"} + kBase));
    box.write(kGrade, gradeBytes("300201100002000000", 3));
    DrillSession drill;
    const tq::Problem p = drill.prepare(box.path(kData));
    QVERIFY2(p.ok(), qPrintable(p.text()));
    QCOMPARE(drill.loadProgress(box.path(kGrade)), tq::progress::Fit::Grown);
    QCOMPARE(drill.record(), QStringLiteral("300201100002000000000"));
    QCOMPARE(drill.position(), 3);
    QCOMPARE(drill.droppedProgress(), 0);
    QVERIFY(!box.exists(kSidecar));

    QVERIFY(drill.store(box.path(kGrade)).ok());
    QCOMPARE(box.read(kGrade), gradeBytes("300201100002000000000", 3));
    // From now on the record follows its questions.
    box.write(kData, dataBytes(QStringList{"福島*福島", "新潟*新潟"} + kBase));
    DrillSession again;
    start(again, box);
    QCOMPARE(again.record(), QStringLiteral("000300201100002000000000"));
    QCOMPARE(again.position(), 4);
}

void TestQuestionIds::interruptedStore_data()
{
    QTest::addColumn<bool>("gradeWritten");
    QTest::newRow("identities written, the grade file not") << false;
    QTest::newRow("grade file written, the identities not finished") << true;
}

// A store that moves the record to other identities ends between its writes: the record
// on disk is read against the identities it was made for, never the others.
void TestQuestionIds::interruptedStore()
{
    QFETCH(bool, gradeWritten);
    tqtest::Sandbox box;
    const QString before = QStringLiteral("300201100002000000");
    drilledBefore(box, before, 3);
    const QByteArray oldGrade = box.read(kGrade);
    // The first question moved to the end: as many questions, other places.
    box.write(kData, dataBytes({"青森*青森", "岩手*盛岡", "宮城*仙台", "秋田*秋田", "山形*山形", "北海道*札幌"}));
    const QString moved = QStringLiteral("201100002000000300");

    if (gradeWritten) {
        // As the store leaves things when it ends after the grade file.
        const std::optional<ids::EntryRead> old = ids::readEntry(box.path(kSidecar), kKey);
        QVERIFY(old);
        const ids::FileIds now = ids::compute(box.path(kData)).value;
        const ids::Entry pending{old->stamp, &old->ids,
                                 ids::Entry::Pending{now.stamp, &now.ids, ids::lineHash(moved, u"* 2")}};
        QVERIFY(ids::writeEntry(box.path(kSidecar), kKey, &pending).ok());
        box.write(kGrade, gradeBytes(moved, 2));
    } else {
        // The real store, with the grade file gone when it comes to it: the identities are
        // written first, the grade file then cannot be. (A drill stores a realigned record
        // as it loads it, so the tracker is driven here on its own.)
        ids::Tracker tracker;
        const ids::Tracker::Loaded loaded = tracker.load(box.path(kGrade), box.path(kData), 6);
        QCOMPARE(loaded.record, moved);
        QVERIFY(tracker.realigned());
        QVERIFY(QFile::remove(box.path(kGrade)));
        QVERIFY(!tracker.store(box.path(kGrade), box.path(kData), loaded.record, loaded.position).ok());
        QVERIFY(ids::readEntry(box.path(kSidecar), kKey)->pending);
        box.write(kGrade, oldGrade);
    }

    DrillSession drill;
    start(drill, box);
    QCOMPARE(drill.record(), moved);
    QCOMPARE(drill.position(), 2);
    QCOMPARE(drill.droppedProgress(), 0);
    QVERIFY(drill.store(box.path(kGrade)).ok());
    QCOMPARE(box.read(kGrade), gradeBytes(moved, 2));
    const std::optional<ids::EntryRead> entry = ids::readEntry(box.path(kSidecar), kKey);
    QVERIFY(entry && !entry->pending);
    DrillSession again;
    start(again, box);
    QCOMPARE(again.record(), moved);
}

// A data file the identities were read from, older than the file system's clock tick, is
// not read again when a drill starts; saved again with the same questions it is read once.
void TestQuestionIds::unchangedFileIsNotRead()
{
    tqtest::Sandbox box;
    box.write(kData, dataBytes(kBase));
    box.write(kGrade, gradeBytes("300201100002000000", 3));
    QTest::qWait(2100);
    {
        DrillSession first;
        start(first, box);
        QVERIFY(first.store(box.path(kGrade)).ok());
    }
    // How often a drill's start reads the data file; the record it starts with.
    QString record;
    const auto scansOfAStart = [&] {
        DrillSession drill;
        const quint64 before = tq::recordindex::scans();
        drill.prepare(box.path(kData));
        drill.loadProgress(box.path(kGrade));
        record = drill.record();
        return tq::recordindex::scans() - before;
    };
    const QString stored = QStringLiteral("300201100002000000");
    QCOMPARE(scansOfAStart(), quint64(0));
    QCOMPARE(record, stored);

    box.write(kData, dataBytes(kBase, true));
    QTest::qWait(2100);
    QCOMPARE(scansOfAStart(), quint64(2)); // counted, and its identities read
    QCOMPARE(record, stored);
    QCOMPARE(scansOfAStart(), quint64(0));
    QCOMPARE(record, stored);
}

// The sidecar shows in none of the lists of the program's files.
void TestQuestionIds::sidecarListedByNoPattern()
{
    tqtest::Sandbox box;
    drilledBefore(box, QStringLiteral("300201100002000000"), 3);
    QVERIFY(platform::dirSearch(box.folder(), QStringLiteral("*")).contains(kSidecar));
    QCOMPARE(platform::dirSearch(box.folder(), QStringLiteral("*.obe")), QStringList{kGrade});
    QCOMPARE(platform::dirSearch(box.folder(), QStringLiteral("*.tqd")), QStringList{kData});
    QCOMPARE(platform::dirSearch(box.folder(), QStringLiteral("*.tqd*")), QStringList{kData});
}

void TestQuestionIds::sidecarThisVersionCannotUse_data()
{
    QTest::addColumn<QByteArray>("sidecar");
    QTest::addColumn<bool>("replaced"); // by this version's own at the first store
    QByteArray later("TQQIDS\r\n");
    later += QByteArray("\x02\0\0\0", 4) + QByteArray(20, '\0');
    QTest::newRow("a later version's") << later << false;
    QTest::newRow("damaged") << QByteArray("TQQIDS\r\n") + QByteArray("\x01\0\0\0\x05\0\0\0", 8) + "garbage" << true;
    QTest::newRow("cut short") << QByteArray("TQQ") << true;
}

// A sidecar this version cannot read: the record reads by position; a later version's file
// is left as it is.
void TestQuestionIds::sidecarThisVersionCannotUse()
{
    QFETCH(QByteArray, sidecar);
    QFETCH(bool, replaced);
    tqtest::Sandbox box;
    box.write(kData, dataBytes(QStringList{"新潟*新潟"} + kBase));
    box.write(kGrade, gradeBytes("300201100002000000", 3));
    box.write(kSidecar, sidecar);
    DrillSession drill;
    QVERIFY(drill.prepare(box.path(kData)).ok());
    QCOMPARE(drill.loadProgress(box.path(kGrade)), tq::progress::Fit::Grown);
    QCOMPARE(drill.record(), QStringLiteral("300201100002000000000"));
    QVERIFY(drill.store(box.path(kGrade)).ok());
    QCOMPARE(box.read(kGrade), gradeBytes("300201100002000000000", 3));
    QCOMPARE(box.read(kSidecar) == sidecar, !replaced);
    QCOMPARE(bool(ids::readEntry(box.path(kSidecar), kKey)), replaced);
}

QTEST_GUILESS_MAIN(TestQuestionIds)
#include "tst_questionids.moc"
