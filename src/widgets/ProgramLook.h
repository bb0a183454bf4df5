#pragma once

// The look every window of both programs starts from, before a theme reaches
// it: Qt's Fusion style (the same on every desktop), right to left.
//
// Fusion draws the frame around the focused control from the palette's
// highlight colour; its own light blue shows at under 2:1 on the white and
// pale grounds of the windows that keep their own colours (the profiles, the
// exit question, the updater), so a keyboard user could not see where the
// focus is. A dark blue highlight makes that frame, and selected text, stand
// out at well over 3:1 there. Themed windows draw their focus ring from their
// style sheet and are not touched by this.
namespace ProgramLook {

void install();

} // namespace ProgramLook
