/*
 * Drives the help viewer form offscreen through Qt Test, with a help file written into a sandbox
 * for each test. A test typically writes the CRLF fixture, shows tqhelp::Form1, waits with settle,
 * and then moves and clicks the pointer on display lines of the chapter pane Text1 and the section
 * pane Text2 through clickLine. It then checks the pane texts, the form's chapter, hoverLine,
 * section and bodyText fields, the keyboard focus, and what the sandbox recorded in shown and
 * ended(). The tests also cover the minimum-size resize rule, a help file that is absent or
 * removed after start-up, the two ways of ending the program, and the layout of the real help
 * asset.
 */
#include "help/helpfile.h"
#include "help/helpform.h"
#include "platform/program.h"
#include "tests/help/viewerdriver.h"
#include "tests/support/fixtures.h"
#include "tests/support/sandbox.h"
#include "tests/support/ui.h"
#include <QDir>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextLayout>
#include <QtTest>

using tqtest::crlf;
using tqtest::sjis;

// The viewer window offscreen: pointer moves and clicks on the panes, the resize rule,
// the missing help file, 終了 and the close box.
class TestHelpViewer : public QObject {
    Q_OBJECT

private slots:
    // Qt Test calls init before every test function, so each test starts after tqtest::resetForms.
    void init() { tqtest::resetForms(); }
    void startUp();
    void chapterClick_data();
    void chapterClick();
    void sectionClick();
    void chapterOneTextClickIgnored();
    void clickAfterScrolling();
    void resizeRule_data();
    void resizeRule();
    void missingHelpFile();
    void helpFileGoneLater();
    void endButtonAndCloseBox();
    void ourTitlesFitOneLine();
    void screenshots();
};

using tqtest::clickLine;
using tqtest::linePixels;
using tqtest::onLine;

namespace {

// Builds the help text that most tests read: four chapters, each with its sections, so that
// chapter and section clicks can be checked line by line.
QStringList fixtureLines()
{
    // Two-digit headings open chapters, three-digit headings open sections within them, and "]"
    // ends a section's body. Chapter 3's only section has no body, and chapter 4's first section
    // gets 40 more lines below.
    QStringList lines = {"[テスト用のヘルプ",
                         "01:はじめに",
                         "011:ようこそ",
                         "紹介の行",
                         "]",
                         "012:項目二",
                         "]",
                         "013:項目三",
                         "]",
                         "02:第二章",
                         "021:二の一",
                         "本文二一",
                         "]",
                         "022:二の二",
                         "本文二二",
                         "]",
                         "023:二の三",
                         "本文二三の１",
                         "本文二三の２",
                         "]",
                         "03:第三章",
                         "031:三の一",
                         "]",
                         "04:第四章",
                         "041:四の一"};
    // A long text, so that the text pane scrolls.
    for (int i = 1; i <= 40; ++i)
        lines << QStringLiteral("四の一の本文 %1").arg(i);
    // Closes the long section and adds a second section to chapter 4, which clickAfterScrolling
    // selects after scrolling.
    lines << "]"
          << "042:四の二"
          << "四の二の本文"
          << "]";
    return lines;
}

// Places the file where the viewer looks for it inside the sandbox; QDir::mkpath also succeeds
// when the folder already exists.
void writeHelp(tqtest::Sandbox& sb, const QByteArray& bytes)
{
    QDir().mkpath(sb.path(QStringLiteral("ヘルプ2")));
    sb.write(QStringLiteral("ヘルプ2/Tqoboe.tqh"), bytes);
}

// The panes report their lines joined by '\n', while listText and bodyText keep "\r\n" (see
// startUp).
QString lines(const QStringList& l) { return l.join(u'\n'); }

// Where the pane really draws a block: its top in pixels from the visible top.
int drawnTop(vb::MultiLineTextBox* pane, int block)
{
    // The cursor rectangle of a block's start is in viewport coordinates, so with no scrolling it
    // is the block's pixel offset from the pane's top.
    QTextCursor at(pane->document()->findBlockByNumber(block));
    return pane->cursorRect(at).top();
}

} // namespace

void TestHelpViewer::startUp()
{
    tqtest::Sandbox sb;
    writeHelp(sb, crlf(fixtureLines()));
    tqhelp::Form1 form;
    form.show();
    tqtest::settle();

    // No message box was shown, so the help file was found.
    QVERIFY(sb.shown.isEmpty());
    QCOMPARE(form.Caption(), QStringLiteral("ＴＱヘルプ"));
    QCOMPARE(form.chapter, qint16(1));
    QCOMPARE(form.Text1->Text(), lines({"はじめに", "", "第二章", "", "第三章", "", "第四章"}));
    QCOMPARE(form.Text2->Text(), lines({"ようこそ", "紹介の行"}));
    QCOMPARE(form.listText, QStringLiteral("はじめに\r\n\r\n第二章\r\n\r\n第三章\r\n\r\n第四章"));
    // The design height is raised to the smallest window when first shown.
    QCOMPARE(form.Height(), 4268.0);
    // Only button 4 is visible; buttons 0 to 3 stay hidden.
    for (int i = 0; i < 5; ++i)
        QCOMPARE(form.Command1[i]->Visible(), i == 4);
    // The line height is what the panes really lay out.
    QCOMPARE(drawnTop(form.Text1, 2), qRound(2 * linePixels(form)));
    QCOMPARE(drawnTop(form.Text1, 6), qRound(6 * linePixels(form)));
}

void TestHelpViewer::chapterClick_data()
{
    QTest::addColumn<int>("line");
    QTest::addColumn<int>("chapter");
    QTest::addColumn<QString>("shown");
    const QString first = lines({"ようこそ", "紹介の行", "項目二", "項目三"});
    const QString second = lines({"二の一", "二の二", "二の三"});
    QTest::newRow("line 0") << 0 << 1 << first;
    QTest::newRow("line 1") << 1 << 1 << first;
    QTest::newRow("line 2") << 2 << 2 << second;
    QTest::newRow("line 4") << 4 << 3 << "三の一";
    QTest::newRow("line 5") << 5 << 3 << "三の一";
    QTest::newRow("below the last chapter") << 9 << 5 << "";
}

void TestHelpViewer::chapterClick()
{
    QFETCH(int, line);
    QFETCH(int, chapter);
    QFETCH(QString, shown);
    tqtest::Sandbox sb;
    writeHelp(sb, crlf(fixtureLines()));
    tqhelp::Form1 form;
    form.show();
    tqtest::settle();

    clickLine(form, form.Text1, line);
    QCOMPARE(form.hoverChapter, qint16(chapter));
    QCOMPARE(form.chapter, qint16(chapter));
    // The picture's top moves by 2 × chapter line heights, for example 6 line heights for chapter
    // 3.
    QCOMPARE(form.Picture1->Top(), 2 * chapter * form.lineHeight());
    QCOMPARE(form.Text2->Text(), shown);
    // Choosing a chapter leaves no section body.
    QCOMPARE(form.bodyText, QString());
    // After a click, the focus goes to button 4.
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(form.Command1[4]));
}

// In chapter 2, clicking a section title appends a row of 34 '=', an empty line and that section's
// body below the title list.
void TestHelpViewer::sectionClick()
{
    tqtest::Sandbox sb;
    writeHelp(sb, crlf(fixtureLines()));
    tqhelp::Form1 form;
    form.show();
    tqtest::settle();
    clickLine(form, form.Text1, 2);

    clickLine(form, form.Text2, 2); // the third title of chapter 2
    QCOMPARE(form.hoverLine, qint16(3));
    QCOMPARE(form.section, qint16(0));
    const QString expected
        = lines({"二の一", "二の二", "二の三", QString(34, u'='), "", "本文二三の１", "本文二三の２"});
    QCOMPARE(form.Text2->Text(), expected);
    // bodyText starts with "\r\n", which gives the empty line under the separator.
    QCOMPARE(form.bodyText, QStringLiteral("\r\n本文二三の１\r\n本文二三の２"));
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(form.Command1[4]));

    // The separator and the empty line select nothing, but the list stays.
    clickLine(form, form.Text2, 3);
    QCOMPARE(form.Text2->Text(), lines({"二の一", "二の二", "二の三", QString(34, u'='), ""}));
    clickLine(form, form.Text2, 0);
    QCOMPARE(form.Text2->Text(), lines({"二の一", "二の二", "二の三", QString(34, u'='), "", "本文二一"}));
}

// In chapter 1 the lower pane does not react to clicks, both at start-up and after chapter 1 is
// chosen again.
void TestHelpViewer::chapterOneTextClickIgnored()
{
    tqtest::Sandbox sb;
    writeHelp(sb, crlf(fixtureLines()));
    tqhelp::Form1 form;
    form.show();
    tqtest::settle();
    const QString intro = form.Text2->Text();
    clickLine(form, form.Text2, 1);
    QCOMPARE(form.Text2->Text(), intro);

    // Re-selecting chapter 1 shows its list; a click on that list must leave it and section 0
    // unchanged.
    clickLine(form, form.Text1, 0);
    const QString list = form.Text2->Text();
    clickLine(form, form.Text2, 2);
    QCOMPARE(form.Text2->Text(), list);
    QCOMPARE(form.section, qint16(0));
}

// Line numbers count from the visible top of the scrolled pane.
void TestHelpViewer::clickAfterScrolling()
{
    tqtest::Sandbox sb;
    writeHelp(sb, crlf(fixtureLines()));
    tqhelp::Form1 form;
    form.show();
    tqtest::settle();
    // Chapter 4's first section has over 40 body lines, so its text overflows the pane.
    clickLine(form, form.Text1, 6); // chapter 4
    clickLine(form, form.Text2, 0); // its long first section
    // The scroll range must exceed 10 for the setValue below to move the view.
    QVERIFY(form.Text2->verticalScrollBar()->maximum() > 10);

    form.Text2->verticalScrollBar()->setValue(10);
    QTest::mouseMove(form.Text2->viewport(), onLine(form, 1));
    QCOMPARE(form.hoverLine, qint16(2));
    QTest::mouseClick(form.Text2->viewport(), Qt::LeftButton, {}, onLine(form, 1));
    QCOMPARE(form.Text2->Text(), lines({"四の一", "四の二", QString(34, u'='), "", "四の二の本文"}));
    QCOMPARE(form.Text2->verticalScrollBar()->value(), 0);
}

// Each row gives a dragged size and the size the form keeps, in twips: width is raised to at least
// 7000 and height to at least 4268, each on its own.
void TestHelpViewer::resizeRule_data()
{
    QTest::addColumn<double>("width");
    QTest::addColumn<double>("height");
    QTest::addColumn<double>("expectedWidth");
    QTest::addColumn<double>("expectedHeight");
    QTest::newRow("too small") << 5000.0 << 3000.0 << 7000.0 << 4268.0;
    // Sizes a whole number of pixels, so that they read back exactly.
    QTest::newRow("too narrow") << 6000.0 << 5007.0 << 7000.0 << 5007.0;
    QTest::newRow("too low") << 8001.0 << 4000.0 << 8001.0 << 4268.0;
    QTest::newRow("large") << 10506.0 << 7512.0 << 10506.0 << 7512.0;
}

void TestHelpViewer::resizeRule()
{
    QFETCH(double, width);
    QFETCH(double, height);
    QFETCH(double, expectedWidth);
    QFETCH(double, expectedHeight);
    tqtest::Sandbox sb;
    writeHelp(sb, crlf(fixtureLines()));
    tqhelp::Form1 form;
    form.show();
    tqtest::settle();

    // As the user drags the frame: the client area changes.
    form.window()->resize(vb::px(width - vb::kFrameWidth), vb::px(height - vb::kFrameHeight));
    tqtest::settle();
    QCOMPARE(form.Width(), expectedWidth);
    QCOMPARE(form.Height(), expectedHeight);
    // Text1 keeps a fixed width of 2964, and Text2 takes the rest less 420. In the "large" row,
    // for example, 10506 − 2964 − 420 = 7122.
    QCOMPARE(form.Text2->Width(), expectedWidth - 2964 - 420);
    QCOMPARE(form.Text1->Height(), form.ScaleHeight() - 400);
    QCOMPARE(form.Text2->Height(), form.ScaleHeight() - 400);
    // Button 4 stays 1372 twips from the right edge of the client area.
    QCOMPARE(form.Command1[4]->Left(), form.ScaleWidth() - 1372);
    QCOMPARE(form.Text1->Width(), 2964.0);
    QCOMPARE(form.Text2->Top(), 360.0);
    // The real window is resized to the clamped width too, not just the form's reported Width.
    QCOMPARE(form.window()->width(), vb::px(expectedWidth - vb::kFrameWidth));
}

void TestHelpViewer::missingHelpFile()
{
    // No help file is written, so start-up must report it and end.
    tqtest::Sandbox sb;
    tqhelp::Form1 form;
    form.show();
    tqtest::settle();
    QCOMPARE(sb.shown.size(), 1);
    QCOMPARE(sb.shown[0].text, QStringLiteral("必要なヘルプファイルが見当たりません"));
    QCOMPARE(sb.shown[0].style, int(platform::vbOKOnly));
    QCOMPARE(sb.shown[0].title, QStringLiteral("ＴＱヘルプ"));
    // After the OK-only message, the program ends and the form is hidden.
    QVERIFY(sb.ended());
    QVERIFY(!form.isVisible());
}

void TestHelpViewer::helpFileGoneLater()
{
    tqtest::Sandbox sb;
    writeHelp(sb, crlf(fixtureLines()));
    tqhelp::Form1 form;
    form.show();
    tqtest::settle();
    // The file is removed after start-up; the chapter click that follows reads it again and so
    // meets the missing file.
    QVERIFY(QFile::remove(tqhelp::helpFilePath()));
    clickLine(form, form.Text1, 2);
    QCOMPARE(sb.shown.size(), 1);
    QCOMPARE(sb.shown[0].text, QStringLiteral("必要なヘルプファイルが見当たりません"));
    QVERIFY(sb.ended());
}

void TestHelpViewer::endButtonAndCloseBox()
{
    tqtest::Sandbox sb;
    writeHelp(sb, crlf(fixtureLines()));
    {
        tqhelp::Form1 form;
        form.show();
        tqtest::settle();
        // Pressing the hidden buttons 0 to 3 must not end the program.
        for (int i = 0; i < 4; ++i)
            form.Command1[i]->press();
        QVERIFY(!sb.ended());
        tqtest::click(form.Command1[4]);
        QVERIFY(sb.ended());
    }
    tqtest::resetForms();
    tqhelp::Form1 form;
    form.show();
    tqtest::settle();
    // Closing the window through the close box also ends the program, with no message box.
    form.window()->close();
    QVERIFY(sb.ended());
    QVERIFY(sb.shown.isEmpty());
}

// Every title of our help file stays on one display line at the smallest window, so
// that the line arithmetic finds it.
void TestHelpViewer::ourTitlesFitOneLine()
{
    tqtest::Sandbox sb;
    // Uses the real help asset instead of the fixture, and checks it in the font the panes use.
    sb.copyAsset(QStringLiteral("ヘルプ2"));
    tqhelp::Form1 form;
    QVERIFY(tqtest::showAtSmallestWindow(form));
    QCOMPARE(form.Text1->font().family(), QStringLiteral("IPAGothic"));

    const QFontMetrics fm(form.Text1->font());
    // Each chapter title must fit the chapter pane's viewport width.
    for (const QString& title : form.Text1->Text().split(u'\n'))
        QVERIFY2(fm.horizontalAdvance(title) <= form.Text1->viewport()->width(), qPrintable(title));

    for (int chapter = 1; chapter <= 6; ++chapter) {
        clickLine(form, form.Text1, 2 * (chapter - 1));
        QCOMPARE(form.chapter, qint16(chapter));
        const QStringList shown = form.Text2->Text().split(u'\n');
        // Chapter 1 shows the introduction first; its titles are the last four lines.
        const int firstTitle = chapter == 1 ? shown.size() - 4 : 0;
        // Every block from the first title to the end must lay out as a single display line.
        QTextBlock block = form.Text2->document()->findBlockByNumber(firstTitle);
        for (; block.isValid(); block = block.next())
            QVERIFY2(block.layout()->lineCount() == 1, qPrintable(block.text()));
    }
}

// Pictures for a look at the window: at start-up and with a section open.
void TestHelpViewer::screenshots()
{
    // The test is skipped unless this environment variable names a folder for the images.
    const QString folder = QString::fromUtf8(qgetenv("TQ_HELP_SHOTS"));
    if (folder.isEmpty())
        QSKIP("set TQ_HELP_SHOTS to a folder to take screenshots");
    tqtest::Sandbox sb;
    sb.copyAsset(QStringLiteral("ヘルプ2"));
    tqhelp::Form1 form;
    form.show();
    tqtest::settle();
    QDir().mkpath(folder);
    QVERIFY(form.window()->grab().save(folder + QStringLiteral("/help-start.png")));
    clickLine(form, form.Text1, 4); // chapter 3
    clickLine(form, form.Text2, 5); // its sixth section
    tqtest::settle();
    QVERIFY(form.window()->grab().save(folder + QStringLiteral("/help-section.png")));
}

// QTEST_MAIN creates the application and runs every private slot of the test object.
QTEST_MAIN(TestHelpViewer)
#include "tst_helpviewer.moc"
