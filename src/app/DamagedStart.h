#pragma once

// The start of the window program on a main database that cannot be read:
// the clinician reads what happened and may restore the last backup at
// once, instead of meeting a window whose every action fails.
namespace DamagedStart {

// True when the database reads, or was restored now; false when the
// program is to end (the clinician chose not to restore, or it failed).
bool recovered();

} // namespace DamagedStart
