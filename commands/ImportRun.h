#pragma once
// The import run that every import command ends in: the table resets, the
// folder or file import, the table activation and the column visibility. The
// window adds the drawing suspension and mirrors the result in its command
// states; the command-line tool prints what the tables then hold.
#include <string>
#include <vector>

#include "import/ReconEntry.h"
#include "import/ReconWorkbook.h"
#include "import/SzvImport.h"

namespace quarlex {

// What the run imports: a folder of SZV-6 files when `dir` is set, otherwise
// the reconciliation file `file` of kind `fileType`.
struct ImportSource {
    std::string dir;             // FDir
    std::string file;            // FFile
    TFileType fileType = ftNone; // FFileType
};

struct ImportRunOptions {
    bool categoryMode = false; // CategoryCB
    bool perPeriod = true;     // LastCB
};

// A person whose SNILS fails its check number: the fund books such a
// person's payments to nobody.
struct WrongSnils {
    std::string snils;
    std::string name; // surname, first name, middle name
};

// What came in, for the user to check against what was expected.
struct ImportCounts {
    int files = 0;                      // a folder's ".xml" files
    int records = 0;                    // rows stored, initial and corrective
    int corrective = 0;                 // of them corrective
    int rows = 0;                       // ImpTable's rows after the run
    int persons = 0;                    // distinct SNILS in ImpTable
    int periods = 0;                    // distinct periods in ImpTable
    std::vector<WrongSnils> wrongSnils; // in SNILS order, each person once
};

struct ImportRunResult {
    enum class Road { None, Folder, Reconciliation };
    Road road = Road::None;
    // The reconciliation import read its file to the end; the tables are open
    // exactly then (a folder import leaves it false).
    bool imported = false;
    // The per-period mode after the run: a reconciliation import ticks it.
    bool perPeriod = true;
    // The insurer data workbook ran the report itself (ResTable is built).
    bool reportBuilt = false;
    ImportCounts counts;
};

// Resets ImpTable, CorrTable and ResTable in this order, then imports. A
// source with neither a folder nor a file only resets. Errors propagate with
// the rows stored so far kept.
ImportRunResult runImport(WorkingTables& tables, const ImportSource& source,
                          const ImportRunOptions& options, Prompts& prompts);

// The reconciliation workbook; the insurer data sheet, which carries no
// results, is followed by the report run in per-period mode.
WorkbookImportResult importWorkbook(WorkingTables& tables, const std::string& path,
                                    TReconEntry& entry, Prompts& prompts);

// What ImpTable and CorrTable hold: rows, persons, periods, wrong SNILS.
ImportCounts countImported(WorkingTables& tables);

// Resets ImpTable, CorrTable and ResTable in this order.
void resetImportTables(WorkingTables& tables);

// The reconciliation import of `file` by its kind; true when it was read to
// its end, false for ftNone and for a workbook of no supported layout.
// `lastTicked` tells whether the workbook ticked the per-period mode.
bool ImportReconciliation(WorkingTables& tables, const std::string& file, TFileType fileType,
                          Prompts& prompts, bool& lastTicked);

} // namespace quarlex
