/*
 * Formats whole numbers with a space where a plus sign would go, and reads numbers back from text.
 * leadingNumber walks the characters by hand and skips blanks even between digits. wholeNumber
 * trims the text and tries Qt's integer parse before a double parse. The path helpers cut at
 * whichever separator comes last, so nameBeforeFirstDot looks only at the last component.
 */
#include "platform/vbtext.h"
#include <cmath>
#include <limits>

namespace platform {

// Zero counts as non-negative: 0 gives " 0" and -3 gives "-3".
QString signSpaced(qint64 n) { return n < 0 ? QString::number(n) : QLatin1Char(' ') + QString::number(n); }

QString printFormat(qint64 n) { return signSpaced(n) + QLatin1Char(' '); }

namespace {
bool isBlank(QChar c) { return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r'; }
// Out-of-range doubles are clamped before the cast, because casting one to int is undefined; NaN
// gives 0.
int clampRound(double v)
{
    if (std::isnan(v))
        return 0;
    if (v >= std::numeric_limits<int>::max())
        return std::numeric_limits<int>::max();
    if (v <= std::numeric_limits<int>::min())
        return std::numeric_limits<int>::min();
    return static_cast<int>(std::nearbyint(v)); // default rounding mode: half to even
}
} // namespace

int leadingNumber(QStringView text)
{
    qsizetype i = 0;
    const qsizetype n = text.size();
    // Blanks are skipped before the sign and again before every digit, so "- 1 2" reads as -12.
    auto skip = [&] {
        while (i < n && isBlank(text[i]))
            ++i;
    };
    skip();
    double sign = 1;
    if (i < n && (text[i] == u'-' || text[i] == u'+')) {
        if (text[i] == u'-')
            sign = -1;
        ++i;
    }
    double value = 0;
    bool any = false;
    for (;; ++i) {
        skip();
        // isDigit also accepts digits of other scripts; the check above 127 keeps only ASCII, so a
        // full-width "１" ends the number.
        if (i >= n || !text[i].isDigit() || text[i].unicode() > 127)
            break;
        value = value * 10 + (text[i].unicode() - '0');
        any = true;
    }
    // The fraction takes no blanks and no second point: "2.5.1" gives 2.5, which rounds to 2.
    if (i < n && text[i] == u'.') {
        double scale = 0.1;
        for (++i; i < n && text[i].unicode() >= '0' && text[i].unicode() <= '9'; ++i) {
            value += (text[i].unicode() - '0') * scale;
            scale /= 10;
            any = true;
        }
    }
    // With no digit at all the sign is ignored: "-" and "abc" both give 0.
    return any ? clampRound(sign * value) : 0;
}

std::optional<qint64> wholeNumber(QStringView text)
{
    const QString t = text.trimmed().toString();
    if (t.isEmpty())
        return std::nullopt;
    bool ok = false;
    const qint64 v = t.toLongLong(&ok);
    if (ok)
        return v;
    // Texts that toLongLong rejects, such as "2.5", go through a double and round half to even;
    // the 9e18 bound keeps the cast within qint64.
    const double d = t.toDouble(&ok);
    if (!ok || !std::isfinite(d) || std::fabs(d) > 9.0e18)
        return std::nullopt;
    return static_cast<qint64>(std::nearbyint(d));
}

QString lastComponent(const QString& path)
{
    // With neither separator present lastIndexOf gives -1, so mid(0) returns the whole path.
    const qsizetype cut = std::max(path.lastIndexOf(u'/'), path.lastIndexOf(u'\\'));
    return path.mid(cut + 1);
}

QString nameBeforeFirstDot(const QString& fileName)
{
    const QString name = lastComponent(fileName);
    const qsizetype dot = name.indexOf(u'.');
    return dot < 0 ? name : name.left(dot);
}

} // namespace platform
