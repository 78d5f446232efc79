#include "fuzz/entries.h"
#include "tests/support/sandbox.h"
#include <QDir>
#include <QtTest>

// The inputs that once showed a fault or that reach the readers' corners, kept from the
// fuzzing runs, go through the same entry points under the ordinary build. Inputs too big
// for the corpus are made here: a line of megabytes, a file of lone CRs, no line end at all.
class TestFuzzCorpus : public QObject {
    Q_OBJECT

private slots:
    void corpus_data();
    void corpus();
    void hugeInputs_data();
    void hugeInputs();
};

namespace {

const tqfuzz::Entry* entryNamed(const QString& name)
{
    for (const tqfuzz::Entry& e : tqfuzz::kEntries)
        if (name == QLatin1String(e.name))
            return &e;
    return nullptr;
}

} // namespace

void TestFuzzCorpus::corpus_data()
{
    QTest::addColumn<QString>("entry");
    QTest::addColumn<QString>("file");
    const QDir root(QStringLiteral(TQ_SOURCE_DIR "/tests/fuzz/corpus"));
    int entries = 0;
    for (const QString& entry : root.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name)) {
        ++entries;
        for (const QString& file : QDir(root.filePath(entry)).entryList(QDir::Files, QDir::Name))
            QTest::newRow(qPrintable(entry + u'/' + file)) << entry << root.filePath(entry + u'/' + file);
    }
    QVERIFY(entries > 0);
}

void TestFuzzCorpus::corpus()
{
    QFETCH(QString, entry);
    QFETCH(QString, file);
    const tqfuzz::Entry* e = entryNamed(entry);
    QVERIFY2(e, qPrintable("no entry point for the corpus folder " + entry));
    QFile f(file);
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QByteArray input = f.readAll();
    tqtest::Sandbox box;
    const QString problem = e->run(input);
    QVERIFY2(problem.isEmpty(), qPrintable(problem));
}

void TestFuzzCorpus::hugeInputs_data()
{
    QTest::addColumn<QByteArray>("input");
    const QByteArray jp = tqtest::sjis(QStringLiteral("問題*答え"));
    QTest::newRow("one line of 4 MB") << QByteArray(4 << 20, 'x') + '*' + QByteArray(100, 'y');
    QTest::newRow("one CP932 line of 4 MB") << jp.repeated((4 << 20) / jp.size());
    // Enough lines that work growing with the square of them would never end.
    QTest::newRow("256k lone CRs") << QByteArray(1 << 18, '\r');
    QTest::newRow("256k lone LFs after one CR") << '\r' + QByteArray(1 << 18, '\n');
    QTest::newRow("100k short records, CR only") << QByteArray("a*b\r").repeated(100000);
    QTest::newRow("1M NULs") << QByteArray(1 << 20, '\0');
    QTest::newRow("1M cut lead bytes") << QByteArray(1 << 20, '\x81');
    QTest::newRow("1M quotes") << QByteArray(1 << 20, '"');
    QTest::newRow("deep XML") << QByteArray("<a>").repeated(100000);
}

// Every entry point over the same input; work that grows faster than the input would
// run into the test's time limit here.
void TestFuzzCorpus::hugeInputs()
{
    QFETCH(QByteArray, input);
    for (const tqfuzz::Entry& e : tqfuzz::kEntries) {
        tqtest::Sandbox box;
        const QString problem = e.run(input);
        QVERIFY2(problem.isEmpty(), qPrintable(QLatin1String(e.name) + ": " + problem));
    }
}

QTEST_GUILESS_MAIN(TestFuzzCorpus)
#include "tst_fuzz_corpus.moc"
