/*
 * Runs the help viewer's window: the left pane lists chapters, and the right pane shows the
 * introduction, a chapter's section list or a section's text. A click picks a line from the
 * pointer's height divided by lineHeight(). The chosen chapter and section go to the helpfile.cpp
 * readers, which fill listText and bodyText for the panes. A missing help file shows a message and
 * ends the viewer.
 */
#include "help/helpform.h"
#include "help/helpfile.h"
#include "platform/msgbox.h"
#include "platform/program.h"
#include <QTextLayout>
#include <cmath>

namespace tqhelp {
namespace {

// Form_Resize enlarges the window to at least these sizes, in twips.
constexpr double kMinWidth = 7000;
constexpr double kMinHeight = 4268;
const QString kSeparator = QStringLiteral("==================================");
const QString kCrLf = QStringLiteral("\r\n");

// The readers join lines with CR LF; the panes break lines at "\n" alone.
QString paneText(const QString& text)
{
    QString shown = text;
    shown.replace(kCrLf, QStringLiteral("\n"));
    return shown;
}

vb::MultiLineTextBox* makePane(QWidget* parent, const QString& name, double left, double top, double width,
                               double height, vb::MultiLineTextBox::ScrollBars bars, const QFont& font)
{
    auto* pane = new vb::MultiLineTextBox(parent, name, left, top, width, height, bars);
    pane->setFont(font);
    pane->setForeColor(0x00800000);
    pane->setReadOnlyText(true);
    // The panes are read-only and a click picks a line, so they show the arrow pointer instead of
    // a text cursor.
    pane->viewport()->setCursor(Qt::ArrowCursor);
    return pane;
}

} // namespace

Form1::Form1() : vb::Form(QStringLiteral("Form1")) {}

void Form1::createControls()
{
    designWindow(Border::Sizable, 7656, 3672, 0x00C0FFFF, QStringLiteral("ＴＱヘルプ"), true);
    QWidget* w = window();
    const QFont formFont = vb::makeFont(QStringLiteral("ＭＳ ゴシック"), 9);
    w->setFont(formFont);

    Image1 = new vb::Image(w, QStringLiteral("Image1"), 120, 0, 372, 372);
    Image1->setStretch(true);
    Image1->setBorder(true);
    Image1->setPicture(vb::programIconPixmap());

    Label1 = new vb::Label(w, QStringLiteral("Label1"), QStringLiteral("ＴＱなんでもおぼえ道場のご説明"), 660, 60, 3912,
                           252);
    Label1->setForeColor(0x00FF0000);
    Label1->setTransparent(true);
    Label1->setFont(vb::makeFont(QStringLiteral("ＭＳ ゴシック"), 10.8, true));

    struct Button {
        const char16_t* caption;
        double left, top;
    };
    const std::array<Button, 5> buttons{{{u"戻る", 660, 420},
                                         {u"▲前ページ", 1800, 780},
                                         {u"? ヘルプ", 5040, 60},
                                         {u"ヘルプ", 4860, 480},
                                         {u"■ 終了", 6360, 60}}};
    const QFont buttonFont = vb::makeFont(QStringLiteral("ＭＳ Ｐゴシック"), 9);
    for (int i = 0; i < 5; ++i) {
        auto* b
            = new vb::CommandButton(w, QStringLiteral("Command1(%1)").arg(i), QString::fromUtf16(buttons[i].caption),
                                    buttons[i].left, buttons[i].top, 1272, 252, 0x00FFFFC0);
        b->setFont(buttonFont);
        // Only 終了 (index 4) is shown, and Command1_Click acts only on that index; the other four
        // buttons are made but stay hidden.
        b->setVisible(i == 4);
        connect(b, &vb::CommandButton::clicked, this, [this, i] { Command1_Click(i); });
        Command1[i] = b;
    }

    Picture1 = new vb::PictureBox(w, QStringLiteral("Picture1"), 0, 360, 252, 252, 0x00C0C0FF);
    Line1 = new vb::LineShape(Picture1->inner(), QStringLiteral("Line1"), 0, 120, 180, 120, 0x00FF0000, 4);
    Line2 = new vb::LineShape(Picture1->inner(), QStringLiteral("Line2"), 120, 0, 180, 120, 0x00FF0000, 3);

    Text1 = makePane(w, QStringLiteral("Text1"), 240, 360, 2964, 3264, vb::MultiLineTextBox::Horizontal, formFont);
    Text2 = makePane(w, QStringLiteral("Text2"), 3240, 360, 4392, 3252, vb::MultiLineTextBox::Vertical, formFont);
    connect(Text1, &vb::MultiLineTextBox::mouseMove, this, &Form1::Text1_MouseMove);
    connect(Text1, &vb::MultiLineTextBox::click, this, &Form1::Text1_Click);
    connect(Text2, &vb::MultiLineTextBox::mouseMove, this, &Form1::Text2_MouseMove);
    connect(Text2, &vb::MultiLineTextBox::click, this, &Form1::Text2_Click);
}

double Form1::lineHeight() const
{
    // One line laid out as the panes lay out theirs (leading included, rounded up to
    // whole pixels), so that the arithmetic matches what is drawn.
    QTextLayout layout(QStringLiteral("あ"), Text2->font());
    layout.beginLayout();
    QTextLine line = layout.createLine();
    line.setLeadingIncluded(true);
    layout.endLayout();
    // Given in twips, like the y the MouseMove handlers divide by it.
    return vb::twips(line.height());
}

void Form1::Form_Load()
{
    chapter = 1;
    loadindex();
}

void Form1::Form_Resize()
{
    if (isMinimized())
        return;
    if (Height() < kMinHeight)
        setHeight(kMinHeight);
    if (Width() < kMinWidth)
        setWidth(kMinWidth);
    // Text2 takes whatever width Text1 and the 420-twip margin leave.
    Text2->setWidth(Width() - Text1->Width() - 420);
    Text1->setHeight(ScaleHeight() - 400);
    Text2->setHeight(ScaleHeight() - 400);
    // Keeps 終了 1372 twips from the right edge as the window changes width.
    Command1[4]->setLeft(ScaleWidth() - 1372);
}

void Form1::Form_Unload(bool&)
{
    // The only window: closing it ends the viewer.
    platform::endProgram();
}

void Form1::Text1_MouseMove(double, double y)
{
    hoverChapter = static_cast<qint16>(std::floor((std::floor(y / lineHeight()) + 2) / 2));
}

void Form1::Text1_Click()
{
    chapter = hoverChapter;
    // Moves the marker box down two lines for each chapter, in step with the index layout.
    Picture1->setTop(2 * chapter * lineHeight());
    // section is 0 here, and no section marker ends in 0, so only the section list is built and
    // bodyText stays empty.
    if (!loadchapter())
        return;
    Text2->setTextValue(paneText(listText));
    Command1[4]->SetFocus();
}

void Form1::Text2_MouseMove(double, double y) { hoverLine = static_cast<qint16>(std::floor(y / lineHeight()) + 1); }

void Form1::Text2_Click()
{
    // The introduction chapter shows all of its text in the list at once, so it has no sections to
    // pick.
    if (chapter == 1)
        return;
    section = hoverLine;
    if (!loadchapter())
        return;
    Text2->setTextValue(paneText(listText + kCrLf + kSeparator + kCrLf + bodyText));
    // Goes back to 0 so that the next chapter click in Text1_Click builds only that chapter's
    // list.
    section = 0;
    Command1[4]->SetFocus();
}

void Form1::Command1_Click(int index)
{
    if (index == 4)
        platform::endProgram();
}

bool Form1::loadindex()
{
    // The reader replaces bodyText only when the file has an introduction, so Text2 can keep what
    // it held before.
    if (!tqhelp::loadindex(helpFilePath(), listText, bodyText)) {
        helpFileMissing();
        return false;
    }
    Text1->setTextValue(paneText(listText));
    Text2->setTextValue(paneText(bodyText));
    return true;
}

bool Form1::loadchapter()
{
    if (!tqhelp::loadchapter(helpFilePath(), chapter, section, listText, bodyText)) {
        helpFileMissing();
        return false;
    }
    return true;
}

void Form1::helpFileMissing()
{
    platform::msgbox(QStringLiteral("必要なヘルプファイルが見当たりません"), platform::vbOKOnly,
                     QStringLiteral("ＴＱヘルプ"));
    platform::endProgram();
}

} // namespace tqhelp
