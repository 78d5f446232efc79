#include "help/helpfile.h"
#include "platform/program.h"
#include "platform/textfile.h"
#include <QFileInfo>
#include <QStringList>

namespace tqhelp {
namespace {

const QString kEndLine = QStringLiteral("]");

void append(QString& text, const QString& line) { text += QStringLiteral("\r\n") + line; }

// Read by the same rule as every file of the main program: CP932, or UTF-8 when the
// file is valid UTF-8. Bytes valid in neither are shown as replacement characters
// rather than refusing the whole help text. A file that exists but cannot be read is
// of no more use than a missing one.
bool readHelpLines(const QString& path, QStringList& lines)
{
    if (!Ffee(path))
        return false;
    return platform::readLines(path, lines) == platform::FileStatus::Ok;
}

} // namespace

QString helpFilePath()
{
    return platform::programPath(QStringLiteral("ヘルプ2")) + platform::separator() + QStringLiteral("Tqoboe.tqh");
}

bool Ffee(const QString& path)
{
    if (path.isEmpty())
        return false;
    const QFileInfo info(path);
    return info.exists() && info.isFile() && !info.isHidden();
}

bool loadindex(const QString& path, QString& listText, QString& bodyText)
{
    listText.clear();
    QStringList lines;
    if (!readHelpLines(path, lines))
        return false;
    bool inText = false;
    for (const QString& line : lines) {
        if (inText && line != kEndLine) {
            append(bodyText, line);
        } else if (inText) {
            inText = false;
        } else if (line.startsWith(u'[')) {
            continue;
        } else if (line.left(3) == QLatin1String("01:")) {
            listText += line.mid(3);
        } else if (line.size() >= 3 && line[0] == u'0' && line[1] >= u'2' && line[1] <= u'8' && line[2] == u':') {
            listText += QStringLiteral("\r\n\r\n") + line.mid(3);
        } else if (line.left(4) == QLatin1String("011:")) {
            inText = true;
            bodyText = line.mid(4);
        }
    }
    return true;
}

bool loadchapter(const QString& path, qint16 chapter, qint16 section, QString& listText, QString& bodyText)
{
    // "0" + chapter + section + ":"; a longer marker never equals a line's first four characters.
    const QString selection = QStringLiteral("0%1%2:").arg(chapter).arg(section);
    listText.clear();
    bodyText.clear();
    QStringList lines;
    if (!readHelpLines(path, lines))
        return false;
    const auto marker = [chapter](int s) { return QStringLiteral("0%1%2:").arg(chapter).arg(s); };
    bool inText = false;
    for (const QString& line : lines) {
        if (inText && line != kEndLine) {
            append(chapter == 1 ? listText : bodyText, line);
            continue;
        }
        if (inText) {
            inText = false;
            continue;
        }
        const QString head = line.left(4);
        const QString rest = line.mid(4);
        if (chapter == 1) {
            if (head == QLatin1String("011:")) {
                inText = true;
                listText = rest;
            } else if (head == QLatin1String("012:") || head == QLatin1String("013:") || head == QLatin1String("014:")
                       || head == QLatin1String("015:")) {
                inText = head == selection;
                append(listText, rest);
            }
        } else if (chapter >= 2 && chapter <= 6) {
            if (head == marker(1)) {
                inText = head == selection;
                listText = rest;
            } else {
                for (int s = 2; s <= 6; ++s) {
                    if (head == marker(s)) {
                        inText = head == selection;
                        append(listText, rest);
                        break;
                    }
                }
            }
        }
    }
    return true;
}

} // namespace tqhelp
