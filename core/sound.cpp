#include "core/module1.h"
#include "platform/mci.h"
#include "platform/msgbox.h"
#include "platform/program.h"

namespace tq {

QString shortpath(const QString& path) { return platform::shortpath(path); }

long mcisend(const QString& command, QString& reply) { return platform::mcisend(command, reply); }

bool playsound(const QString& fileName)
{
    if (!shared().soundOn)
        return true;
    QString reply;
    mcisend(QStringLiteral("close mcifile"), reply); // closing a closed channel is no concern
    const QString path = platform::programPath(QStringLiteral("サウンド")) + platform::separator() + fileName;
    if (!fileexists(path))
        return true; // a missing sound is silence, not an error
    reply.clear();
    const long code = mcisend(QStringLiteral("open ") + shortpath(path) + QStringLiteral(" alias mcifile "), reply);
    if (code == platform::kMciErrNoDevice) {
        // A machine without sound (a remote desktop, a server): the drill goes on in
        // silence, and the user hears about it once, not at every answer.
        SharedState& s = shared();
        if (!s.noSoundDeviceTold) {
            s.noSoundDeviceTold = true;
            platform::msgbox(QStringLiteral("音を出す装置が使えないため、効果音と音楽を鳴らさずに続けます。\n") + reply,
                             platform::vbInformation | platform::vbOKOnly, platform::kAppTitle);
        }
        return true;
    }
    if (code != 0) {
        platform::msgbox(reply, platform::vbCritical | platform::vbOKOnly, platform::kAppTitle);
        return false;
    }
    mcisend(QStringLiteral("play mcifile notify"), reply);
    return true;
}

} // namespace tq
