#include "screens/import/fieldmeasure.h"
#include "core/drillgeometry.h"
#include "platform/ui/vbui.h"
#include <QTextLayout>
#include <cmath>

namespace tq {

static_assert(tqimport::kTwipsPerPixel == vb::kTwipsPerPixel);

tqimport::MeasureText fieldMeasurer()
{
    return [](const QString& text, double widthTwips) {
        // The font is made where it is used: the dialog measures in a worker thread.
        const QFont font
            = vb::makeFont(QString::fromUtf16(drillgeometry::kFieldFontName), drillgeometry::kDefaultFontPoints, true);
        QTextLayout layout(text, font);
        QTextOption option;
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere); // as the label wraps
        layout.setTextOption(option);
        const int width = vb::px(widthTwips);
        double height = 0;
        layout.beginLayout();
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            line.setLineWidth(width);
            height += line.height();
        }
        layout.endLayout();
        // A label is drawn in whole pixels.
        return vb::twips(std::ceil(height));
    };
}

} // namespace tq
