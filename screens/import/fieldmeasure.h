#pragma once
#include "import/importcore.h"

namespace tq {

// Texts measured as the drill's fields draw them at the program's default size (its font,
// its wrapping), for the import to size a new file's fields. The import dialog and the
// tqd-import command hand it to the import library, which has no fonts of its own.
tqimport::MeasureText fieldMeasurer();

} // namespace tq
