#pragma once
#include "platform/mci.h"
#include <QByteArray>
#include <QtGlobal>

namespace tqtest {

// A machine without any usable audio device, for as long as the object lives: SDL is
// asked for a driver that does not exist, and the device is opened afresh on either side.
class NoAudioDevice {
public:
    NoAudioDevice() : saved_(qgetenv("SDL_AUDIODRIVER"))
    {
        platform::mciCloseAudio();
        qputenv("SDL_AUDIODRIVER", "no-such-driver");
    }
    ~NoAudioDevice()
    {
        platform::mciCloseAudio();
        qputenv("SDL_AUDIODRIVER", saved_);
    }
    NoAudioDevice(const NoAudioDevice&) = delete;
    NoAudioDevice& operator=(const NoAudioDevice&) = delete;

private:
    QByteArray saved_;
};

} // namespace tqtest
