#include "core/drillgeometry.h"
#include "import/importcore.h"
#include <algorithm>
#include <cmath>

namespace tqimport {

namespace {

namespace df = tq::datafile;
namespace geometry = tq::drillgeometry;

// The drill at its default size: the narrowest window, the texts inside the fields'
// borders.
constexpr double kBorderTwips = geometry::kFieldBorderPixels * kTwipsPerPixel;
constexpr double kQuestionTextWidth = geometry::kMinWidth - geometry::kQuestionInset - 2 * kBorderTwips;
constexpr double kAnswerTextWidth = geometry::kMinWidth - geometry::kAnswerInset - 2 * kBorderTwips;
constexpr int kMeasured = 64; // longest candidates measured exactly

// A quick width estimate to find the texts worth measuring: wide characters count double.
int roughWidth(const QString& text)
{
    int w = 0;
    for (QChar c : text)
        w += c.unicode() >= 0x1100 ? 2 : 1;
    return w;
}

int neededTwips(QList<const QString*> texts, const MeasureText& measure, double widthTwips)
{
    const qsizetype n = std::min<qsizetype>(kMeasured, texts.size());
    std::partial_sort(texts.begin(), texts.begin() + n, texts.end(),
                      [](const QString* a, const QString* b) { return roughWidth(*a) > roughWidth(*b); });
    double most = 0;
    for (qsizetype i = 0; i < n; ++i)
        most = std::max(most, measure(*texts[i], widthTwips));
    // The borders, and one pixel of air below the last line keeps descenders clear of the border.
    return int(std::ceil(most + 2 * kBorderTwips + kTwipsPerPixel));
}

} // namespace

Heights fittingHeights(const QList<Record>& records, const MeasureText& measure)
{
    Heights h = df::withDefaults({});
    if (!measure)
        return h;
    QList<const QString*> questions, answers;
    questions.reserve(records.size());
    answers.reserve(records.size());
    for (const Record& r : records) {
        if (!r.question.startsWith(u'%')) // a picture question shows no text
            questions << &r.question;
        answers << &r.answer;
    }
    // Never below the designed heights; never beyond what the editor's scroll bars reach.
    h.question
        = std::clamp(neededTwips(questions, measure, kQuestionTextWidth), df::kDefaultQuestionHeight, df::kHeightMax);
    h.answer = std::clamp(neededTwips(answers, measure, kAnswerTextWidth), df::kDefaultAnswerHeight, df::kHeightMax);
    return h;
}

} // namespace tqimport
