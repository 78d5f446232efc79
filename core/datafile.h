#pragma once
#include "core/problem.h"
#include "platform/textfile.h"
#include <QByteArrayView>
#include <QString>
#include <QStringView>
#include <utility>

namespace tq::recordindex {
struct Index;
}

// The question data file (*.tqd): its lines, its rules and the calls that read and write
// it. Everything that knows what a data file looks like lives here; the drill, the editor,
// the selection screen and the import all go through it.
//
//   line 1   kHeader
//   line 2   "[" description "]"
//   line 3   "[" question height "*" answer height "]" fit-to-picture flag
//   then     records "question*answer", one per line
//
// Older readers know the calls by other names: count and fetch are readdata, rewrite and
// create are writedata and the editor's first writing of a new file.
namespace tq::datafile {

inline const QString kHeader = QStringLiteral("[これは【ＴＱおぼえ道場】のデータ―ファイルです。]");

// ---- how many questions a drill needs ----

// Two wrong candidates come from two other questions, and a drill of three would always
// show the same three answers: a file is drilled when it holds four questions or more.
inline constexpr int kMinQuestions = 4;
inline bool canDrill(int questionCount) { return questionCount >= kMinQuestions; }
// What the user is told about a file with fewer.
QString tooFewQuestions();

// ---- heights of the drill's fields (twips) ----

inline constexpr int kQuestionHeightMin = 372;
inline constexpr int kAnswerHeightMin = 288;
inline constexpr int kHeightMax = 7000;
inline constexpr int kDefaultQuestionHeight = 1116;
inline constexpr int kDefaultAnswerHeight = 372;

// As the heights line holds them: 0 means "not set" (a file without a heights line).
struct Heights {
    int question = 0;
    int answer = 0;
    int fit = 0; // 1: the window follows the picture's size
    bool operator==(const Heights&) const = default;
};

// A height brought into the range the editor's bars offer; 0 stays "not set".
int questionHeightInRange(int value);
int answerHeightInRange(int value);
// Heights as the drill and the editor use them: unset ones take the defaults.
Heights withDefaults(Heights heights);

Heights parseHeightsLine(QStringView line);
QString heightsLine(const Heights& heights);

// ---- description ----

QString descriptionLine(const QString& description);
// "[description]" -> "description".
QString descriptionOf(const QString& line);

// ---- records ----

struct Record {
    QString question;
    QString answer;
    bool operator==(const Record&) const = default;
};

// A record: not "[" first, a "*" in it, three characters (code points) at least.
inline constexpr int kRecordMinCharacters = 3;
// Characters as the record rule counts them: a pair of UTF-16 surrogates is one.
qsizetype codePoints(QStringView text);
// Whether a line of a file begins with "[" (a header, description or heights line, or a
// grade file's key).
inline bool startsWithBracket(QByteArrayView line) { return !line.isEmpty() && line.front() == '['; }
bool isRecord(QStringView line);
bool isRecord(QByteArrayView line, platform::Encoding encoding);
// The question ends at the first "*"; the answer may hold more of them.
Record splitRecord(const QString& line);
std::pair<QStringView, QStringView> splitRecordView(QStringView line);
QString recordLine(const Record& record);

// A question that would not read back as itself: "" when it is fine. A "*" would cut it
// into another question and answer, a leading "[" would make it no record at all.
enum class Wording {
    Brief, // one line, for a list of skipped rows
    Explained // what goes wrong and what to type instead, for a message box
};
QString questionProblem(QStringView question, Wording wording = Wording::Explained);

// ---- names ----

// A data file's name keys its record in the grade file: "[" name "]" on a line of its own.
// A control character (a line break splits the key) or "]" (the key ends early: the key of
// "q]⏎[z.tqd" reads as that of z.tqd) would lose the record or give it to another file, so a
// file so named is never listed, drilled, keyed or created. "[" is harmless: a key is
// matched as a whole line.
bool keyableName(QStringView fileName);
// What the user is told of an existing file (its name with the extension) that fails it.
QString unkeyableName(const QString& fileName);
// Why a name typed for a data file cannot be one, in Japanese, or "": the one rule for file
// names (platform::fileNameProblem, `extension` added), then the key's "]".
QString typedNameProblem(const QString& name, const QString& extension);

// ---- reading and writing ----

struct Summary {
    QString description;
    int count = 0;
    Heights heights; // as the file says (0: not set)
};

// The description, heights and number of questions. A file whose name cannot key its
// record is refused unread.
Result<Summary> count(const QString& path);
// The number of questions of the file an index was made from: its first so many records
// are questions 1, 2 ….
int questionCount(const recordindex::Index& index);
// Question number n (from 1). A number the file no longer holds is a problem.
Result<Record> fetch(const QString& path, int n);

// One step of the editor: the description and heights lines, record `record` replaced by
// `text` (0: none), and with `append` a blank record added after the last one the editor
// counted (`count`). Lines the change does not touch keep their bytes.
struct Change {
    QString description;
    Heights heights;
    int count = 0;
    int record = 0;
    Record text;
    bool append = false;
};
// The number of questions afterwards.
Result<int> rewrite(const QString& path, const Change& change);

// A new file: header, description, heights (lines ending in CR alone, as the editor always
// wrote them) and its first record.
Problem create(const QString& path, const QString& description, const Heights& heights, const Record& first);

} // namespace tq::datafile
