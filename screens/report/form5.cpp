/*
 * Shows the current drill's grade report for the current user. createControls lays out an
 * achievement bar inside Picture1, five wrong-answer segments inside Picture2, a numbered question
 * chart in Picture3, and a colour legend. Form_Load first fills the six counter fields from the
 * drill's report record, then layProfile sizes the segments from those counters, and the bar is
 * scaled by achieved over total questions. Form_Activate redraws the chart on every activation.
 * The OK button zeroes the counters and unloads the form, and form5() hands out the single
 * instance.
 */
#include "screens/report/form5.h"
#include "core/drillsession.h"
#include "core/names.h"
#include "core/settings.h"
#include "screens/drill/form2.h"
#include "screens/forms.h"
#include "screens/screenparts.h"

namespace tq {

namespace {

// Used both for the legend box Shape12 and for the fill behind achieved question numbers, so the
// two always match.
constexpr quint32 kAchievedBox = 0x00FFFF80;

// A triple equal to "000" is printed in black rather than in a wrong-answer colour.
bool untouched(const QString& t) { return t == QStringLiteral("000"); }

} // namespace

Form5::Form5() : vb::Form(QStringLiteral("Form5")) {}

// Any character outside '0'..'3' falls to purple; Shape11 and Shape6 pass '9' only to reach that
// default.
quint32 Form5::wrongColour(QChar wrong)
{
    switch (wrong.unicode()) {
    case u'0':
        return 0x00FF0000; // blue
    case u'1':
        return 0x0000FF00; // green
    case u'2':
        return 0x000080FF; // orange
    case u'3':
        return 0x000000FF; // red
    default:
        return 0x00C000C0; // purple
    }
}

void Form5::createControls()
{
    designWindow(Border::FixedDialog, 5136, 5028, 0x00C0C0C0, QStringLiteral("成績表"));
    QWidget* w = window();
    const quint32 fore = 0x00800000;
    const QFont bold9 = parts::mincho(9);
    const QFont legend = parts::mincho(7.8);

    Label1 = parts::label(w, QStringLiteral("Label1"), QStringLiteral("の成績表"), 240, 120, 4632, 252, bold9, fore);
    Label2 = parts::label(w, QStringLiteral("Label2"), QStringLiteral("達成率（３回続けて正解したもの）"), 240, 480,
                          3852, 252, bold9, fore);
    Picture1 = new vb::PictureBox(w, QStringLiteral("Picture1"), 240, 720, 4692, 252, 0x0064EFFB);
    // Starts 12 wide at the left edge; Form_Load sets its real width.
    Shape4 = parts::filledShape(Picture1->inner(), QStringLiteral("Shape4"), 0, 0, 12, 252, 0x00FF0000);
    Label3 = parts::label(w, QStringLiteral("Label3"), QStringLiteral("達成した問題の誤解答数"), 240, 1080, 2412, 252,
                          bold9, fore);
    Picture2 = new vb::PictureBox(w, QStringLiteral("Picture2"), 240, 1320, 4692, 372, 0x0064EFFB);
    QWidget* profile = Picture2->inner();
    // Only Shape7's left edge survives, because layProfile re-places all five segments end to end
    // starting from it.
    Shape7 = parts::filledShape(profile, QStringLiteral("Shape7"), 0, -120, 132, 492, wrongColour(u'0'));
    Shape8 = parts::filledShape(profile, QStringLiteral("Shape8"), 360, -120, 132, 492, wrongColour(u'1'));
    Shape9 = parts::filledShape(profile, QStringLiteral("Shape9"), 720, -120, 132, 492, wrongColour(u'2'));
    Shape10 = parts::filledShape(profile, QStringLiteral("Shape10"), 1200, -120, 132, 492, wrongColour(u'3'));
    Shape11 = parts::filledShape(profile, QStringLiteral("Shape11"), 1560, -120, 132, 492, wrongColour(u'9'));
    Label10 = parts::label(w, QStringLiteral("Label10"), QStringLiteral("詳細"), 240, 1800, 2412, 252, bold9, fore);
    Picture3 = new vb::PictureBox(w, QStringLiteral("Picture3"), 240, 2040, 2892, 2772, 0x00E0E0E0);
    Picture3->setDrawFont(bold9);

    Shape1 = parts::filledShape(w, QStringLiteral("Shape1"), 3360, 2040, 372, 132, wrongColour(u'0'));
    Label4 = parts::label(w, QStringLiteral("Label4"), QStringLiteral("優秀"), 3840, 2040, 372, 252, legend, fore);
    Shape2 = parts::filledShape(w, QStringLiteral("Shape2"), 3360, 2280, 372, 132, wrongColour(u'1'));
    Label5
        = parts::label(w, QStringLiteral("Label5"), QStringLiteral("１回誤解答"), 3840, 2280, 972, 252, legend, fore);
    Shape3 = parts::filledShape(w, QStringLiteral("Shape3"), 3360, 2520, 372, 132, wrongColour(u'2'));
    Label6
        = parts::label(w, QStringLiteral("Label6"), QStringLiteral("２回誤解答"), 3840, 2520, 1092, 252, legend, fore);
    Shape5 = parts::filledShape(w, QStringLiteral("Shape5"), 3360, 2760, 372, 132, wrongColour(u'3'));
    Label7
        = parts::label(w, QStringLiteral("Label7"), QStringLiteral("３回誤解答"), 3840, 2760, 1092, 252, legend, fore);
    Shape6 = parts::filledShape(w, QStringLiteral("Shape6"), 3360, 3000, 372, 132, wrongColour(u'9'));
    Label8 = parts::label(w, QStringLiteral("Label8"), QStringLiteral("３回以上誤解答"), 3840, 3000, 1572, 252, legend,
                          fore);
    Shape12 = parts::filledShape(w, QStringLiteral("Shape12"), 3360, 3240, 252, 252, kAchievedBox);
    Label9 = parts::label(w, QStringLiteral("Label9"), QStringLiteral("達成した問題"), 3840, 3276, 1248, 252, legend,
                          fore);

    Command4 = parts::button(w, QStringLiteral("Command4"), QStringLiteral("補習する"), 3720, 3600, 1212, 372,
                             0x002BF99C, QStringLiteral("３回以上間違えたところをもう一度します・・・"));
    // Created hidden and given no click handler here.
    Command4->setVisible(false);
    Command3 = parts::button(w, QStringLiteral("Command3"), QStringLiteral("ＯＫ"), 4320, 4440, 612, 372, 0x0093D228,
                             QStringLiteral("おぼえ道場に戻ります・・・"));
    connect(Command3, &vb::CommandButton::clicked, this, &Form5::Command3_Click);
}

void Form5::clearCounters()
{
    reportAchieved = excellentCount = wrongOnceCount = wrongTwiceCount = wrongThreeCount = wrongMoreCount = 0;
}

void Form5::Form_Load()
{
    const Settings& s = settings();
    const DrillSession& drill = currentDrill();
    move(s.windowLeft, s.windowTop);
    // The counters must be filled before layProfile, which divides by reportAchieved.
    clearCounters();
    countProgress();
    layProfile();
    // A data file without questions has nothing achieved: an empty bar, no division by zero.
    const int n = drill.questionCount();
    // Example: Picture1 is 4692 wide, 20 questions, 5 achieved → 4692 / 20 × 5 = 1173.
    Shape4->setWidth(n > 0 ? float(Picture1->Width()) / float(n) * float(drill.achievedCount()) : 0.0f);
    Label1->setCaption(QStringLiteral("問題名＝") + form2().Caption());
    setCaption(userName(s.gradeFilePath) + QStringLiteral("さんの成績表"));
}

void Form5::countProgress()
{
    const progress::Counts c = progress::count(currentDrill().reportRecord());
    reportAchieved = c.achieved;
    excellentCount = c.excellent;
    wrongOnceCount = c.wrongOnce;
    wrongTwiceCount = c.wrongTwice;
    wrongThreeCount = c.wrongThree;
    wrongMoreCount = c.wrongMore;
}

void Form5::layProfile()
{
    // This overwrites the field itself, which stays 1 until clearCounters runs.
    if (reportAchieved == 0)
        reportAchieved = 1; // the divisor; every category is 0 then
    const float divisor = float(reportAchieved);
    const std::array<std::pair<vb::Shape*, int>, 5> segments{{{Shape7, excellentCount},
                                                              {Shape8, wrongOnceCount},
                                                              {Shape9, wrongTwiceCount},
                                                              {Shape10, wrongThreeCount},
                                                              {Shape11, wrongMoreCount}}};
    float left = float(Shape7->Left());
    for (auto [shape, count] : segments) {
        // Example: width 4692, achieved 10, counts 6, 3, 1, 0, 0 → widths 2815.2, 1407.6, 469.2,
        // 0, 0. When the five counts add up to reportAchieved, the segments fill the box exactly.
        const float width = float(Picture2->Width()) / divisor * float(count);
        shape->setLeft(left);
        shape->setWidth(width);
        left += width;
    }
}

// Cls in drawChart wipes the previous drawing, so each activation repaints from scratch.
void Form5::Form_Activate() { drawChart(); }

void Form5::drawChart()
{
    const DrillSession& drill = currentDrill();
    Picture3->Cls();
    int column = 0, row = 0;
    for (int q = 1; q <= drill.questionCount(); ++q) {
        // Ten numbers per row, each 250 apart. Example: q = 23 reaches column 2 of row 2 and is
        // drawn at (500, 500).
        if (column == 10) {
            column = 0;
            ++row;
        }
        const double x = 250.0 * column, y = 250.0 * row;
        const QString t = progress::triple(drill.reportRecord(), q);
        // The first two characters of the question's triple decide the achieved box, and the third
        // picks the number's colour.
        if (progress::isAchievedPair(QStringView(t).left(2)))
            Picture3->fillRect(x + 110, y, 210, 170, kAchievedBox);
        Picture3->CurrentX = x;
        Picture3->CurrentY = y;
        Picture3->setForeColor(untouched(t) ? 0x00000000 : wrongColour(t[2]));
        // The number is printed at CurrentX/CurrentY with a leading space, which sits inside the
        // box drawn 110 to the right of x.
        Picture3->print(u' ' + QString::number(q));
        ++column;
    }
}

void Form5::Command3_Click()
{
    // Zeroes the counters so the next opening starts counting afresh.
    clearCounters();
    unload();
}

Form5& form5()
{
    // The instance is created on the first call, and every later call returns that same object.
    static Form5* f = new Form5;
    return *f;
}

} // namespace tq
