/*
 * Maps encoding names for the command line and for display, and decodes an input file's bytes into
 * text. Under Auto, decodeInput tries a byte order mark, then valid UTF-8, then the uchardet
 * library, which is loaded at run time; without a usable answer it falls back to whether the bytes
 * decode as CP932. It then decodes and reports the line of the first unreadable byte or NUL. The
 * kNames table drives the display names, the option names and the list of choices alike.
 */
#include "import/importcore.h"
#include "platform/sharedlibrary.h"
#include "platform/textfile.h"
#include <QStringDecoder>
#include <memory>
#include <uchardet/uchardet.h>

namespace tqimport {

namespace {

struct EncodingName {
    InputEncoding enc;
    const char* option; // what --encoding takes and shows
    const char* display; // what the user is told
};

// Its order is the order choosableEncodings returns, with Auto first.
const EncodingName kNames[] = {
    {InputEncoding::Auto, "auto", "自動"},
    {InputEncoding::Utf8, "utf-8", "UTF-8"},
    {InputEncoding::Cp932, "cp932", "CP932 (シフトJIS)"},
    {InputEncoding::EucJp, "euc-jp", "EUC-JP"},
    {InputEncoding::Utf16LE, "utf-16le", "UTF-16LE"},
    {InputEncoding::Utf16BE, "utf-16be", "UTF-16BE"},
    {InputEncoding::Windows1252, "windows-1252", "Windows-1252 (西欧)"},
    {InputEncoding::Latin1, "latin1", "Latin-1"},
};

QString displayName(InputEncoding enc)
{
    for (const EncodingName& n : kNames)
        if (n.enc == enc)
            return QString::fromUtf8(n.display);
    return {};
}

// 1-based line of a position in decoded text (CR LF, CR and LF each end a line).
int lineOf(const QString& text, qsizetype pos)
{
    int line = 1;
    for (qsizetype i = 0; i < pos && i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == u'\n' || (c == u'\r' && (i + 1 >= text.size() || text[i + 1] != u'\n')))
            ++line;
    }
    return line;
}

// Same for raw bytes in an ASCII-compatible encoding.
int lineOfBytes(QByteArrayView bytes, qsizetype pos)
{
    int line = 1;
    for (qsizetype i = 0; i < pos && i < bytes.size(); ++i) {
        const char c = bytes[i];
        if (c == '\n' || (c == '\r' && (i + 1 >= bytes.size() || bytes[i + 1] != '\n')))
            ++line;
    }
    return line;
}

// First byte offset where UTF-8 goes wrong.
qsizetype firstBadUtf8(QByteArrayView b)
{
    // The lead byte sets the sequence length and only that slice is checked. A stray continuation
    // byte has length 1 and fails, and a sequence cut off at the end is checked on its shorter
    // slice. Returns the size when every byte is good.
    for (qsizetype i = 0; i < b.size();) {
        qsizetype len = 1;
        const auto c = static_cast<unsigned char>(b[i]);
        if (c >= 0xF0)
            len = 4;
        else if (c >= 0xE0)
            len = 3;
        else if (c >= 0xC0)
            len = 2;
        if (!platform::isValidUtf8(b.sliced(i, std::min(len, b.size() - i))))
            return i;
        i += len;
    }
    return b.size();
}

// Decodes with Qt's converters; false when a byte has no meaning there.
bool decodeWith(QByteArrayView bytes, const char* name, QString& text)
{
    QStringDecoder dec(name, QStringConverter::Flag::Stateless);
    // An encoding Qt does not provide counts as undecodable.
    if (!dec.isValid())
        return false;
    text = dec.decode(bytes);
    return !dec.hasError();
}

bool hasKana(const QString& text)
{
    // U+3041 to U+30FF covers hiragana and katakana.
    for (QChar c : text)
        if (c.unicode() >= 0x3041 && c.unicode() <= 0x30FF)
            return true;
    return false;
}

TQ_LAZY_FUNCTION(uchardet_new);
TQ_LAZY_FUNCTION(uchardet_delete);
TQ_LAZY_FUNCTION(uchardet_handle_data);
TQ_LAZY_FUNCTION(uchardet_data_end);
TQ_LAZY_FUNCTION(uchardet_get_charset);

bool detectorAvailable()
{
    // The library is opened and all five functions bound once per process. If any step fails, the
    // detector is never used.
    static const bool available = [] {
        static platform::SharedLibrary uchardet(TQ_SONAME_UCHARDET);
        QString error;
        return uchardet.open(error) && TQ_BIND(uchardet, uchardet_new, error)
            && TQ_BIND(uchardet, uchardet_delete, error) && TQ_BIND(uchardet, uchardet_handle_data, error)
            && TQ_BIND(uchardet, uchardet_data_end, error) && TQ_BIND(uchardet, uchardet_get_charset, error);
    }();
    return available;
}

// For text the detector cannot place (or no detector): the nearest that decodes.
InputEncoding nearestThatDecodes(QByteArrayView bytes)
{
    QString scratch;
    return decodeWith(bytes, "windows-31j", scratch) ? InputEncoding::Cp932 : InputEncoding::Windows1252;
}

// The packaged detector's guess among the encodings we read.
InputEncoding detectLegacy(QByteArrayView bytes)
{
    if (!detectorAvailable())
        return nearestThatDecodes(bytes);
    // The unique_ptr frees the detector on every return path.
    std::unique_ptr<std::remove_pointer_t<uchardet_t>, void (*)(uchardet_t)> ud(uchardet_new(), uchardet_delete);
    uchardet_handle_data(ud.get(), bytes.data(), size_t(bytes.size()));
    uchardet_data_end(ud.get());
    // The charset name is upper-cased before it is compared.
    const QByteArray name = QByteArray(uchardet_get_charset(ud.get())).toUpper();
    if (name == "SHIFT_JIS" || name == "CP932" || name == "WINDOWS-31J")
        return InputEncoding::Cp932;
    if (name == "EUC-JP")
        return InputEncoding::EucJp;
    if (name.startsWith("WINDOWS-125") || name.startsWith("ISO-8859"))
        return InputEncoding::Windows1252;
    return nearestThatDecodes(bytes); // something we do not read (Korean, Chinese, Cyrillic …)
}

} // namespace

std::optional<InputEncoding> parseEncodingName(const QString& name)
{
    // Case, "-" and "_" are ignored. Example: "Shift_JIS" becomes "shiftjis", so Cp932; "UTF-16"
    // means Utf16LE; "" means Auto; an unknown name gives nullopt.
    const QString n = name.trimmed().toLower().remove(u'-').remove(u'_');
    if (n.isEmpty() || n == u"auto")
        return InputEncoding::Auto;
    if (n == u"utf8")
        return InputEncoding::Utf8;
    if (n == u"cp932" || n == u"sjis" || n == u"shiftjis" || n == u"ms932" || n == u"windows31j")
        return InputEncoding::Cp932;
    if (n == u"eucjp")
        return InputEncoding::EucJp;
    if (n == u"utf16" || n == u"utf16le")
        return InputEncoding::Utf16LE;
    if (n == u"utf16be")
        return InputEncoding::Utf16BE;
    if (n == u"windows1252" || n == u"cp1252")
        return InputEncoding::Windows1252;
    if (n == u"latin1" || n == u"iso88591")
        return InputEncoding::Latin1;
    return std::nullopt;
}

QString encodingOptionName(InputEncoding enc)
{
    for (const EncodingName& n : kNames)
        if (n.enc == enc)
            return QString::fromLatin1(n.option);
    return {};
}

QList<InputEncoding> choosableEncodings()
{
    QList<InputEncoding> all;
    for (const EncodingName& n : kNames)
        all << n.enc;
    return all;
}

Decoded decodeInput(const QByteArray& bytes, InputEncoding enc)
{
    Decoded d;
    QByteArrayView body(bytes);
    if (enc == InputEncoding::Auto) {
        // A byte order mark outranks the UTF-8 check, and pure ASCII counts as valid UTF-8.
        if (body.startsWith("\xFF\xFE"))
            enc = InputEncoding::Utf16LE;
        else if (body.startsWith("\xFE\xFF"))
            enc = InputEncoding::Utf16BE;
        else if (body.startsWith("\xEF\xBB\xBF") || platform::isValidUtf8(body))
            enc = InputEncoding::Utf8;
        else {
            enc = detectLegacy(body);
            // Only the detector's answer is marked uncertain.
            d.certain = false;
        }
    }
    d.encoding = enc;
    d.encodingName = displayName(enc);
    bool clean = true;
    switch (enc) {
    case InputEncoding::Utf16LE:
    case InputEncoding::Utf16BE: {
        const bool le = enc == InputEncoding::Utf16LE;
        // A mark is removed only when it matches the chosen byte order. An odd byte count is
        // always unreadable.
        if (body.startsWith(le ? "\xFF\xFE" : "\xFE\xFF"))
            body = body.sliced(2);
        clean = body.size() % 2 == 0 && decodeWith(body, le ? "UTF-16LE" : "UTF-16BE", d.text);
        break;
    }
    case InputEncoding::Utf8:
        if (body.startsWith("\xEF\xBB\xBF")) {
            body = body.sliced(3);
            d.encodingName = QStringLiteral("UTF-8 (BOM)");
        }
        // Invalid UTF-8 is found in the bytes themselves, so the error line comes from
        // lineOfBytes.
        if (!platform::isValidUtf8(body)) {
            d.errorLine = lineOfBytes(body, firstBadUtf8(body));
            d.error = QStringLiteral("UTF-8 として読めないバイトがあります");
            return d;
        }
        d.text = QString::fromUtf8(body);
        break;
    case InputEncoding::Cp932:
        d.text = platform::decodeCp932(body, &clean);
        break;
    case InputEncoding::EucJp:
        clean = decodeWith(body, "EUC-JP", d.text);
        break;
    case InputEncoding::Windows1252:
        clean = decodeWith(body, "windows-1252", d.text);
        break;
    case InputEncoding::Latin1:
        d.text = QString::fromLatin1(body);
        break;
    case InputEncoding::Auto:
        break;
    }
    if (!clean) {
        const qsizetype bad = d.text.indexOf(QChar(0xFFFD));
        // The line of the first replacement character; 0 when there is none, for example with an
        // odd UTF-16 length.
        d.errorLine = bad < 0 ? 0 : lineOf(d.text, bad);
        d.error = QStringLiteral("%1 として読めないバイトがあります").arg(d.encodingName);
        return d;
    }
    // A Japanese guess that reads as kana is as good as certain.
    if (!d.certain && (enc == InputEncoding::Cp932 || enc == InputEncoding::EucJp) && hasKana(d.text))
        d.certain = true;
    // An unmarked UTF-16 file looks like text with a NUL after every letter.
    if (d.text.contains(QChar(0))) {
        // The NUL error is reported but the decoded text is still returned.
        d.errorLine = lineOf(d.text, d.text.indexOf(QChar(0)));
        d.error = QStringLiteral("NUL 文字があります (BOM のない UTF-16 なら文字コードに utf-16le を指定してください)");
    }
    return d;
}

} // namespace tqimport
