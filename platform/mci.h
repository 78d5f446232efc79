#pragma once
#include <QString>

// The multimedia command channel. One SDL2_mixer music stream stands in for the
// device opened under the alias "mcifile"; the three commands the program sends
// are understood:
//   "close mcifile"                 stops and frees whatever is open
//   "open <path> alias mcifile "    loads a .wav or .mid file (the path may hold spaces)
//   "play mcifile notify"           starts playing and returns at once
// Any other command, or a failed open, returns a non-zero code and puts the error
// text into `reply` (reply is left as it was on success).
namespace platform {

long mcisend(const QString& command, QString& reply);

// The code of an open that failed because no audio device could be opened (none
// exists, or none is usable), as opposed to a file that cannot be played.
constexpr long kMciErrNoDevice = 262;

// The path itself when it exists (there are no short names here), "" otherwise.
QString shortpath(const QString& path);

// For tests: whether the channel is playing right now.
bool mciPlaying();
// For tests: closes the channel and the audio device, so that the next open opens the
// device again (under whatever SDL_AUDIODRIVER then names).
void mciCloseAudio();

} // namespace platform
