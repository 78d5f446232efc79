#pragma once
#include "platform/textfile.h"
#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

// Turning other tools' material into question data files and back. No widgets;
// the command-line front end (cli.h) and the tests share everything here.
namespace tqimport {

// A message tied to a line of the input (0: no particular line).
struct Diagnostic {
    int line = 0;
    QString text;
};

// One candidate record as it came out of the input, before it is checked.
struct RawRecord {
    int line = 0;
    QString question;
    QString answer;
    // Set when the record asked for a picture question: the picture's file and
    // the plain name it gets in tqpic. `question` then still holds the text
    // fallback; applyPictures() decides.
    QString pictureSource;
    QString pictureName;
    // A reason known while reading (a missing column); the record is skipped.
    QString problem;
};

struct Heights {
    int question = 1116;
    int answer = 372;
    int fit = 0;
};

// What an input reader hands back.
struct Source {
    QList<RawRecord> rows;
    QList<Diagnostic> warnings;
    QString description;               // suggested by the input ("" when it has none)
    std::optional<Heights> heights;    // suggested by the input
    QString encodingName;              // what the input was read as
    int blankRows = 0;                 // rows without any text, passed over
    QString fatal;                     // set: nothing can be written
    int fatalLine = 0;
};

using Progress = std::function<void(int rows)>;

// ---- input text ----

enum class InputEncoding { Auto, Utf8, Cp932, Utf16LE, Utf16BE, Latin1 };
std::optional<InputEncoding> parseEncodingName(const QString& name);

// Decodes a whole input file: a byte order mark decides first (UTF-8, UTF-16 LE/BE),
// then valid UTF-8, then CP932. Bytes that are not valid in the chosen encoding are
// an error naming the line, never replaced silently.
bool decodeInput(const QByteArray& bytes, InputEncoding enc, QString& text, QString& encodingName,
                 QString& error, int& errorLine);

// ---- CSV / TSV ----

// A delimiter given by name ("tab", "comma", "semicolon", "space", "pipe", "colon") or as
// one character (not a quote or a line end), as "#separator:" lines and --delimiter give it.
std::optional<QChar> delimiterFromName(const QString& value);

struct CsvOptions {
    QChar delimiter;                    // null: from a header line, else detected
    std::optional<bool> html;           // unset: as the export's "#html:" line says
    bool headerRow = false;             // first row holds the column names
    QString questionColumn;             // 1-based number or a column name; "" default
    QString answerColumn;
    InputEncoding encoding = InputEncoding::Auto;
    bool tabByName = false;             // the file name says TSV
};

Source readCsv(const QByteArray& bytes, const CsvOptions& options, const Progress& progress = {});

// Removes tags (a line break or block tag becomes a blank), decodes entities and
// folds runs of white space into one blank.
QString stripHtml(const QString& html);

// ---- KVTML 2 ----

struct KvtmlOptions {
    QString question;    // identifier id or language ("en", "ja"), optionally ":comment" …
    QString answer;
    bool pictures = false; // an entry's picture becomes a picture question
    QString baseFolder;    // folder of the KVTML file: relative picture paths start here
    // Auto: as the file declares. Otherwise the bytes are read this way whatever
    // the declaration says (some files declare UTF-8 and hold Latin-1).
    InputEncoding encoding = InputEncoding::Auto;
};

Source readKvtml(const QByteArray& bytes, const KvtmlOptions& options, const Progress& progress = {});

// Decides which linked pictures go into the picture folder (never a name with a
// separator, never over a different picture unless forced); the rows that get one
// become picture questions "%name", the others keep their text question.
struct PictureCopy {
    QString source;
    QString target;
};
QList<PictureCopy> planPictures(QList<RawRecord>& rows, const QString& pictureFolder, bool force,
                                QList<Diagnostic>& warnings);
bool copyPictures(const QList<PictureCopy>& copies, QString& error);

// ---- checks and output ----

// "" when the name can be a file name inside the folder we were told to write to.
QString unsafeNameReason(const QString& name);

// Why a question/answer pair cannot be a record ("" when it can).
QString recordProblem(const QString& question, const QString& answer);

// A line break inside a field becomes one blank; other control characters too.
QString flattenLine(const QString& text);

struct Record {
    int line = 0;
    QString question;
    QString answer;
};

// Checks every row; good ones become records, the others are listed with the
// reason.
void checkRows(const QList<RawRecord>& rows, QList<Record>& records, QList<Diagnostic>& skipped);

inline const QString kDataFileHeader = QStringLiteral("[これは【ＴＱおぼえ道場】のデータ―ファイルです。]");

// The bytes of a question data file: CP932 when every text fits, otherwise UTF-8 with
// a byte order mark; then `misfit` names the first text that did not fit.
QByteArray buildDataFile(const QString& description, const Heights& heights, const QList<Record>& records,
                         platform::Encoding* used = nullptr, QString* misfit = nullptr);

// A question data file read back by the program's own rules.
struct DataFile {
    QString description;
    Heights heights;
    QList<Record> records;
    int otherLines = 0; // lines after the heights line that are no record
    bool lossless = true;
    platform::Encoding encoding = platform::Encoding::Cp932;
};
platform::FileStatus readDataFile(const QString& path, DataFile& out);

struct ExportOptions {
    QChar delimiter = u',';
    bool headerLines = true; // "#separator:", "#columns:" and our description and heights
};
// UTF-8 with a byte order mark, CR LF, RFC 4180 quoting.
QByteArray exportTable(const DataFile& data, const ExportOptions& options);

} // namespace tqimport
