#pragma once
#include "tests/support/sandbox.h"
#include <QStringList>

// Small files of the program's own formats for the start-up and report tests.
namespace tqtest {

// A question data file with `records` records "q1*a1" ...
inline QByteArray dataFile(const QString& description, int records)
{
    QString text = QStringLiteral("[これは【ＴＱおぼえ道場】のデータ―ファイルです。]\r\n[") + description
                 + QStringLiteral("]\r\n[ 1116* 372] 0\r\n");
    for (int i = 1; i <= records; ++i)
        text += QStringLiteral("q%1*a%1\r\n").arg(i);
    return sjis(text);
}

inline QByteArray gradeFile(const QString& user)
{
    return sjis(u'[' + user + QStringLiteral("のＴＱおぼえ道場の成績]\r\n")
                + QStringLiteral("[これは【ＴＱおぼえ道場】の成績ファイルです。]\r\n"));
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
