#pragma once

// The drill screen's geometry in twips, shared by the screen that lays itself out by it
// and by the import, which sizes a new file's fields so that its texts show whole.
namespace tq::drillgeometry {

// The window's width: never narrower than the designed window, never wider than a
// screen of the time.
inline constexpr double kMinWidth = 4070;
inline constexpr int kMaxWidth = 12000;
inline constexpr double kMinHeight = 3336;

// How much narrower than the window the question field and the answer rows are.
inline constexpr double kQuestionInset = 528;
inline constexpr double kAnswerInset = 1164;

// Everything below the question field but the three answer rows: the gaps, the progress
// bar and the command row.
inline constexpr double kBelowQuestion = 1896;

// The fields' text at the program's default size: 11-point bold ＭＳ 明朝, each field with
// a sunken border two pixels wide.
inline constexpr double kDefaultFontPoints = 11;
inline constexpr int kFieldBorderPixels = 2;
inline constexpr const char16_t* kFieldFontName = u"ＭＳ 明朝";

} // namespace tq::drillgeometry
