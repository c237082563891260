#pragma once
// The reconciliation workbook (Excel 97-2003): the first sheet, recognised as
// the cumulative sums sheet (rows into ImpTable and ResTable) or the insurer
// data sheet (rows into ImpTable, then the report run builds ResTable).
#include <string>

#include "import/ReconEntry.h"

namespace quarlex {

struct WorkbookImportResult {
    bool imported = false;   // false: the layout is not supported (after its message)
    // The insurer data sheet carries no results: it ticks the per-period mode,
    // and the import run builds ResTable with the report run.
    bool lastTicked = false;
};

// Errors name the file, and the sheet and row where one applies.
WorkbookImportResult importReconciliationWorkbook(WorkingTables& tables, const std::string& path,
                                                  TReconEntry& entry, Prompts& prompts);

} // namespace quarlex
