/*
 * Holds the drill screen's colour schemes as a table of back colours, one row per control and one
 * column per scheme. applyColourScheme walks the rows in order for one column. It skips entries
 * marked to keep their colour, colours the form itself when a row names the form, and otherwise
 * looks the control up by object name and colours it when it is a vb::Control.
 */
#include "screens/settings/colourschemes.h"
#include "platform/ui/controls.h"
#include "platform/ui/form.h"

namespace tq {

namespace {
// A short alias so the keep-colour entries fit the table's layout; only the three Shape1 rows use
// it, and only in scheme 1.
constexpr qint64 K = kSchemeKeepsColour;

// Schemes 7 and 8 colour the ovals in the opposite order of the answer rows; that is
// written out here rather than computed.
constexpr ColourSchemeRow kTable[] = {
    {u"Command1",
     {0x002BF99C, 0x00D8C583, 0x00FF80FF, 0x00F299B1, 0x0080FF80, 0x00C0C0C0, 0x000080FF, 0x004ECFFA, 0x0080C0FF}},
    {u"Command2",
     {0x002BF99C, 0x00D8C583, 0x00FF80FF, 0x00F299B1, 0x0080FF80, 0x00C0C0C0, 0x000080FF, 0x00FF00FF, 0x0000FFFF}},
    {u"Command3",
     {0x002BF99C, 0x00D8C583, 0x00FF80FF, 0x00F299B1, 0x0080FF80, 0x00C0C0C0, 0x000080FF, 0x00F299B1, 0x008080FF}},
    {u"Command4",
     {0x002BF99C, 0x00D8C583, 0x00FF80FF, 0x00F299B1, 0x0080FF80, 0x00C0C0C0, 0x000080FF, 0x00F299B1, 0x008080FF}},
    {u"Command7",
     {0x002BF99C, 0x00D8C583, 0x00FF80FF, 0x00F299B1, 0x0080FF80, 0x00C0C0C0, 0x000080FF, 0x00FFFF00, 0x0000FF00}},
    {u"Command8",
     {0x002BF99C, 0x00D8C583, 0x00FF80FF, 0x00F299B1, 0x0080FF80, 0x00C0C0C0, 0x000080FF, 0x00FFFF00, 0x0000FF00}},
    {u"Command5",
     {0x00F299B1, 0x0025B7D6, 0x0000C000, 0x000080FF, 0x008080FF, 0x00C0C0C0, 0x00FFC0FF, 0x000000FF, 0x000080FF}},
    {u"Command6",
     {0x000080FF, 0x000080FF, 0x003764A6, 0x0000FF00, 0x00FFFF80, 0x00C0C0C0, 0x0000FFFF, 0x00C000C0, 0x00FF00FF}},
    {u"Label2(0)",
     {0x0064EFFB, 0x0064EFFB, 0x0064EFFB, 0x00FFFF80, 0x00E0E0E0, 0x00E0E0E0, 0x00FFC0FF, 0x00FF8080, 0x00C0C0FF}},
    {u"Label2(1)",
     {0x0064EFFB, 0x0064EFFB, 0x0064EFFB, 0x00FFFF80, 0x00E0E0E0, 0x00E0E0E0, 0x00FFC0FF, 0x008080FF, 0x00C0FFC0}},
    {u"Label2(2)",
     {0x0064EFFB, 0x0064EFFB, 0x0064EFFB, 0x00FFFF80, 0x00E0E0E0, 0x00E0E0E0, 0x00FFC0FF, 0x0064EFFB, 0x00FFC0C0}},
    {u"Shape1(0)", {0x0064EFFB, K, 0x0064EFFB, 0x00FFFF80, 0x00E0E0E0, 0x00E0E0E0, 0x00FFC0FF, 0x0064EFFB, 0x00FFC0C0}},
    {u"Shape1(1)", {0x0064EFFB, K, 0x0064EFFB, 0x00FFFF80, 0x00E0E0E0, 0x00E0E0E0, 0x00FFC0FF, 0x008080FF, 0x00C0FFC0}},
    {u"Shape1(2)", {0x0064EFFB, K, 0x0064EFFB, 0x00FFFF80, 0x00E0E0E0, 0x00E0E0E0, 0x00FFC0FF, 0x00FF8080, 0x00C0C0FF}},
    {u"Picture1",
     {0x0064EFFB, 0x0064EFFB, 0x0064EFFB, 0x00FFFF80, 0x00E0E0E0, 0x00C0C0C0, 0x000080FF, 0x0064EFFB, 0x00FFC0C0}},
    {u"Form2",
     {0x00FFFF80, 0x0080FF80, 0x00FF8080, 0x0080FFFF, 0x004ECFFA, 0x00C0C0C0, 0x008080FF, 0x0000FF00, 0x00D8C583}},
    {u"Label1",
     {0x00FFFFFF, 0x00FFFFFF, 0x00FFFFFF, 0x00FFFFFF, 0x00FFFFFF, 0x00FFFFFF, 0x00FFFFFF, 0x00FFFFFF, 0x00FFFFC0}},
};
} // namespace

// The span views the static array, so it stays valid for the life of the program.
std::span<const ColourSchemeRow> colourSchemeTable() { return kTable; }

bool applyColourScheme(int n, vb::Form& drill)
{
    // The range check guards the array index used below.
    if (n < 0 || n >= kColourSchemeCount)
        return false;
    for (const ColourSchemeRow& row : kTable) {
        // The column type is qint64 so that the −1 marker can never equal a 32-bit colour.
        const qint64 back = row.back[static_cast<size_t>(n)];
        if (back == kSchemeKeepsColour)
            continue;
        // The row for the form itself colours the form rather than a child control.
        if (row.control == drill.name()) {
            drill.setBackColor(static_cast<quint32>(back));
            continue;
        }
        auto* w = drill.control<QWidget>(row.control.toString());
        // A name that finds no widget, or finds one that is not a vb::Control, is skipped without
        // notice, because dynamic_cast of a null pointer yields null.
        if (auto* c = dynamic_cast<vb::Control*>(w))
            c->setBackColor(static_cast<quint32>(back));
    }
    // Returns true even when some rows matched nothing.
    return true;
}

// The range follows the table: in columns 0..6 the three Label2 rows share one colour, while in
// columns 7 and 8 they differ.
bool schemeHasPointerHighlights(int n) { return n >= 0 && n <= 6; }

} // namespace tq
