#include "screens/tell.h"
#include "core/settings.h"
#include "core/sound.h"
#include "platform/filesys.h"
#include "platform/msgbox.h"
#include "platform/program.h"
#include "platform/textfile.h"

namespace tq::tell {

namespace {
QString g_warnedSettingsPath;
bool g_keptSettingsTold = false;
bool g_noSoundDeviceTold = false;
} // namespace

Problem saveSettings()
{
    const Problem p = tq::saveSettings();
    if (p.ok()) {
        g_warnedSettingsPath.clear();
        return p;
    }
    // A run that writes nothing has said so as it began, for the settings too.
    if (g_warnedSettingsPath != settingsFilePath() && !platform::writesRefused()) {
        g_warnedSettingsPath = settingsFilePath();
        platform::msgbox(QStringLiteral("設定を保存できませんでした。このまま続けられますが、"
                                        "今回の設定は次回の起動に残りません。\n")
                             + p.text(),
                         platform::vbExclamation);
    }
    return p;
}

bool loadSettings()
{
    if (!platform::fileexists(settingsFilePath()) && !saveSettings().ok() && !platform::fileexists(settingsFilePath()))
        return false;
    const bool loaded = tq::loadSettings().ok();
    if (const Problem kept = tq::settingsFileKept(); !kept.ok() && !g_keptSettingsTold) {
        g_keptSettingsTold = true;
        // Every save is refused for the same reason: this box says it for all of them.
        g_warnedSettingsPath = settingsFilePath();
        platform::msgbox(QStringLiteral("設定ファイルを読みこめませんでした。このまま続けられますが、"
                                        "設定は前回のものではありません。\n")
                             + kept.text(),
                         platform::vbExclamation);
    }
    return loaded;
}

bool playSound(const QString& fileName)
{
    const sound::Played played = sound::play(fileName);
    switch (played.outcome) {
    case sound::Outcome::Played:
        return true;
    case sound::Outcome::NoDevice:
        // A machine without sound (a remote desktop, a server): the drill goes on in
        // silence, and the user hears about it once, not at every answer.
        if (!g_noSoundDeviceTold) {
            g_noSoundDeviceTold = true;
            platform::msgbox(QStringLiteral("音を出す装置が使えないため、効果音と音楽を鳴らさずに続けます。\n")
                                 + played.error,
                             platform::vbInformation | platform::vbOKOnly, platform::kAppTitle);
        }
        return true;
    case sound::Outcome::Failed:
        platform::msgbox(played.error, platform::vbCritical | platform::vbOKOnly, platform::kAppTitle);
        return false;
    }
    return true;
}

void forget()
{
    g_warnedSettingsPath.clear();
    g_keptSettingsTold = false;
    g_noSoundDeviceTold = false;
}

void problem(const Problem& p, const QString& title) { platform::msgbox(p.text(), platform::vbExclamation, title); }

} // namespace tq::tell
