#pragma once

#include "ExportOptions.h"

namespace tqxgimp {

// The export dialog: the layout (a list of the usual ones, or any R-G-B-A text), dithering and the
// version, starting from `options`. Returns false when the user cancels; on Export, `options`
// holds the choice, which passes CheckOptions (a layout that does not is reported and the dialog
// stays open). Needs gimp_ui_init.
bool RunExportDialog(ExportOptions& options);

} // namespace tqxgimp
