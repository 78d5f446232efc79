/*
 * Turns one input file into import plans and writes them out. planImport opens the file and takes
 * the format from the request or from detectFormat. It passes the bytes or the path to readCsv,
 * readKvtml or readApkg, with the request's settings merged into that reader's options, and gets
 * one Source per deck. makeOutput turns each Source into an ImportOutput: pictures planned, rows
 * checked, duplicate answers flagged, heights chosen and data file bytes built. writeImport is a
 * separate step that copies the pictures and then writes the data file.
 */
#include "import/importcore.h"
#include "platform/filesys.h"
#include <QFile>
#include <QFileInfo>
#include <QHash>

namespace tqimport {

std::optional<InputFormat> parseFormatName(const QString& name)
{
    const QString n = name.trimmed().toLower();
    // Empty or "auto" gives Auto; an unknown name gives nullopt.
    if (n.isEmpty() || n == u"auto")
        return InputFormat::Auto;
    if (n == u"csv" || n == u"txt")
        return InputFormat::Csv;
    if (n == u"tsv")
        return InputFormat::Tsv;
    if (n == u"kvtml")
        return InputFormat::Kvtml;
    if (n == u"apkg" || n == u"anki")
        return InputFormat::Apkg;
    return std::nullopt;
}

InputFormat detectFormat(const QString& path, QByteArrayView head)
{
    const QString suffix = QFileInfo(path).suffix().toLower();
    // The ZIP signature wins over any suffix, so a zipped file named .csv is read as apkg.
    if (suffix == u"apkg" || suffix == u"colpkg" || head.startsWith("PK\x03\x04"))
        return InputFormat::Apkg;
    // Besides the suffix, "<kvtml" anywhere in the first 512 bytes marks a KVTML file.
    if (suffix == u"kvtml" || head.first(std::min<qsizetype>(512, head.size())).contains("<kvtml"))
        return InputFormat::Kvtml;
    if (suffix == u"tsv" || suffix == u"tab")
        return InputFormat::Tsv;
    return InputFormat::Csv;
}

QList<Diagnostic> duplicateAnswers(const QList<Record>& records)
{
    QHash<QString, QList<int>> lines;
    QStringList order;
    for (const Record& r : records) {
        const QString key = r.answer.trimmed();
        auto& l = lines[key];
        // A key enters order when its second line arrives, so only repeated answers are reported,
        // in the order their second occurrence appears.
        if (l.size() == 1)
            order << key;
        l << r.line;
    }
    QList<Diagnostic> out;
    for (const QString& key : order) {
        const QList<int>& l = lines[key];
        QStringList numbers;
        // At most ten line numbers are listed: thirteen lines give ten numbers plus "ほか 3".
        for (qsizetype i = 0; i < l.size() && i < 10; ++i)
            numbers << QString::number(l[i]);
        if (l.size() > 10)
            numbers << QStringLiteral("ほか %1").arg(l.size() - 10);
        out.append({l.first(),
                    QStringLiteral("解答「%1」が %2 行にあります (%3 行目)。選択肢に同じ答えが二つ並ぶことがあります")
                        .arg(key)
                        .arg(l.size())
                        .arg(numbers.join(QStringLiteral(", ")))});
    }
    return out;
}

QString describe(const Diagnostic& d)
{
    return d.line > 0 ? QStringLiteral("%1 行目: %2").arg(d.line).arg(d.text) : d.text;
}

QString tooFewToDrill(int count)
{
    // An empty string means the count is enough to drill.
    if (tq::datafile::canDrill(count))
        return {};
    return QStringLiteral("問題が %1 問しかありません。ドリルは問題が %2 問より少ない問題データ―を読みこみません")
        .arg(count)
        .arg(tq::datafile::kMinQuestions);
}

// Characters a name cannot hold become "_", deck levels "・".
QString dataFileName(const QString& base)
{
    QString name = base;
    // Deck levels "Deck::Sub" become "Deck・Sub" before the per-character replacement could turn
    // the colons into "_".
    name.replace(QStringLiteral("::"), QStringLiteral("・"));
    for (QChar& c : name)
        if (c.unicode() < 0x20 || c.unicode() == 0x7F || QStringView(u"\\/:*?\"<>|]").contains(c))
            c = u'_';
    name.replace(QStringLiteral(".."), QStringLiteral("_"));
    name = name.trimmed();
    // A name left empty or "." falls back to "import".
    if (name.isEmpty() || name == u".")
        name = QStringLiteral("import");
    // Characters are dropped from the end until typedNameProblem accepts the name, keeping at
    // least one character.
    while (!tq::datafile::typedNameProblem(name, QStringLiteral(".tqd")).isEmpty() && name.size() > 1)
        name.chop(1);
    return name + QStringLiteral(".tqd");
}

namespace {

ImportOutput makeOutput(Source& src, const ImportRequest& rq, const QString& name, const QString& description)
{
    ImportOutput out;
    out.suggestedName = dataFileName(name);
    // The deck name is set only when the source reported decks.
    out.deck = src.decks.isEmpty() ? QString() : src.description;
    out.description = description;
    out.warnings = src.warnings;
    // Pictures are planned before checkRows because planPictures rewrites questions to "%name" or
    // leaves them as text.
    out.pictures = planPictures(src.rows, rq.pictureFolder, out.warnings);
    QList<Diagnostic> skipped;
    checkRows(src.rows, out.records, skipped);
    out.skipped = int(skipped.size());
    for (const Diagnostic& s : skipped)
        out.warnings.append({s.line, s.text + QStringLiteral(" — 飛ばしました")});
    out.warnings += duplicateAnswers(out.records);
    // Heights come from the request first, then the source, and are fitted to the records only
    // when neither has them.
    if (rq.heights)
        out.heights = *rq.heights;
    else if (src.heights)
        out.heights = *src.heights;
    else {
        out.heights = fittingHeights(out.records, rq.measure);
        if (out.heights.question >= tq::datafile::kHeightMax || out.heights.answer >= tq::datafile::kHeightMax)
            out.warnings.append({0, QStringLiteral("とても長い問題か解答があり、ドリルでは全部は表示されません")});
    }
    // fit is forced on whichever heights were chosen.
    if (rq.fit)
        out.heights.fit = 1;
    QString misfit;
    out.bytes = buildDataFile(description, out.heights, out.records, &out.encoding, &misfit);
    // buildDataFile reports the encoding it used; anything but CP932 means UTF-8, and misfit names
    // the first character that did not fit CP932.
    if (out.encoding != platform::Encoding::Cp932)
        out.warnings.append(
            {0, QStringLiteral("シフトJIS (CP932) にない文字があるので UTF-8 で書きます。最初は %1 です").arg(misfit)});
    return out;
}

} // namespace

ImportPlan planImport(const ImportRequest& rq, const Progress& progress)
{
    ImportPlan plan;
    const QFileInfo in(rq.input);
    if (!in.exists() || !in.isFile()) {
        // The message tells a missing path apart from one that exists but is no plain file.
        plan.fatal = in.exists() ? QStringLiteral("ファイルではありません") : QStringLiteral("見つかりません");
        return plan;
    }
    QFile f(rq.input);
    if (!f.open(QIODevice::ReadOnly)) {
        plan.fatal = QStringLiteral("読みこめません (%1)").arg(f.errorString());
        return plan;
    }
    plan.format = rq.format;
    if (plan.format == InputFormat::Auto)
        plan.format = detectFormat(rq.input, f.peek(512));
    const QString base = in.completeBaseName();

    QList<Source> sources;
    if (plan.format == InputFormat::Apkg) {
        // The apkg reader takes the path rather than bytes, so the file is closed first.
        f.close();
        ApkgOptions o = rq.apkg;
        if (!rq.question.isEmpty())
            o.question = rq.question;
        if (!rq.answer.isEmpty())
            o.answer = rq.answer;
        sources = readApkg(rq.input, o, progress);
    } else {
        const QByteArray bytes = f.readAll();
        f.close();
        if (plan.format == InputFormat::Kvtml) {
            KvtmlOptions o = rq.kvtml;
            o.question = rq.question.isEmpty() ? o.question : rq.question;
            o.answer = rq.answer.isEmpty() ? o.answer : rq.answer;
            // Picture flags are switched on by either the request or the format options.
            o.pictures = o.pictures || rq.pictures;
            o.picturesAnywhere = o.picturesAnywhere || rq.picturesAnywhere;
            // The input's absolute folder is the base for relative image paths and for the picture
            // folder check.
            o.baseFolder = in.absolutePath();
            sources << readKvtml(bytes, o, progress);
        } else {
            CsvOptions o = rq.csv;
            o.questionColumn = rq.question.isEmpty() ? o.questionColumn : rq.question;
            o.answerColumn = rq.answer.isEmpty() ? o.answerColumn : rq.answer;
            o.tabByName = plan.format == InputFormat::Tsv;
            sources << readCsv(bytes, o, progress);
        }
    }
    // The first source's encoding, columns and decks describe the whole plan, and a fatal error in
    // it ends the plan.
    const Source& first = sources.first();
    plan.encodingName = first.encodingName;
    plan.encodingCertain = first.encodingCertain;
    plan.headerSkipped = first.headerSkipped;
    plan.columns = first.columns;
    plan.decks = first.decks;
    if (!first.fatal.isEmpty()) {
        plan.fatal = first.fatal;
        plan.fatalLine = first.fatalLine;
        return plan;
    }
    if (!plan.encodingCertain)
        plan.warnings.append(
            {0,
             QStringLiteral(
                 "文字コードを %1 と判断しました。文字化けしていたら、別の文字コードを選んでください (--encoding)")
                 .arg(plan.encodingName)});
    // Only several apkg decks get per-deck names like "base-deck"; a single deck keeps the file's
    // base name.
    const bool perDeck = plan.format == InputFormat::Apkg && sources.size() > 1;
    for (Source& src : sources) {
        // A later deck's fatal error becomes a warning, and the remaining decks are still
        // imported.
        if (!src.fatal.isEmpty()) {
            plan.warnings.append({0, QStringLiteral("デッキ「%1」: %2").arg(src.description, src.fatal)});
            continue;
        }
        const QString deck = src.description;
        // Description precedence: the request, then the source's description, then the file's base
        // name.
        const QString description = !rq.description.isEmpty() ? rq.description
            : !src.description.isEmpty()                      ? src.description
                                                              : base;
        const QString name = plan.format != InputFormat::Apkg ? base : perDeck ? base + u'-' + deck : base;
        plan.outputs << makeOutput(src, rq, name, description);
    }
    return plan;
}

bool writeImport(const ImportOutput& output, const QString& folder, const QString& name, QString& error)
{
    // The name is checked before anything is written, so a bad name leaves the disk untouched.
    if (const QString why = tq::datafile::typedNameProblem(name, QString()); !why.isEmpty()) {
        error = QStringLiteral("「%1」は使えません: %2").arg(name, why);
        return false;
    }
    const QString path = folder + u'/' + name;
    // A link could point anywhere; replacing through it would write outside the folder.
    const QFileInfo info(path);
    if (info.isSymLink()) {
        error = QStringLiteral("%1: リンクには書きこみません").arg(path);
        return false;
    }
    if (info.exists() && !info.isFile()) {
        error = QStringLiteral("%1: 同じ名前のフォルダーがあります").arg(path);
        return false;
    }
    // Pictures are copied first; if any copy fails, the data file is not written.
    if (!copyPictures(output.pictures, error))
        return false;
    return platform::writeBytesAtomic(path, output.bytes, &error) == platform::FileStatus::Ok;
}

} // namespace tqimport
