#include "core/settings.h"
#include "core/drillgeometry.h"
#include "platform/filesys.h"
#include "platform/program.h"
#include "platform/programfolder.h"
#include "platform/textfile.h"
#include "platform/vbtext.h"
#include <algorithm>
#include <limits>
#include <optional>

namespace tq {
namespace {

const QString kCrLf = QStringLiteral("\r\n");

QString boolText(bool b) { return b ? QStringLiteral("True") : QStringLiteral("False"); }

std::optional<bool> toBool(QStringView value)
{
    const QStringView t = value.trimmed();
    if (t.compare(u"True", Qt::CaseInsensitive) == 0)
        return true;
    if (t.compare(u"False", Qt::CaseInsensitive) == 0)
        return false;
    if (const auto n = platform::wholeNumber(t))
        return *n != 0;
    return std::nullopt;
}

// A stored data or grade path: one in another program folder means the file of that name
// here (a copied folder works on its own files), and a name written in another case on
// Windows finds the file as this folder spells it.
QString storedPath(const QString& value)
{
    return platform::findInProgramFolder(platform::followProgramFolder(value, kSettingsFileName));
}

// Counts and positions are wider than the old 16-bit fields, so any int32 is accepted.
std::optional<int> toInt(QStringView value)
{
    const auto n = platform::wholeNumber(value);
    if (!n || *n < std::numeric_limits<qint32>::min() || *n > std::numeric_limits<qint32>::max())
        return std::nullopt;
    return static_cast<int>(*n);
}

Settings g_settings;

// The grade file the settings file names. One outside the program folder (a backup opened
// from a file manager) is the current one for its run only: the file goes on naming the
// one it named, so a later plain start is the folder's own user's again, and nothing has
// to be put back when the run ends (which a crash would skip).
QString g_storedGradeFilePath;

// Set when the settings file exists but could not be read: the user's settings are in it,
// and defaults written over them would lose them without a word.
Problem g_keptSettingsFile;

QString gradeFileToStore(const QString& current)
{
    return platform::outsideProgramFolder(current) ? g_storedGradeFilePath : current;
}

// One outside is never taken from the file (an older version stored it), and a run that
// uses one keeps it when the file is read again.
void takeStoredGradeFile(Settings& s, const QString& stored)
{
    g_storedGradeFilePath = platform::outsideProgramFolder(stored) ? QString() : stored;
    if (!platform::outsideProgramFolder(s.gradeFilePath))
        s.gradeFilePath = g_storedGradeFilePath;
}

} // namespace

Settings& settings() { return g_settings; }
void resetSettings()
{
    g_settings = Settings{};
    g_storedGradeFilePath.clear();
    g_keptSettingsFile = {};
}

QString settingsFilePath() { return platform::programPath(kSettingsFileName); }

Problem settingsFileKept() { return g_keptSettingsFile; }

Problem saveSettings()
{
    if (!g_keptSettingsFile.ok())
        return g_keptSettingsFile;
    const Settings& s = g_settings;
    const QString gradeFile = gradeFileToStore(s.gradeFilePath);
    const QString lines[] = {
        QStringLiteral("[ＴＱおぼえ道場の設定記録ファイル]"),
        QStringLiteral("[起動設定]"),
        QStringLiteral("b101=") + boolText(s.resumeAtStartup),
        QStringLiteral("[効果音設定]"),
        QStringLiteral("b102=") + boolText(s.soundOn),
        QStringLiteral("[１授業の問題数]"),
        QStringLiteral("i104=") + platform::printFormat(s.questionsPerLesson),
        QStringLiteral("[色調設定]"),
        QStringLiteral("i105=") + platform::printFormat(s.colourScheme),
        QStringLiteral("[問題欄の文字の大きさ]"),
        QStringLiteral("i108=") + platform::printFormat(s.questionFontSize),
        QStringLiteral("[問題欄の文字の色]"),
        QStringLiteral("L109=") + platform::printFormat(s.questionFontColour),
        QStringLiteral("[答え欄の文字の大きさ]"),
        QStringLiteral("i118=") + platform::printFormat(s.answerFontSize),
        QStringLiteral("[答え欄の文字の色]"),
        QStringLiteral("L119=") + platform::printFormat(s.answerFontColour),
        QStringLiteral("[出題方式]"),
        QStringLiteral("i120=") + platform::printFormat(s.questionMode),
        QStringLiteral("[先回終了時のデータ―名]"),
        QStringLiteral("s203=") + s.dataFilePath,
        QStringLiteral("[先回終了時の成績ファイル名]"),
        QStringLiteral("s204=") + gradeFile,
        QStringLiteral("[起動回数]"),
        QStringLiteral("i304=") + platform::printFormat(s.launchCount),
        QStringLiteral("[画面の位置Ｙ]"),
        QStringLiteral("i110=") + platform::printFormat(s.windowTop),
        QStringLiteral("[画面の位置Ｘ]"),
        QStringLiteral("i111=") + platform::printFormat(s.windowLeft),
        QStringLiteral("[画面の幅]"),
        QStringLiteral("i121=") + platform::printFormat(s.windowWidth),
    };
    QString text;
    for (const QString& line : lines)
        text += line + kCrLf;

    QString error;
    if (platform::writeTextAtomic(settingsFilePath(), text, platform::Encoding::Cp932, nullptr, &error)
        != platform::FileStatus::Ok)
        return Problem(error);
    g_storedGradeFilePath = gradeFile;
    return {};
}

void countLaunch()
{
    // The count stops at the largest value a settings file can hold.
    int& count = g_settings.launchCount;
    if (count < std::numeric_limits<qint32>::max())
        ++count;
}

int acceptedWindowWidth(double width)
{
    return qRound(std::clamp(width, drillgeometry::kMinWidth, double(drillgeometry::kMaxWidth)));
}

Problem loadSettings()
{
    Settings& s = g_settings;
    const QString path = settingsFilePath();
    QStringList lines;
    const platform::FileStatus st = platform::readLines(path, lines);
    if (st == platform::FileStatus::Unreadable || st == platform::FileStatus::TooLarge) {
        const QString owner = platform::ownershipProblem(path);
        g_keptSettingsFile
            = Problem(platform::describeFileProblem(st, path) + u'\n' + (owner.isEmpty() ? QString() : owner + u'\n')
                      + QStringLiteral("設定ファイルは上書きせずにそのまま残し、今回の設定は保存しません。"
                                       "直してから起動しなおしてください。"));
        return g_keptSettingsFile;
    }
    if (st != platform::FileStatus::Ok)
        return Problem(platform::describeFileProblem(st, path));

    // A value that does not convert leaves the field as it was: a damaged line must not
    // turn a setting into 0.
    auto setBool = [](bool& field, QStringView v) {
        if (const auto b = toBool(v))
            field = *b;
    };
    auto setInt = [](auto& field, QStringView v) {
        if (const auto n = toInt(v))
            field = *n;
    };

    for (const QString& line : lines) {
        if (line.startsWith(u'['))
            continue;
        const QStringView key = QStringView(line).left(5);
        const QStringView value = QStringView(line).mid(5);
        if (key == u"b101=")
            setBool(s.resumeAtStartup, value);
        else if (key == u"b102=")
            setBool(s.soundOn, value);
        else if (key == u"i104=")
            setInt(s.questionsPerLesson, value);
        else if (key == u"i105=")
            setInt(s.colourScheme, value);
        else if (key == u"i108=")
            setInt(s.questionFontSize, value);
        else if (key == u"L109=")
            setInt(s.questionFontColour, value);
        else if (key == u"i118=")
            setInt(s.answerFontSize, value);
        else if (key == u"L119=")
            setInt(s.answerFontColour, value);
        else if (key == u"i120=")
            setInt(s.questionMode, value);
        else if (key == u"s203=")
            s.dataFilePath = storedPath(value.toString());
        else if (key == u"s204=")
            takeStoredGradeFile(s, storedPath(value.toString()));
        else if (key == u"i304=")
            setInt(s.launchCount, value);
        else if (key == u"i110=")
            setInt(s.windowTop, value);
        else if (key == u"i111=")
            setInt(s.windowLeft, value);
        else if (key == u"i121=")
            setInt(s.windowWidth, value);
    }
    return {};
}

} // namespace tq
