/*
 * Plays a sound file from the program's sound folder on the one multimedia channel, closing that
 * channel first, and reports a missing device or a failed open with the multimedia layer's reply.
 * Sound off or a missing file returns Played without touching the device.
 */
#include "core/sound.h"
#include "core/settings.h"
#include "platform/filesys.h"
#include "platform/mci.h"
#include "platform/program.h"

namespace tq::sound {

Played play(const QString& fileName)
{
    Played out;
    if (!settings().soundOn)
        return out;
    // Frees the alias "mcifile" so the open below can take it again; a sound still playing is cut
    // off.
    stop(); // closing a closed channel is no concern
    const QString path = platform::programPath(QStringLiteral("サウンド")) + platform::separator() + fileName;
    if (!platform::fileexists(path))
        return out; // a missing sound is silence, not an error
    QString reply;
    const long code = platform::mcisend(
        QStringLiteral("open ") + platform::shortpath(path) + QStringLiteral(" alias mcifile "), reply);
    // NoDevice is kept apart from Failed so a machine without sound goes on silently.
    if (code == platform::kMciErrNoDevice) {
        out.outcome = Outcome::NoDevice;
        out.error = reply;
        return out;
    }
    if (code != 0) {
        out.outcome = Outcome::Failed;
        out.error = reply;
        return out;
    }
    platform::mcisend(QStringLiteral("play mcifile notify"), reply);
    return out;
}

void stop()
{
    QString reply;
    platform::mcisend(QStringLiteral("close mcifile"), reply);
}

} // namespace tq::sound
