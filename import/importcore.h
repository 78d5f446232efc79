#pragma once
#include "core/datafile.h"
#include "platform/textfile.h"
#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

// Turning other tools' material into question data files and back. No widgets;
// the command-line front end (cli.h), the program's import dialog and the tests share
// everything here. What a data file looks like is core/datafile.h's.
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
    // Set when the record asked for a picture question: the picture's file (or its
    // bytes, from a package) and the plain name it would like in tqpic. `question`
    // then still holds the text fallback; planPictures() decides.
    QString pictureSource;
    QByteArray pictureData;
    QString pictureName;
    // A reason known while reading (a missing column); the record is skipped.
    QString problem;
};

// As the heights line holds them; a default-made one is "not set" (0), which is why the
// import always fills them in (fittingHeights, --heights, an export's header line).
using Heights = tq::datafile::Heights;

// What an input reader hands back.
struct Source {
    QList<RawRecord> rows;
    QList<Diagnostic> warnings;
    QString description; // suggested by the input ("" when it has none)
    std::optional<Heights> heights; // suggested by the input
    QString encodingName; // what the input was read as
    bool encodingCertain = true; // false: a guess; the user is told how to choose
    bool headerSkipped = false; // the first row looked like column names and was left out
    QStringList columns; // names of the columns or fields to choose from
    QStringList decks; // an Anki package's decks holding notes
    int blankRows = 0; // rows without any text, passed over
    QString fatal; // set: nothing can be written
    int fatalLine = 0;
};

using Progress = std::function<void(int rows)>;

// ---- input text ----

enum class InputEncoding { Auto, Utf8, Cp932, EucJp, Utf16LE, Utf16BE, Windows1252, Latin1 };
std::optional<InputEncoding> parseEncodingName(const QString& name);
// The name --encoding takes for it ("cp932", "windows-1252" …).
QString encodingOptionName(InputEncoding enc);
// Every encoding a user can choose, Auto first.
QList<InputEncoding> choosableEncodings();

struct Decoded {
    QString text;
    QString encodingName; // as told to the user
    InputEncoding encoding = InputEncoding::Auto;
    bool certain = true; // false: a detector's guess among several
    QString error; // set: the bytes cannot be read this way
    int errorLine = 0;
};

// Decodes a whole input file: a byte order mark decides first (UTF-8, UTF-16 LE/BE),
// then valid UTF-8, then a character set detector among CP932, EUC-JP and
// Windows-1252. Bytes that are not valid in the chosen encoding are an error naming
// the line, never replaced silently.
Decoded decodeInput(const QByteArray& bytes, InputEncoding enc);

// ---- CSV / TSV ----

// A delimiter given by name ("tab", "comma", "semicolon", "space", "pipe", "colon") or as
// one character (not a quote or a line end), as "#separator:" lines and --delimiter give it.
std::optional<QChar> delimiterFromName(const QString& value);

struct CsvOptions {
    QChar delimiter; // null: from a header line, else detected
    std::optional<bool> html; // unset: as the export's "#html:" line says, else by the fields
    std::optional<bool> headerRow; // first row holds the column names; unset: guessed
    bool furiganaBase = false; // 日本[にほん] becomes 日本, not 日本（にほん）
    QString questionColumn; // 1-based number or a column name; "" default
    QString answerColumn;
    InputEncoding encoding = InputEncoding::Auto;
    bool tabByName = false; // the file name says TSV
};

Source readCsv(const QByteArray& bytes, const CsvOptions& options, const Progress& progress = {});

// Plain text of field HTML, by Qt's HTML reader: every entity, a line break or block
// becomes a blank, white space folds as a browser folds it.
QString stripHtml(const QString& html);
// True when a field holds tags an editor writes (<br>, <div>, <b> …).
bool looksLikeHtml(const QString& field);

// The flashcard markup inside fields, after the HTML is gone.
struct FieldText {
    QString text;
    bool soundDropped = false;
};
// Removes "[sound:…]" and turns furigana "日本[にほん]" into 日本（にほん）, or the
// base text when `furiganaBase`.
FieldText ankiFieldText(const QString& field, bool html, bool furigana, bool furiganaBase);

// Cloze deletions "{{c1::猫::動物}}": one question per number, its gaps shown as
// ［…］ (with the hint), the hidden text as the answer. Empty when there is none.
struct Cloze {
    QString question;
    QString answer;
};
QList<Cloze> clozeCards(const QString& text);

// Names (the images of <img src>) of a field's pictures, in order.
QStringList imageSources(const QString& html);

// ---- KVTML 2 ----

struct KvtmlOptions {
    QString question; // identifier id or language ("en", "ja"), optionally ":comment" …
    QString answer;
    bool pictures = false; // an entry's picture becomes a picture question
    QString baseFolder; // folder of the KVTML file: relative picture paths start here
    bool picturesAnywhere = false; // also pictures outside baseFolder
    // Auto: as the file declares. Otherwise the bytes are read this way whatever
    // the declaration says (some files declare UTF-8 and hold Latin-1).
    InputEncoding encoding = InputEncoding::Auto;
};

Source readKvtml(const QByteArray& bytes, const KvtmlOptions& options, const Progress& progress = {});

// ---- Anki packages ----

struct ApkgOptions {
    QString question; // field name or 1-based number; "" the first field
    QString answer; // "" the second field
    QString deck; // "" every deck with notes, each its own source
    bool pictures = true; // <img> of the question field makes a picture question
    bool furiganaBase = false;
    qint64 maxEntryBytes = 512LL * 1024 * 1024; // one entry, uncompressed; all entries: 4 times
};

// One Source per deck (its name in `description`), or one with `fatal` set. The
// package is read from memory or private temporary files; nothing is extracted
// by its name.
QList<Source> readApkg(const QString& path, const ApkgOptions& options, const Progress& progress = {});

// Limits a package must keep besides ApkgOptions::maxEntryBytes; a package beyond
// them is refused as hostile.
inline constexpr qint64 kMaxPictureBytes = 32LL * 1024 * 1024;
inline constexpr int kMaxFieldChars = 100000;

// Decides which pictures go into the picture folder: only pictures Qt can decode,
// BMP, GIF and JPEG as they are, other formats converted to JPEG; a name already
// taken by a different picture gets a new one (someone's picture is never replaced). The rows that get one become
// picture questions "%name", the others keep their text question.
struct PictureCopy {
    QByteArray bytes;
    QString target;
};
QList<PictureCopy> planPictures(QList<RawRecord>& rows, const QString& pictureFolder, QList<Diagnostic>& warnings);
bool copyPictures(const QList<PictureCopy>& copies, QString& error);
// The bytes of a picture file: only a regular file, at most kMaxPictureBytes.
std::optional<QByteArray> readPictureFile(const QString& path);

// ---- checks and output ----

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

// Answers that more than one record has: the drill could show two equal candidates.
QList<Diagnostic> duplicateAnswers(const QList<Record>& records);

// The height in twips that `text` takes in the drill's field font, wrapped at `widthTwips`
// (the width inside the field's border), in whole pixels as a label is drawn. Fonts are the
// front end's (screens/import/fieldmeasure.h): the library measures nothing itself.
using MeasureText = std::function<double(const QString& text, double widthTwips)>;
// The drill gives its fields' borders in pixels of 96 dots an inch.
inline constexpr double kTwipsPerPixel = 15;

// Heights that show the longest question and answer whole in the drill at its
// default size and fonts, within the editor's ranges. Without a measurer, the designed
// heights.
Heights fittingHeights(const QList<Record>& records, const MeasureText& measure);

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
    bool headerLines = false; // "#separator:", "#columns:" and our description and heights
    InputEncoding encoding = InputEncoding::Auto; // Auto: UTF-8 with a byte order mark
};
// CR LF, RFC 4180 quoting. Fails (empty, `misfit` set) when a text does not fit the
// encoding asked for.
QByteArray exportTable(const DataFile& data, const ExportOptions& options, QString* misfit = nullptr);

// ---- one import, as the tool and the program's dialog run it ----

enum class InputFormat { Auto, Csv, Tsv, Kvtml, Apkg };
std::optional<InputFormat> parseFormatName(const QString& name);
InputFormat detectFormat(const QString& path, QByteArrayView head);

struct ImportRequest {
    QString input;
    InputFormat format = InputFormat::Auto;
    CsvOptions csv;
    KvtmlOptions kvtml;
    ApkgOptions apkg;
    QString question, answer; // column, language or field; into the options above
    bool pictures = false; // KVTML: copy pictures (Anki packages: always)
    bool picturesAnywhere = false;
    std::optional<Heights> heights; // given: used as they are
    MeasureText measure; // otherwise the texts are measured with this
    bool fit = false;
    QString description; // given: used for every output
    QString pictureFolder; // where pictures go (the program's tqpic)
};

// A deck or file name made a data file name by the one name rule, ".tqd" added.
QString dataFileName(const QString& base);

struct ImportOutput {
    QString suggestedName; // a file name by the one name rule, ".tqd" included
    QString deck; // the Anki deck it comes from
    QString description;
    Heights heights;
    QList<Record> records;
    QList<PictureCopy> pictures;
    QList<Diagnostic> warnings; // skipped rows, duplicates, dropped sound …
    int skipped = 0;
    QByteArray bytes; // the data file
    platform::Encoding encoding = platform::Encoding::Cp932;
};

struct ImportPlan {
    QString fatal;
    int fatalLine = 0;
    InputFormat format = InputFormat::Auto;
    QString encodingName;
    bool encodingCertain = true;
    bool headerSkipped = false;
    QStringList columns;
    QStringList decks;
    QList<Diagnostic> warnings; // about the whole input
    QList<ImportOutput> outputs; // one per deck; one for other inputs
};

// Reads, checks and lays out everything; writes nothing.
ImportPlan planImport(const ImportRequest& request, const Progress& progress = {});

// Writes one output (pictures first, then the data file) into `folder` as `name`.
bool writeImport(const ImportOutput& output, const QString& folder, const QString& name, QString& error);

// A warning for the user, "" line when it concerns the whole input.
QString describe(const Diagnostic& d);

// Why the drill will refuse a data file of `count` questions ("" when it takes it). The
// front ends still write such a file when the user wants it, since the editor can add to it.
QString tooFewToDrill(int count);

} // namespace tqimport
