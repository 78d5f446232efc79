#include "import/importcore.h"
#include <QRegularExpression>
#include <QTextDocumentFragment>
#include <map>

namespace tqimport {

QString stripHtml(const QString& html)
{
    // Script content is raw text to a browser and no text for the reader; a "<" that
    // opens no tag is text. Qt's reader is stricter on both, so they are settled first.
    static const QRegularExpression script(QStringLiteral("<script\\b.*?</script\\s*>"),
                                           QRegularExpression::CaseInsensitiveOption
                                               | QRegularExpression::DotMatchesEverythingOption);
    static const QRegularExpression loneLess(QStringLiteral("<(?![A-Za-z/!?])"));
    QString text;
    if (!html.contains(u'<') && !html.contains(u'&')) {
        text = html;
    } else {
        QString prepared = html;
        prepared.remove(script).replace(loneLess, QStringLiteral("&lt;"));
        text = QTextDocumentFragment::fromHtml(prepared).toPlainText();
    }
    // A picture leaves its object mark; a no-break space is a blank on the drill screen.
    text.remove(QChar(QChar::ObjectReplacementCharacter));
    text.replace(QChar(QChar::Nbsp), u' ');
    // Line breaks become blanks: a record is one line of the data file.
    return text.simplified();
}

bool looksLikeHtml(const QString& field)
{
    static const QRegularExpression tag(
        QStringLiteral("<(br|div|p|span|b|i|u|img|font|ruby|sub|sup|li|ul|ol|table|a)(\\s[^>]*)?/?>"),
        QRegularExpression::CaseInsensitiveOption);
    return field.contains(u'<') && tag.match(field).hasMatch();
}

FieldText ankiFieldText(const QString& field, bool html, bool furigana, bool furiganaBase)
{
    static const QRegularExpression sound(QStringLiteral("\\[sound:[^\\]]*\\]"));
    // The reading follows the base text in brackets; a blank before the base only
    // separates it from the text before, as the flashcard program writes it.
    static const QRegularExpression ruby(QStringLiteral(" ?([^ >\\[\\]]+?)\\[([^\\]\\[]+)\\]"));
    FieldText out;
    QString text = field;
    if (text.contains(u"[sound:")) {
        const qsizetype before = text.size();
        text.remove(sound);
        out.soundDropped = text.size() != before;
    }
    text = html ? stripHtml(text) : flattenLine(text);
    if (furigana && text.contains(u'[')) {
        QString done;
        qsizetype last = 0;
        for (auto it = ruby.globalMatch(text); it.hasNext();) {
            const auto m = it.next();
            done += QStringView(text).mid(last, m.capturedStart() - last);
            done += m.captured(1);
            if (!furiganaBase)
                done += u'（' + m.captured(2) + u'）';
            last = m.capturedEnd();
        }
        done += QStringView(text).mid(last);
        text = done;
    }
    out.text = text;
    return out;
}

QList<Cloze> clozeCards(const QString& text)
{
    static const QRegularExpression cloze(QStringLiteral("\\{\\{c(\\d+)::(.*?)(?:::(.*?))?\\}\\}"),
                                          QRegularExpression::DotMatchesEverythingOption);
    struct Gap {
        qsizetype start, end;
        int number;
        QString hidden, hint;
    };
    QList<Gap> gaps;
    for (auto it = cloze.globalMatch(text); it.hasNext();) {
        const auto m = it.next();
        gaps.append({m.capturedStart(), m.capturedEnd(), m.captured(1).toInt(), m.captured(2), m.captured(3)});
    }
    std::map<int, bool> numbers;
    for (const Gap& g : gaps)
        numbers[g.number] = true;
    QList<Cloze> cards;
    for (const auto& [number, unused] : numbers) {
        Cloze c;
        QStringList answers;
        qsizetype last = 0;
        for (const Gap& g : gaps) {
            c.question += QStringView(text).mid(last, g.start - last);
            if (g.number == number) {
                c.question += g.hint.isEmpty() ? QStringLiteral("［…］") : QStringLiteral("［…（%1）］").arg(g.hint);
                answers << g.hidden;
            } else {
                c.question += g.hidden;
            }
            last = g.end;
        }
        c.question += QStringView(text).mid(last);
        c.answer = answers.join(u'、');
        cards.append(c);
    }
    return cards;
}

QStringList imageSources(const QString& html)
{
    static const QRegularExpression img(
        QStringLiteral("<img\\s[^>]*?src\\s*=\\s*(?:\"([^\"]*)\"|'([^']*)'|([^\\s>]+))"),
        QRegularExpression::CaseInsensitiveOption);
    QStringList names;
    if (!html.contains(u'<'))
        return names;
    for (auto it = img.globalMatch(html); it.hasNext();) {
        const auto m = it.next();
        QString name = m.captured(1) + m.captured(2) + m.captured(3);
        // Entities in the attribute (&amp;) are the HTML reader's business.
        if (name.contains(u'&'))
            name = QTextDocumentFragment::fromHtml(name).toPlainText();
        names << name;
    }
    return names;
}

} // namespace tqimport
