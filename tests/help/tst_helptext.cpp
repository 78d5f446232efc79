#include "core/drillsession.h"
#include "core/settings.h"
#include "help/helpfile.h"
#include "help/helpform.h"
#include "platform/textfile.h"
#include "platform/ui/controls.h"
#include "screens/drill/form2.h"
#include "screens/editor/form4.h"
#include "screens/forms.h"
#include "screens/report/form5.h"
#include "screens/settings/form3.h"
#include "screens/startup/form1.h"
#include "screens/startup/form10.h"
#include "screens/startup/form6.h"
#include "tests/help/viewerdriver.h"
#include "tests/support/sandbox.h"
#include "tests/support/ui.h"
#include <QAbstractTextDocumentLayout>
#include <QRegularExpression>
#include <QSet>
#include <QTextBlock>
#include <QTextLayout>
#include <QtTest>

// Our help text as a reader meets it in the viewer at its smallest size, and the names of
// buttons and keys it quotes, checked against the program's real screens.
class TestHelpText : public QObject {
    Q_OBJECT

private slots:
    void init() { tqtest::resetForms(); }
    void cleanup() { tqtest::resetForms(); }
    void everyChapterLeadsToText();
    void everyLineFitsTheSmallestPane();
    void quotedNamesExist();
    void keyNamesExist();
};

using tqtest::clickLine;

namespace {

const QString kSeparator(34, u'=');

QStringList helpLines()
{
    QStringList lines;
    const QString path = QStringLiteral(TQ_SOURCE_DIR "/assets/ヘルプ2/Tqoboe.tqh");
    if (platform::readLines(path, lines) != platform::FileStatus::Ok)
        qFatal("cannot read the help file");
    // Comment lines are for whoever edits the file.
    lines.removeIf([](const QString& l) { return l.startsWith(u'['); });
    return lines;
}

QStringList crlfLines(const QString& text) { return text.split(QStringLiteral("\r\n")); }

// The chapter titles as the index lists them.
QStringList chapterTitles()
{
    QString list, body;
    if (!tqhelp::loadindex(tqhelp::helpFilePath(), list, body))
        return {};
    QStringList titles;
    const QStringList lines = crlfLines(list);
    for (int i = 0; i < lines.size(); i += 2)
        titles << lines[i];
    return titles;
}

bool hasText(const QString& text)
{
    const QStringList lines = crlfLines(text);
    return std::any_of(lines.begin(), lines.end(), [](const QString& l) { return !l.trimmed().isEmpty(); });
}

// Every block of the pane from `first` on stays one display line, and its text is no
// wider than the line the pane lays it out in.
void checkBlocksFit(vb::MultiLineTextBox* pane, int first, const QString& where)
{
    const QFontMetrics fm(pane->font());
    for (QTextBlock block = pane->document()->findBlockByNumber(first); block.isValid(); block = block.next()) {
        // Blocks out of sight are laid out on demand, as scrolling would.
        pane->document()->documentLayout()->blockBoundingRect(block);
        const QTextLayout* layout = block.layout();
        const QString what = where + QStringLiteral(": ") + block.text();
        QVERIFY2(layout->lineCount() == 1, qPrintable(what));
        const double width = layout->lineAt(0).width();
        QVERIFY2(fm.horizontalAdvance(block.text()) <= width,
                 qPrintable(what + QStringLiteral(" (%1 > %2 px)").arg(fm.horizontalAdvance(block.text())).arg(width)));
    }
}

// Names the help quotes that no control of the program shows as its designed caption.
const QStringList kOtherNames = {
    // frame captions of the settings screen (drawn, not kept as texts)
    QStringLiteral("基本設定"),
    QStringLiteral("１授業の問題数"),
    QStringLiteral("配色設定"),
    // the editor's picture button, captioned at run time by what the question shows
    QStringLiteral("画像の読みこみ"),
    QStringLiteral("テキストの入力"),
    // message box buttons (はい(Y), いいえ(N))
    QStringLiteral("はい"),
    QStringLiteral("いいえ"),
    // texts the editor writes into a new file's first record
    QStringLiteral("問題１"),
    QStringLiteral("問題１の答え"),
};

// Keys the help names, each with the screen that handles it.
const QStringList kKeyNames = {
    QStringLiteral("Enter"), // registration: 入力; editor: 次の問題; any focused button
    QStringLiteral("テン"), // テンキー: the drill's 1, 2, 3 on the numeric keypad
    QStringLiteral("数字"), // 数字キー: the drill's 1, 2, 3
};

} // namespace

// Chapters 7 and 8 show nothing by design, so only chapters 1 to 6 may be listed; each
// of them, and every section it lists, opens text.
void TestHelpText::everyChapterLeadsToText()
{
    tqtest::Sandbox sb;
    sb.copyAsset(QStringLiteral("ヘルプ2"));
    const QStringList titles = chapterTitles();
    QVERIFY(!titles.isEmpty());
    QVERIFY2(titles.size() <= 6, "chapters 7 and 8 would show an empty pane");

    QString list, body;
    QVERIFY(tqhelp::loadindex(tqhelp::helpFilePath(), list, body));
    QVERIFY2(hasText(body), "the introduction is empty");
    for (int c = 2; c <= titles.size(); ++c) {
        QVERIFY2(!titles[c - 1].isEmpty(), qPrintable(QStringLiteral("chapter %1 has no title").arg(c)));
        QVERIFY(tqhelp::loadchapter(tqhelp::helpFilePath(), qint16(c), 0, list, body));
        const QStringList sections = crlfLines(list);
        QVERIFY2(!sections.isEmpty() && !sections[0].isEmpty(), qPrintable(titles[c - 1]));
        for (int s = 1; s <= sections.size(); ++s) {
            QVERIFY2(!sections[s - 1].isEmpty(), qPrintable(QStringLiteral("chapter %1, section %2").arg(c).arg(s)));
            QVERIFY(tqhelp::loadchapter(tqhelp::helpFilePath(), qint16(c), qint16(s), list, body));
            QVERIFY2(hasText(body), qPrintable(sections[s - 1]));
        }
    }
}

// At the smallest window every title and every line of text stands on one display line
// of its pane, as written: nothing re-wraps into fragments.
void TestHelpText::everyLineFitsTheSmallestPane()
{
    tqtest::Sandbox sb;
    sb.copyAsset(QStringLiteral("ヘルプ2"));
    tqhelp::Form1 form;
    QVERIFY(tqtest::showAtSmallestWindow(form));

    const QFontMetrics fm(form.Text1->font());
    for (const QString& title : form.Text1->Text().split(u'\n'))
        QVERIFY2(fm.horizontalAdvance(title) <= form.Text1->viewport()->width(), qPrintable(title));
    checkBlocksFit(form.Text2, 0, QStringLiteral("introduction"));

    const int chapters = chapterTitles().size();
    for (int chapter = 1; chapter <= chapters; ++chapter) {
        clickLine(form, form.Text1, 2 * (chapter - 1));
        QCOMPARE(form.chapter, qint16(chapter));
        checkBlocksFit(form.Text2, 0, QStringLiteral("chapter %1").arg(chapter));
        if (chapter == 1)
            continue; // its titles are not for clicking
        const int sections = form.Text2->Text().split(u'\n').size();
        for (int section = 1; section <= sections; ++section) {
            clickLine(form, form.Text1, 2 * (chapter - 1));
            clickLine(form, form.Text2, section - 1);
            const QStringList shown = form.Text2->Text().split(u'\n');
            QCOMPARE(shown.value(sections), kSeparator);
            checkBlocksFit(form.Text2, sections + 1, QStringLiteral("section 0%1%2").arg(chapter).arg(section));
        }
    }
}

// Every name in 「」 is a caption the program really shows: collected from the designed
// controls of every screen of the program and of the help viewer.
void TestHelpText::quotedNamesExist()
{
    tqtest::Sandbox sb;
    sb.copyAsset(QStringLiteral("ヘルプ2"));
    sb.copyAsset(QStringLiteral("data/英単語の基本.tqd"));
    sb.write(QStringLiteral("たろう.obe"), tqtest::sjis(QStringLiteral("[たろうのＴＱおぼえ道場の成績]\r\n")));
    tq::Settings& s = tq::settings();
    s.gradeFilePath = sb.path(QStringLiteral("たろう.obe"));
    s.dataFilePath = sb.path(QStringLiteral("英単語の基本.tqd"));
    // As the selection screen leaves it before the drill opens.
    QVERIFY(tq::currentDrill().prepare(s.dataFilePath).ok());

    QSet<QString> captions;
    const auto collect = [&captions](QWidget* window) {
        for (auto* l : window->findChildren<vb::Label*>())
            captions << l->Caption();
        for (auto* b : window->findChildren<QAbstractButton*>()) // buttons, check boxes, options
            captions << b->text();
        for (auto* c : window->findChildren<vb::ComboBox*>())
            for (int i = 0; i < c->ListCount(); ++i)
                captions << c->List(i);
    };
    std::array<vb::Form*, 7> screens{&tq::form1(), &tq::form10(), &tq::form2(), &tq::form3(),
                                     &tq::form4(), &tq::form5(),  &tq::form6()};
    for (vb::Form* f : screens) {
        f->load();
        QVERIFY2(f->window(), qPrintable(f->name()));
        captions << f->Caption();
        collect(f->window());
    }
    tqhelp::Form1 viewer;
    viewer.show();
    tqtest::settle();
    collect(viewer.window());
    for (const QString& other : kOtherNames)
        captions << other;

    static const QRegularExpression quoted(QStringLiteral("「([^」]*)」"));
    QStringList unknown;
    for (const QString& line : helpLines())
        for (const auto& m : quoted.globalMatch(line))
            if (!captions.contains(m.captured(1)))
                unknown << m.captured(1);
    unknown.removeDuplicates();
    QVERIFY2(unknown.isEmpty(), qPrintable(unknown.join(u' ')));
}

// Every "…キー" names a key in the table: the word before it, or two characters of it.
void TestHelpText::keyNamesExist()
{
    static const QRegularExpression key(
        QStringLiteral("([A-Za-z]+|[^\\sA-Za-z「」、。（）・]{1,2})\\s*キー(?!ボード)"));
    QStringList unknown;
    for (const QString& line : helpLines())
        for (const auto& m : key.globalMatch(line))
            if (!kKeyNames.contains(m.captured(1)))
                unknown << m.captured(0);
    QVERIFY2(unknown.isEmpty(), qPrintable(unknown.join(u' ')));
}

QTEST_MAIN(TestHelpText)
#include "tst_helptext.moc"
