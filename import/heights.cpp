#include "import/importcore.h"
#include "platform/ui/vbui.h"
#include <QFontMetricsF>
#include <QTextLayout>
#include <algorithm>

namespace tqimport {

namespace {

// The drill at its default size: the narrowest window (4070 twips), both fields in
// 11-point bold ＭＳ 明朝, the question field 528 and the answers 1164 twips narrower
// than the window, each with a two-pixel sunken border.
constexpr double kWindowWidth = 4070;
constexpr double kQuestionWidth = kWindowWidth - 528;
constexpr double kAnswerWidth = kWindowWidth - 1164;
constexpr double kFontPoints = 11;
constexpr int kBorderPixels = 2;
constexpr int kMeasured = 64; // longest candidates measured exactly

// Pixels the label needs to show the whole text, wrapped as the label wraps it.
double textHeight(const QString& text, const QFont& font, double widthTwips)
{
    QTextLayout layout(text, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    const double width = vb::px(widthTwips) - 2 * kBorderPixels;
    double height = 0;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        height += line.height();
    }
    layout.endLayout();
    return height;
}

// A quick width estimate to find the texts worth measuring: wide characters count double.
int roughWidth(const QString& text)
{
    int w = 0;
    for (QChar c : text)
        w += c.unicode() >= 0x1100 ? 2 : 1;
    return w;
}

int neededTwips(QList<const QString*> texts, const QFont& font, double widthTwips)
{
    const qsizetype n = std::min<qsizetype>(kMeasured, texts.size());
    std::partial_sort(texts.begin(), texts.begin() + n, texts.end(),
                      [](const QString* a, const QString* b) { return roughWidth(*a) > roughWidth(*b); });
    double most = 0;
    for (qsizetype i = 0; i < n; ++i)
        most = std::max(most, textHeight(*texts[i], font, widthTwips));
    // One pixel of air below the last line keeps descenders clear of the border.
    return int(std::ceil(vb::twips(std::ceil(most) + 2 * kBorderPixels + 1)));
}

} // namespace

Heights fittingHeights(const QList<Record>& records)
{
    const QFont font = vb::makeFont(QStringLiteral("ＭＳ 明朝"), kFontPoints, true);
    QList<const QString*> questions, answers;
    questions.reserve(records.size());
    answers.reserve(records.size());
    for (const Record& r : records) {
        if (!r.question.startsWith(u'%')) // a picture question shows no text
            questions << &r.question;
        answers << &r.answer;
    }
    Heights h;
    // Never below the designed heights; never beyond what the editor's scroll bars reach.
    h.question = std::clamp(neededTwips(questions, font, kQuestionWidth), 1116, 7000);
    h.answer = std::clamp(neededTwips(answers, font, kAnswerWidth), 372, 7000);
    return h;
}

} // namespace tqimport
