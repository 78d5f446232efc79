#pragma once

// Input reaches only the window it belongs to, as on the desktop the forms come from:
//   - a hidden or disabled window receives no mouse, wheel or key input (Qt hands a
//     release to the widget that had the press, even once its window is hidden);
//   - the rest of a mouse gesture (the second press of a double click, a release, a drag)
//     goes only to the widget the gesture began on: when a click brought up another window
//     or took its own control away, what follows starts nothing where the pointer is now;
//   - a held key's repeats and its release go only where it was pressed: not to another
//     window, nor anywhere once the control it was pressed on is hidden or disabled.
// Qt's popups (a combo box's list) keep their own gestures.
namespace vb {

// Installs the rules for the whole application, once; every form calls it.
void guardInput();

} // namespace vb
