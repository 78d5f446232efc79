#pragma once
#include <QString>

// The program's sounds on the one multimedia channel "mcifile": every sound first closes
// it, so a new sound cuts off the last one.
namespace tq::sound {

enum class Outcome {
    Played, // playing, or silence by choice (sound off, no such file)
    NoDevice, // the machine has no sound: the drill goes on in silence
    Failed, // the file could not be opened
};
struct Played {
    Outcome outcome = Outcome::Played;
    QString error; // the multimedia layer's own words, for NoDevice and Failed
};

// A file of the folder "サウンド": the right and wrong chimes, the lesson-end music.
inline const QString kRight = QStringLiteral("PINPON.WAV");
inline const QString kWrong = QStringLiteral("PASS.WAV");
inline const QString kLessonEnd = QStringLiteral("Coffee.mid");

// Plays when sound is on (the setting); returns without waiting.
Played play(const QString& fileName);
// Ends whatever plays.
void stop();

} // namespace tq::sound
