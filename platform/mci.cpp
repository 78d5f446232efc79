/*
 * Emulates a small command-string multimedia interface on top of SDL2_mixer, whose functions are
 * bound when the library is first needed. mcisend splits the command into words and dispatches to
 * openDevice, playDevice or closeDevice. These share two globals: whether the audio device is
 * open, and the one loaded music stream. The audio device is opened by the first open command
 * whose file passes its checks, and it stays open until mciCloseAudio. Each failure returns a
 * numeric code and writes a message into reply.
 */
#include "platform/mci.h"
#include "platform/sharedlibrary.h"
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStringList>
#include <SDL.h>
#include <SDL_mixer.h>
#include <cstdlib>

namespace platform {
namespace {

// Codes as the Windows multimedia layer numbers them, so that callers see the
// familiar values.
constexpr long kErrUnrecognizedCommand = 261;
constexpr long kErrNotOpen = 263;
constexpr long kErrFileNotFound = 275;
constexpr long kErrDuplicateAlias = 289;
constexpr long kErrInvalidFile = 296;

// The only alias accepted; any other name in a command is not recognised.
const QString kAlias = QStringLiteral("mcifile");

bool g_audioOpen = false;
Mix_Music* g_music = nullptr;

TQ_LAZY_FUNCTION(SDL_GetError);
TQ_LAZY_FUNCTION(SDL_InitSubSystem);
TQ_LAZY_FUNCTION(SDL_QuitSubSystem);
TQ_LAZY_FUNCTION(Mix_OpenAudio);
TQ_LAZY_FUNCTION(Mix_CloseAudio);
TQ_LAZY_FUNCTION(Mix_GetSoundFonts);
TQ_LAZY_FUNCTION(Mix_SetSoundFonts);
TQ_LAZY_FUNCTION(Mix_LoadMUS);
TQ_LAZY_FUNCTION(Mix_FreeMusic);
TQ_LAZY_FUNCTION(Mix_PlayMusic);
TQ_LAZY_FUNCTION(Mix_HaltMusic);
TQ_LAZY_FUNCTION(Mix_PlayingMusic);

// Empty when the mixer library (SDL comes with it) is open and bound, else why not.
const QString& mixerProblem()
{
    static const QString problem = [] {
        static platform::SharedLibrary mixer(TQ_SONAME_SDL2_MIXER);
        QString error;
        // Computed once per process, so a library that failed to open or bind is not tried again.
        // The && chain stops at the first failure, which leaves that failure's message in error.
        const bool ok = mixer.open(error) && TQ_BIND(mixer, SDL_GetError, error)
            && TQ_BIND(mixer, SDL_InitSubSystem, error) && TQ_BIND(mixer, SDL_QuitSubSystem, error)
            && TQ_BIND(mixer, Mix_OpenAudio, error) && TQ_BIND(mixer, Mix_CloseAudio, error)
            && TQ_BIND(mixer, Mix_GetSoundFonts, error) && TQ_BIND(mixer, Mix_SetSoundFonts, error)
            && TQ_BIND(mixer, Mix_LoadMUS, error) && TQ_BIND(mixer, Mix_FreeMusic, error)
            && TQ_BIND(mixer, Mix_PlayMusic, error) && TQ_BIND(mixer, Mix_HaltMusic, error)
            && TQ_BIND(mixer, Mix_PlayingMusic, error);
        return ok ? QString() : error;
    }();
    return problem;
}

QString sdlReason()
{
    // An empty SDL error text becomes a fixed Japanese "unknown cause" text, so messages never end
    // in empty parentheses.
    const QString reason = QString::fromUtf8(SDL_GetError()).trimmed();
    return reason.isEmpty() ? QStringLiteral("原因不明") : reason;
}

// Debian's SDL2_mixer finds the General MIDI SoundFont by itself; only when the
// SoundFont it would use is missing (another distribution, a removed alternative)
// is one of the usual ones chosen, and never over the user's SDL_SOUNDFONTS.
void chooseSoundFont()
{
    if (std::getenv("SDL_SOUNDFONTS"))
        return;
    // The current setting may list several paths separated by ':' or ';'. If any one of them is an
    // existing file, nothing is changed.
    if (const char* current = Mix_GetSoundFonts()) {
        for (const QString& path :
             QString::fromUtf8(current).split(QRegularExpression(QStringLiteral("[:;]")), Qt::SkipEmptyParts))
            if (QFileInfo(path).isFile())
                return;
    }
    static const char* const candidates[] = {
        "/usr/share/sounds/sf2/default-GM.sf2",
        "/usr/share/sounds/sf2/TimGM6mb.sf2",
        "/usr/share/sounds/sf2/FluidR3_GM.sf2",
        "/usr/share/soundfonts/default.sf2",
    };
    // The first candidate that exists wins, so the order of the list matters; when none exists,
    // the mixer's setting is left alone.
    for (const char* path : candidates) {
        if (QFileInfo(QString::fromUtf8(path)).isFile()) {
            Mix_SetSoundFonts(path);
            return;
        }
    }
}

// The device is opened on the first open command and then kept for the whole run;
// a failure is retried at the next open (a device may have appeared meanwhile).
bool openAudio(QString& error)
{
    if (g_audioOpen)
        return true;
    if (!mixerProblem().isEmpty()) {
        error = QStringLiteral("サウンド装置を開けません。%1").arg(mixerProblem());
        return false;
    }
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        error = QStringLiteral("サウンド装置を開けません（%1）。").arg(sdlReason());
        return false;
    }
    // Opens 44100 Hz, default sample format, 2 channels and 2048-sample chunks. On failure the
    // audio subsystem is shut again, so the next open starts from scratch.
    if (Mix_OpenAudio(44100, MIX_DEFAULT_FORMAT, 2, 2048) != 0) {
        error = QStringLiteral("サウンド装置を開けません（%1）。").arg(sdlReason());
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return false;
    }
    // The SoundFont is checked only after the mixer is open, once per opening of the device.
    chooseSoundFont();
    g_audioOpen = true;
    return true;
}

bool isMidiName(const QString& path)
{
    const QString suffix = QFileInfo(path).suffix().toLower();
    return suffix == u"mid" || suffix == u"midi" || suffix == u"kar";
}

long fail(long code, const QString& text, QString& reply)
{
    reply = text;
    return code;
}

long closeDevice(QString& reply)
{
    if (!g_music)
        return fail(kErrNotOpen, QStringLiteral("指定されたデバイスは開かれていないか、認識されていません。"), reply);
    Mix_HaltMusic();
    Mix_FreeMusic(g_music);
    g_music = nullptr;
    return 0;
}

long openDevice(QString path, QString& reply)
{
    if (g_music)
        return fail(kErrDuplicateAlias,
                    QStringLiteral("別名 %1 は既に使われています。先に閉じてください。").arg(kAlias), reply);
    // Surrounding quotes are dropped, so "\"a b.mid\"" becomes "a b.mid"; a lone '"' (size 1) is
    // kept.
    if (path.size() >= 2 && path.startsWith(u'"') && path.endsWith(u'"'))
        path = path.mid(1, path.size() - 2);
    const QFileInfo info(path);
    if (path.isEmpty() || !info.isFile())
        return fail(
            kErrFileNotFound,
            QStringLiteral("指定されたファイルが見つかりません（%1）。パスとファイル名を確認してください。").arg(path),
            reply);
    // Only the extension decides, so .mid, .midi and .kar files are checked and a MIDI file with
    // another extension is not.
    if (isMidiName(path)) {
        // A damaged MIDI file loads and plays silence, so look at its header first.
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly) || f.read(4) != "MThd")
            return fail(kErrInvalidFile,
                        QStringLiteral("ファイル %1 は MIDI ファイルではないか、壊れています。").arg(info.fileName()),
                        reply);
    }
    QString error;
    // The device is opened only after the file has passed its checks, so a missing file gets its
    // own code even when no audio device exists.
    if (!openAudio(error))
        return fail(kMciErrNoDevice, error, reply);
    Mix_Music* music = Mix_LoadMUS(QFile::encodeName(path).constData());
    if (!music)
        return fail(kErrInvalidFile,
                    QStringLiteral("ファイル %1 を再生できません（%2）。形式が正しくないか、壊れています。")
                        .arg(info.fileName(), sdlReason()),
                    reply);
    g_music = music;
    return 0;
}

long playDevice(QString& reply)
{
    if (!g_music)
        return fail(kErrNotOpen, QStringLiteral("指定されたデバイスは開かれていないか、認識されていません。"), reply);
    // Plays once (loops = 1), and the call returns while the music plays. "notify" is only
    // accepted by the parser.
    if (Mix_PlayMusic(g_music, 1) != 0)
        return fail(kMciErrNoDevice, QStringLiteral("再生を始められません（%1）。").arg(sdlReason()), reply);
    return 0;
}

} // namespace

long mcisend(const QString& command, QString& reply)
{
    const QString text = command.trimmed();
    const QStringList words = text.split(u' ', Qt::SkipEmptyParts);
    const auto is = [](const QString& word, const char* expected) {
        return word.compare(QLatin1String(expected), Qt::CaseInsensitive) == 0;
    };

    // Words are compared case-insensitively, and the alias must be mcifile.
    if (words.size() == 2 && is(words[0], "close") && is(words[1], "mcifile"))
        return closeDevice(reply);
    if ((words.size() == 2 || words.size() == 3) && is(words[0], "play") && is(words[1], "mcifile")
        && (words.size() == 2 || is(words[2], "notify")))
        return playDevice(reply);
    if (words.size() >= 3 && is(words[0], "open")) {
        // The path is everything between "open " and the final " alias mcifile",
        // spaces included.
        const QString tail = QStringLiteral(" alias ") + kAlias;
        if (text.endsWith(tail, Qt::CaseInsensitive)) {
            // 5 is the length of "open ". Example: "open a b.wav alias mcifile" has 26 characters;
            // 26 − 5 − 14 gives 7, so the path is "a b.wav".
            const qsizetype length = text.size() - 5 - tail.size();
            const QString path = length > 0 ? text.mid(5, length) : QString();
            return openDevice(path, reply);
        }
    }
    return fail(kErrUnrecognizedCommand, QStringLiteral("認識できないコマンドです（%1）。").arg(text), reply);
}

QString shortpath(const QString& path)
{
    // Only an existence check: any existing path is returned as given.
    if (path.isEmpty() || !QFileInfo::exists(path))
        return QString();
    return path;
}

// g_audioOpen is tested first, so the mixer function is called only after the library was bound
// and the device opened.
bool mciPlaying() { return g_audioOpen && g_music && Mix_PlayingMusic() != 0; }

// The not-open message closeDevice may leave in reply is discarded. The device is then shut in the
// reverse order of openAudio.
void mciCloseAudio()
{
    QString reply;
    closeDevice(reply);
    if (!g_audioOpen)
        return;
    Mix_CloseAudio();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    g_audioOpen = false;
}

} // namespace platform
