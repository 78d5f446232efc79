#pragma once
#include "tests/support/sandbox.h"
#include <QStringList>

// Small files of the program's own formats, written as the tests expect them (not through
// the program's own writers, so that a changed format shows).
namespace tqtest {

inline const QString kDataHeader = QStringLiteral("[これは【ＴＱおぼえ道場】のデータ―ファイルです。]");
inline const QString kGradeHeader = QStringLiteral("[これは【ＴＱおぼえ道場】の成績ファイルです。]");

// Lines in CP932, each ending in CR LF.
inline QByteArray crlf(const QStringList& lines)
{
    QByteArray out;
    for (const QString& l : lines)
        out += sjis(l) + "\r\n";
    return out;
}

// Records "問1*答1" … "問n*答n".
inline QStringList numberedQuestions(int n)
{
    QStringList q;
    for (int i = 1; i <= n; ++i)
        q << QStringLiteral("問%1*答%1").arg(i);
    return q;
}

// A question data file with `records` records "q1*a1" ...
inline QByteArray dataFile(const QString& description, int records)
{
    QString text = kDataHeader + QStringLiteral("\r\n[") + description + QStringLiteral("]\r\n[ 1116* 372] 0\r\n");
    for (int i = 1; i <= records; ++i)
        text += QStringLiteral("q%1*a%1\r\n").arg(i);
    return sjis(text);
}

inline QByteArray gradeFile(const QString& user)
{
    return sjis(u'[' + user + QStringLiteral("のＴＱおぼえ道場の成績]\r\n") + kGradeHeader + QStringLiteral("\r\n"));
}

// A settings file holding only the given key lines ("b101=True", ...).
inline QByteArray settingsLines(const QStringList& lines)
{
    QByteArray out = sjis(QStringLiteral("[ＴＱおぼえ道場の設定記録ファイル]\r\n"));
    for (const QString& l : lines)
        out += sjis(l) + "\r\n";
    return out;
}

} // namespace tqtest
