#pragma once
// A workbook written with libxlsxwriter, whole: the library writes the
// temporary file that writeFileAtomicallyBy gives it, which is renamed over
// the name only when the workbook was closed without error. Only the
// workbook writers of this folder use it; libxlsxwriter stays out of every
// other header.
#include <functional>
#include <string>

typedef struct lxw_workbook lxw_workbook;

namespace quarlex {

// Calls `fill` with an open workbook (constant-memory mode: rows are written
// in order, each row's cells left to right), then closes it. Raises Error
// naming `path` when the library refuses a cell or cannot write the file; no
// temporary file is left then.
void writeXlsxWhole(const std::string& path, const std::function<void(lxw_workbook*)>& fill);

// Raises Error naming `path` when `rc` (an lxw_error) is not success.
void checkXlsx(int rc, const std::string& path);

} // namespace quarlex
