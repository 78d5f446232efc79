/*
 * Runs the command-line importer and exporter: Runner::run parses the arguments into Args, checks
 * the input file and output folder, and then hands over to doImport or doExport. doImport turns
 * the options into an ImportRequest, gets an ImportPlan from planImport, checks every output name
 * and writes each output with writeImport; doExport reads a data file and writes it as a CSV or
 * TSV table with writeBytesAtomic. Every message goes through the Console given to run, a progress
 * line is cleared before any other message, and the result is one of kDone, kDoneWithSkips or
 * kNothingWritten.
 */
#include "import/cli.h"
#include "import/importcore.h"
#include "platform/filesys.h"
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace tqimport {

// The text run prints for -h or --help; its options and exit codes describe what parse accepts and
// what run, doImport and doExport return, so the two must change together.
QString helpText()
{
    return QStringLiteral(
        "使い方: tqd-import [オプション] 入力ファイル [出力名]\n"
        "        tqd-import --export [オプション] データ.tqd [出力名.csv|.tsv]\n"
        "\n"
        "表計算ソフトの CSV/TSV、Anki のパッケージ (.apkg) と書き出し、KDE の単語帳 (KVTML 2)\n"
        "から【ＴＱおぼえ道場】の問題データファイル (.tqd) を作ります。--export では逆に\n"
        "問題データファイルを表計算ソフトで開ける CSV/TSV にします。\n"
        "\n"
        "プログラムの中からも読みこめます: データ―選択画面にファイルを落とす (ドラッグ＆\n"
        "ドロップする) と「データ―の読みこみ」画面が開き、問題と解答にする列やフィールドを選べます。\n"
        "\n"
        "出力名はファイル名だけです (フォルダーは --dir で)。省略すると入力と同じ名前に\n"
        ".tqd (--export では .csv) を付けます。すでにあるファイルは --force がなければ上書きしません。\n"
        "デッキが複数ある Anki のパッケージからは、デッキごとに「出力名-デッキ名.tqd」を作ります。\n"
        "\n"
        "オプション:\n"
        "  -d, --dir フォルダー      書き出すフォルダー (ふつうはプログラムのフォルダー。省略時は今のフォルダー)\n"
        "  -f, --force               すでにある出力ファイルを上書きする\n"
        "  -q, --question 列         問題にする列: 1 から数えた番号か列名 (省略時 1)\n"
        "  -a, --answer 列           解答にする列 (省略時 2)\n"
        "                            Anki ではフィールド名か番号。KVTML では言語の番号か言語コード\n"
        "                            (en, ja …)。後ろに :comment, :pronunciation, :example, :paraphrase を\n"
        "                            付けるとその欄 (省略時 :text)\n"
        "      --header              先頭行は列名 (データにしない)\n"
        "      --no-header           先頭行もデータ (省略時は列名らしければ飛ばして知らせる)\n"
        "      --deck デッキ         Anki のパッケージから読みこむデッキ (省略時はデッキごとに一つずつ)\n"
        "      --no-furigana         ふりがな「日本[にほん]」を「日本」にする (省略時「日本（にほん）」)\n"
        "      --delimiter 文字      区切り文字: tab, comma, semicolon, pipe か 1 文字 (省略時は推測)\n"
        "      --encoding 名前       文字コード: utf-8, cp932, euc-jp, utf-16le, utf-16be, windows-1252,\n"
        "                            latin1 (読みこみの省略時は推測。--export の省略時は BOM 付き UTF-8)\n"
        "      --html / --no-html    欄を HTML として読む/読まない (省略時は「#html:」行か欄の中身による)\n"
        "      --format 形式         入力形式: csv, tsv, kvtml, apkg (省略時は拡張子と中身から)\n"
        "      --description 文     データの説明 (省略時は入力の題名、デッキ名かファイル名)\n"
        "      --heights 問題,解答   問題欄と解答欄の高さ (twip。省略時は一番長い問題と解答が\n"
        "                            標準の大きさのドリル画面に収まる高さ)\n"
        "      --fit                 画像の問題を画像の大きさで表示する (自動)\n"
        "      --pictures            KVTML の画像を tqpic にコピーして画像の問題にする (Anki では常に)\n"
        "      --pictures-anywhere   単語帳のフォルダーの外にある画像もコピーする\n"
        "      --export              問題データファイルを CSV/TSV に書き出す\n"
        "      --exact               書き出しに「#」の見出し行 (説明と高さ) を付け、元どおりに戻せるようにする\n"
        "      --quiet               進み具合とまとめを表示しない\n"
        "  -h, --help                この説明\n"
        "\n"
        "画像は BMP・GIF・JPEG のまま、ほかの形式は JPEG にして tqpic にコピーします。\n"
        "音声 ([sound:…]) は取り除き、穴うめ {{c1::猫::動物}} は「［…（動物）］」の問題になります。\n"
        "\n"
        "終了コード: 0 完了、1 完了 (飛ばしたレコードあり)、2 何も書き出していない\n"
        "\n"
        "例:\n"
        "  tqd-import --dir ~/tqoboe 単語.csv 英単語.tqd\n"
        "  tqd-import --header -q 英語 -a 日本語 words.xlsx.csv\n"
        "  tqd-import --deck 動物 -q 表面 -a 裏面 shared.apkg\n"
        "  tqd-import --pictures -q en -a ja animals.kvtml\n"
        "  tqd-import --export 英単語.tqd 英単語.csv\n"
        "\n"
        "English: tqd-import turns spreadsheets (CSV/TSV; the encoding is detected), Anki packages\n"
        "(.apkg) and text exports, and KDE KVTML 2 vocabulary files into question data files, and\n"
        "back (--export: plain columns in UTF-8 with BOM; --exact keeps description and heights).\n"
        "In the program, drop a file on the data selection screen to open the import dialog.\n"
        "OUTPUT is a file name inside --dir (default: the current folder); an existing file is\n"
        "kept unless --force is given. Choose columns or Anki fields with -q/-a (number from 1 or\n"
        "name), an Anki deck with --deck; a header row is skipped when it looks like one\n"
        "(--header/--no-header decide). Heights fit the longest texts unless --heights is given.\n"
        "Rows that cannot be records are listed and skipped. Exit status: 0 done, 1 done with\n"
        "skipped records, 2 nothing written.\n");
}

namespace {

// Options as parsed; header and html stay unset unless --header/--no-header or --html/--no-html is
// given, which the help text describes as deciding from the input.
struct Args {
    QStringList positional;
    QString dir;
    bool force = false;
    QString question, answer;
    std::optional<bool> header;
    QString delimiter, encoding, format, description, heights, deck;
    std::optional<bool> html;
    bool fit = false, pictures = false, picturesAnywhere = false, noFurigana = false, exportMode = false, exact = false,
         quiet = false, help = false;
};

// Holds the console and the text measurer by reference, so both must outlive it; quiet_ and the
// progress fields are the only state, shared by the message and progress methods.
class Runner {
public:
    Runner(const Console& c, const MeasureText& measure) : con_(c), measure_(measure) {}
    int run(const QStringList& args);

private:
    bool parse(const QStringList& args, Args& a);
    int doImport(const Args& a, const QString& input, const QString& folder);
    int doExport(const Args& a, const QString& input, const QString& folder);
    bool outputPath(const Args& a, const QString& folder, const QString& name, QString& path);
    void progress(int rows);
    void endProgress();
    void error(const QString& where, int line, const QString& text);
    void warn(const QString& where, int line, const QString& text);

    const Console& con_;
    const MeasureText& measure_;
    bool quiet_ = false;
    bool progressShown_ = false;
    int lastProgress_ = 0;
};

// Clears any progress line first so the message starts on a clean line; the location prefix is
// "file:line: ", "file: " when line is 0, or nothing when where is empty.
void Runner::error(const QString& where, int line, const QString& text)
{
    endProgress();
    const QString at = where.isEmpty() ? QString()
        : line > 0                     ? QStringLiteral("%1:%2: ").arg(where).arg(line)
                                       : where + QStringLiteral(": ");
    con_.err(QStringLiteral("tqd-import: エラー: ") + at + text + u'\n');
}

// Like error but without the error tag; where is always printed, so callers pass the input or
// output path.
void Runner::warn(const QString& where, int line, const QString& text)
{
    endProgress();
    const QString at = line > 0 ? QStringLiteral("%1:%2: ").arg(where).arg(line) : where + QStringLiteral(": ");
    con_.err(at + text + u'\n');
}

// On a terminal the count is rewritten in place; into a file or pipe a line per
// 50,000 rows keeps logs short.
void Runner::progress(int rows)
{
    if (quiet_)
        return;
    // On a terminal only counts that are exact multiples of 5000 are shown, so a caller reporting
    // every 1000 rows redraws on every fifth call; the leading \r overwrites the previous count.
    if (con_.errIsTerminal) {
        if (rows % 5000 == 0) {
            con_.err(QStringLiteral("\r読みこみ中… %1 行").arg(rows));
            progressShown_ = true;
        }
    } else if (rows - lastProgress_ >= 50000) {
        lastProgress_ = rows;
        con_.err(QStringLiteral("読みこみ中… %1 行\n").arg(rows));
    }
}

void Runner::endProgress()
{
    if (progressShown_) {
        // \r returns to the start of the line and ESC [K erases it, so the next message does not
        // run into the count.
        con_.err(QStringLiteral("\r\x1b[K"));
        progressShown_ = false;
    }
}

// Walks the arguments once, left to right; a later option of the same kind replaces an earlier
// value. The --name=value form is split only for arguments starting with two dashes, so -q=1 is
// reported as an unknown option.
bool Runner::parse(const QStringList& args, Args& a)
{
    for (qsizetype i = 0; i < args.size(); ++i) {
        QString arg = args[i];
        QString value;
        bool hasValue = false;
        if (arg.startsWith(u"--") && arg.contains(u'=')) {
            value = arg.mid(arg.indexOf(u'=') + 1);
            arg = arg.left(arg.indexOf(u'='));
            hasValue = true;
        }
        // take uses the =value part or else consumes the next argument, advancing i so that
        // argument is not read again as a positional.
        auto take = [&](QString& into) {
            if (hasValue) {
                into = value;
                return true;
            }
            if (i + 1 >= args.size()) {
                error({}, 0, QStringLiteral("%1 の後に値が要ります").arg(arg));
                return false;
            }
            into = args[++i];
            return true;
        };
        // flag refuses an =value part, so --force=yes is an error rather than a silent true.
        auto flag = [&](bool& into) {
            if (hasValue) {
                error({}, 0, QStringLiteral("%1 は値を取りません").arg(arg));
                return false;
            }
            into = true;
            return true;
        };
        bool ok = true;
        if (arg == u"-h" || arg == u"--help")
            ok = flag(a.help);
        else if (arg == u"-d" || arg == u"--dir")
            ok = take(a.dir);
        else if (arg == u"-f" || arg == u"--force")
            ok = flag(a.force);
        else if (arg == u"-q" || arg == u"--question")
            ok = take(a.question);
        else if (arg == u"-a" || arg == u"--answer")
            ok = take(a.answer);
        else if (arg == u"--header")
            a.header = true;
        else if (arg == u"--no-header")
            a.header = false;
        else if (arg == u"--deck")
            ok = take(a.deck);
        else if (arg == u"--no-furigana")
            ok = flag(a.noFurigana);
        else if (arg == u"--pictures-anywhere")
            ok = flag(a.picturesAnywhere);
        else if (arg == u"--delimiter")
            ok = take(a.delimiter);
        else if (arg == u"--encoding")
            ok = take(a.encoding);
        else if (arg == u"--format")
            ok = take(a.format);
        else if (arg == u"--description")
            ok = take(a.description);
        else if (arg == u"--heights")
            ok = take(a.heights);
        else if (arg == u"--html")
            a.html = true;
        else if (arg == u"--no-html")
            a.html = false;
        else if (arg == u"--fit")
            ok = flag(a.fit);
        else if (arg == u"--pictures")
            ok = flag(a.pictures);
        else if (arg == u"--export")
            ok = flag(a.exportMode);
        else if (arg == u"--exact")
            ok = flag(a.exact);
        else if (arg == u"--quiet")
            ok = flag(a.quiet);
        else if (arg == u"--") {
            // Everything after "--" is positional, even names beginning with a dash.
            a.positional += args.mid(i + 1);
            break;
        } else if (arg.startsWith(u'-') && arg.size() > 1) {
            error({}, 0, QStringLiteral("知らないオプションです: %1 (--help で使い方を表示します)").arg(arg));
            return false;
        } else
            a.positional << arg;
        if (!ok)
            return false;
    }
    return true;
}

// The output stays a plain name inside the folder we were told.
bool Runner::outputPath(const Args& a, const QString& folder, const QString& name, QString& path)
{
    // Any slash or backslash is refused, so the output can only land directly in the chosen
    // folder.
    if (name.contains(u'/') || name.contains(u'\\')) {
        error({}, 0,
              QStringLiteral("出力名「%1」にフォルダーは含められません。フォルダーは --dir で指定してください")
                  .arg(name));
        return false;
    }
    // A data file's name also keys its record in a grade file; an export's is only a name.
    const QString why
        = a.exportMode ? platform::fileNameProblem(name, QString()) : tq::datafile::typedNameProblem(name, QString());
    if (!why.isEmpty()) {
        error({}, 0, QStringLiteral("出力名「%1」は使えません: %2").arg(name, why));
        return false;
    }
    // Built by plain joining; the checks below look at that path before anything is written.
    path = folder + u'/' + name;
    const QFileInfo info(path);
    // A link could point anywhere; replacing through it would write outside the folder.
    if (info.isSymLink()) {
        error(path, 0, QStringLiteral("リンクには書きこみません"));
        return false;
    }
    // An existing entry that is not a regular file, such as a folder, is refused even with
    // --force.
    if (info.exists() && !info.isFile()) {
        error(path, 0, QStringLiteral("同じ名前のフォルダーがあります"));
        return false;
    }
    // An existing regular file is replaced only with --force.
    if (info.exists() && !a.force) {
        error(path, 0, QStringLiteral("すでにあります。上書きするには --force を付けてください"));
        return false;
    }
    return true;
}

// completeBaseName drops only the last suffix: words.xlsx.csv gives words.xlsx.
QString baseName(const QString& input) { return QFileInfo(input).completeBaseName(); }

QString withSuffix(const QString& name)
{
    // Adds .tqd unless the name already ends with it in any case: 単語 becomes 単語.tqd, A.TQD stays
    // as it is.
    return name.endsWith(u".tqd", Qt::CaseInsensitive) ? name : name + QStringLiteral(".tqd");
}

// Parse errors return before quiet_ is set, so they are always shown; --help wins over every other
// check, even a missing input.
int Runner::run(const QStringList& args)
{
    Args a;
    if (!parse(args, a))
        return kNothingWritten;
    if (a.help) {
        con_.out(helpText());
        return kDone;
    }
    quiet_ = a.quiet;
    // One positional is the input and a second is the output name; none or more than two is an
    // error.
    if (a.positional.isEmpty() || a.positional.size() > 2) {
        error({}, 0,
              a.positional.isEmpty() ? QStringLiteral("入力ファイルを指定してください (--help で使い方を表示します)")
                                     : QStringLiteral("ファイルは入力と出力の二つまでです"));
        return kNothingWritten;
    }
    // The folder is made absolute so messages and output paths name it fully; it must already
    // exist.
    const QString folder = QDir(a.dir.isEmpty() ? QDir::currentPath() : a.dir).absolutePath();
    if (!QFileInfo(folder).isDir()) {
        error(folder, 0, QStringLiteral("出力先のフォルダーがありません"));
        return kNothingWritten;
    }
    const QString input = a.positional[0];
    const QFileInfo in(input);
    if (!in.exists() || !in.isFile()) {
        error(input, 0, in.exists() ? QStringLiteral("ファイルではありません") : QStringLiteral("見つかりません"));
        return kNothingWritten;
    }
    // An input ending in .tqd is always exported, with or without --export.
    if (a.exportMode || in.suffix().compare(u"tqd", Qt::CaseInsensitive) == 0)
        return doExport(a, input, folder);
    return doImport(a, input, folder);
}

// Accepts ",", "*" or a lowercase "x" between the two numbers: "1116x372" gives question 1116 and
// answer 372; any other count of parts or a non-number is refused.
bool parseHeights(const QString& text, Heights& h, QString& why)
{
    namespace df = tq::datafile;
    QString t = text;
    t.replace(u'*', u',').replace(u'x', u',');
    const QStringList parts = t.split(u',');
    bool ok1 = false, ok2 = false;
    if (parts.size() == 2) {
        h.question = parts[0].trimmed().toInt(&ok1);
        h.answer = parts[1].trimmed().toInt(&ok2);
    }
    if (!ok1 || !ok2) {
        why = QStringLiteral("--heights は「問題,解答」の二つの数です (例: 1116,372)");
        return false;
    }
    // The editor's scroll bars allow these; 0 means "not set".
    if (df::questionHeightInRange(h.question) != h.question || df::answerHeightInRange(h.answer) != h.answer) {
        why = QStringLiteral("高さは問題 %1〜%3、解答 %2〜%3 (または 0) です")
                  .arg(df::kQuestionHeightMin)
                  .arg(df::kAnswerHeightMin)
                  .arg(df::kHeightMax);
        return false;
    }
    return true;
}

// Copies the options into an ImportRequest; the picture folder is always tqpic inside the output
// folder, and --no-furigana becomes furiganaBase, which keeps only the base text of each reading.
int Runner::doImport(const Args& a, const QString& input, const QString& folder)
{
    ImportRequest rq;
    rq.input = input;
    rq.question = a.question;
    rq.answer = a.answer;
    rq.description = a.description;
    rq.pictures = a.pictures;
    rq.picturesAnywhere = a.picturesAnywhere;
    rq.fit = a.fit;
    rq.measure = measure_;
    rq.pictureFolder = folder + QStringLiteral("/tqpic");
    QString why;
    if (!a.heights.isEmpty()) {
        Heights h;
        if (!parseHeights(a.heights, h, why)) {
            error({}, 0, why);
            return kNothingWritten;
        }
        rq.heights = h;
    }
    // Encoding and format are both validated before anything is read; the one encoding serves both
    // the CSV and the KVTML reader.
    const auto enc = parseEncodingName(a.encoding);
    if (!enc) {
        error({}, 0,
              QStringLiteral(
                  "文字コード「%1」はわかりません (utf-8, cp932, euc-jp, utf-16le, utf-16be, windows-1252, latin1)")
                  .arg(a.encoding));
        return kNothingWritten;
    }
    const auto format = parseFormatName(a.format);
    if (!format) {
        error({}, 0, QStringLiteral("形式「%1」はわかりません (csv, tsv, kvtml, apkg)").arg(a.format));
        return kNothingWritten;
    }
    rq.format = *format;
    if (!a.delimiter.isEmpty()) {
        const auto d = delimiterFromName(a.delimiter);
        if (!d) {
            error({}, 0, QStringLiteral("区切り文字「%1」は使えません").arg(a.delimiter));
            return kNothingWritten;
        }
        rq.csv.delimiter = *d;
    }
    rq.csv.html = a.html;
    rq.csv.headerRow = a.header;
    rq.csv.encoding = *enc;
    rq.csv.furiganaBase = a.noFurigana;
    rq.kvtml.encoding = *enc;
    rq.apkg.deck = a.deck;
    rq.apkg.furiganaBase = a.noFurigana;

    // The output names are known before anything is read, so a wrong name costs nothing.
    const bool named = a.positional.size() > 1;
    // Only the given name is checked here, with .tqd added; names for several decks are checked
    // once the plan is known.
    if (named) {
        QString outPath;
        if (!outputPath(a, folder, withSuffix(a.positional[1]), outPath))
            return kNothingWritten;
    }
    // planImport reports progress through this Runner; endProgress clears the line before any
    // warning is printed.
    const ImportPlan plan = planImport(rq, [this](int rows) { progress(rows); });
    endProgress();
    if (!plan.fatal.isEmpty()) {
        error(input, plan.fatalLine, plan.fatal);
        return kNothingWritten;
    }
    for (const Diagnostic& w : plan.warnings)
        warn(input, w.line, w.text);

    // Every output is checked before the first is written: all or nothing.
    QStringList paths;
    // With an output name and several decks each file is named by dataFileName from that name and
    // the deck, e.g. 英単語.tqd with deck 動物 from "英単語-動物"; without an output name each output's
    // suggested name is used.
    for (const ImportOutput& out : plan.outputs) {
        QString name = out.suggestedName;
        if (named)
            name = plan.outputs.size() == 1
                ? withSuffix(a.positional[1])
                : dataFileName(QFileInfo(withSuffix(a.positional[1])).completeBaseName() + u'-' + out.deck);
        for (const Diagnostic& w : out.warnings)
            warn(input, w.line, (plan.outputs.size() > 1 ? name + QStringLiteral(": ") : QString()) + w.text);
        // An output with no records ends the run before any file is written.
        if (out.records.isEmpty()) {
            error(input, 0,
                  QStringLiteral("%1問題にできる行がないので、何も書き出しませんでした")
                      .arg(plan.outputs.size() > 1 ? name + QStringLiteral(": ") : QString()));
            return kNothingWritten;
        }
        QString path;
        if (!outputPath(a, folder, name, path))
            return kNothingWritten;
        // paths holds names relative to folder, in the same order as plan.outputs, for the write
        // loop below.
        paths << name;
    }
    // A plan with no outputs at all is reported the same way as one whose outputs hold no records.
    if (plan.outputs.isEmpty()) {
        error(input, 0, QStringLiteral("問題にできる行がないので、何も書き出しませんでした"));
        return kNothingWritten;
    }
    int skipped = 0;
    for (qsizetype i = 0; i < plan.outputs.size(); ++i) {
        const ImportOutput& out = plan.outputs[i];
        // Written all the same: the editor can add the questions that are missing.
        if (const QString why = tooFewToDrill(int(out.records.size())); !why.isEmpty())
            warn(folder + u'/' + paths[i], 0,
                 QStringLiteral("注意: %1。このまま書き出しますので、データ―選択画面の「作成」で問題を追加するか、"
                                "入力に行を足して読みこみなおしてください")
                     .arg(why));
        QString problem;
        if (!writeImport(out, folder, paths[i], problem)) {
            error({}, 0, problem);
            return kNothingWritten;
        }
        // Skipped rows of every output are summed for the exit code, even under --quiet.
        skipped += out.skipped;
        if (quiet_)
            continue;
        // The summary names Shift JIS for Cp932 output and UTF-8 for any other encoding.
        QString summary = QStringLiteral("%1 に %2 問を書きました (%3、高さ %4,%5)")
                              .arg(folder + u'/' + paths[i])
                              .arg(out.records.size())
                              .arg(out.encoding == platform::Encoding::Cp932 ? QStringLiteral("シフトJIS")
                                                                             : QStringLiteral("UTF-8"))
                              .arg(out.heights.question)
                              .arg(out.heights.answer);
        if (!out.pictures.isEmpty())
            summary += QStringLiteral("。tqpic に画像 %1 個をコピーしました").arg(out.pictures.size());
        if (out.skipped > 0)
            summary += QStringLiteral("。飛ばした行: %1").arg(out.skipped);
        con_.out(summary + QStringLiteral("。\n"));
    }
    // Any skipped row in any output turns a complete run into kDoneWithSkips.
    return skipped == 0 ? kDone : kDoneWithSkips;
}

// The output name defaults to the input's base name with .csv; a .tqd name is refused so an export
// never replaces a data file.
int Runner::doExport(const Args& a, const QString& input, const QString& folder)
{
    const QString outName = a.positional.size() > 1 ? a.positional[1] : baseName(input) + QStringLiteral(".csv");
    if (outName.endsWith(u".tqd", Qt::CaseInsensitive)) {
        error({}, 0, QStringLiteral("書き出し先は .csv か .tsv にしてください: %1").arg(outName));
        return kNothingWritten;
    }
    QString outPath;
    if (!outputPath(a, folder, outName, outPath))
        return kNothingWritten;
    ExportOptions o;
    const QString suffix = QFileInfo(outName).suffix().toLower();
    // The delimiter follows the suffix, tab for tsv, tab or txt and comma otherwise, and
    // --delimiter overrides it: out.txt with --delimiter comma is comma-separated.
    o.delimiter = suffix == u"tsv" || suffix == u"tab" || suffix == u"txt" ? QChar(u'\t') : QChar(u',');
    if (!a.delimiter.isEmpty()) {
        const auto d = delimiterFromName(a.delimiter);
        if (!d) {
            error({}, 0, QStringLiteral("区切り文字「%1」は使えません").arg(a.delimiter));
            return kNothingWritten;
        }
        o.delimiter = *d;
    }
    // --exact adds the "#" header lines carrying description and heights.
    o.headerLines = a.exact;
    const auto enc = parseEncodingName(a.encoding);
    if (!enc) {
        error({}, 0, QStringLiteral("文字コード「%1」はわかりません").arg(a.encoding));
        return kNothingWritten;
    }
    o.encoding = *enc;
    DataFile data;
    // The data file is read only after the output path has passed its checks.
    const platform::FileStatus st = readDataFile(input, data);
    if (st != platform::FileStatus::Ok) {
        error({}, 0, platform::describeFileProblem(st, input));
        return kNothingWritten;
    }
    if (!data.lossless)
        warn(input, 0, QStringLiteral("文字コードとして正しくないバイトがあり、「\uFFFD」に置きかえました"));
    if (data.otherLines > 0)
        warn(input, 0, QStringLiteral("問題でない行が %1 行あり、書き出していません").arg(data.otherLines));
    if (data.records.isEmpty()) {
        error(input, 0, QStringLiteral("問題が一つもないので、何も書き出しませんでした"));
        return kNothingWritten;
    }
    QString problem, misfit;
    // exportTable returns an empty table when some text cannot be written in the chosen encoding,
    // and names that text in misfit.
    const QByteArray table = exportTable(data, o, &misfit);
    if (table.isEmpty()) {
        error(input, 0,
              QStringLiteral("「%1」は %2 で書けないので、何も書き出しませんでした")
                  .arg(misfit, encodingOptionName(o.encoding)));
        return kNothingWritten;
    }
    if (platform::writeBytesAtomic(outPath, table, &problem) != platform::FileStatus::Ok) {
        error({}, 0, problem);
        return kNothingWritten;
    }
    // Auto, the default, is reported as UTF-8, matching the help text's BOM-prefixed UTF-8 default
    // for exports.
    if (!quiet_)
        con_.out(
            QStringLiteral("%1 に %2 問を書きました (%3)。\n")
                .arg(outPath)
                .arg(data.records.size())
                .arg(o.encoding == InputEncoding::Auto ? QStringLiteral("UTF-8") : encodingOptionName(o.encoding)));
    return kDone;
}

} // namespace

// Entry point for the command line: one Runner per call, so quiet and progress state never carry
// over between runs.
int run(const QStringList& args, const Console& console, const MeasureText& measure)
{
    Runner r(console, measure);
    return r.run(args);
}

} // namespace tqimport
