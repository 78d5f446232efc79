#pragma once
#include <QStringView>
#include <array>
#include <span>

namespace vb {
class Form;
}

// The nine fixed colour schemes of the drill screen, as one table: one row per
// control (by its object name, "Form2" for the window's background), one back colour
// per scheme. Rows are applied in table order.
namespace tq {

constexpr int kColourSchemeCount = 9;
constexpr qint64 kSchemeKeepsColour = -1; // the scheme leaves this control's colour as it is

struct ColourSchemeRow {
    QStringView control;
    std::array<qint64, kColourSchemeCount> back; // &H00BBGGRR or kSchemeKeepsColour
};

std::span<const ColourSchemeRow> colourSchemeTable();

// Sets the back colours of scheme n on the drill form's controls. Any n outside
// 0..8 changes nothing and returns false.
bool applyColourScheme(int n, vb::Form& drill);

// Only schemes whose three answer rows share one colour highlight the row under the pointer.
bool schemeHasPointerHighlights(int n);

} // namespace tq
