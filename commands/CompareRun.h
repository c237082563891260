#pragma once
// The comparison command: the SZV-6 folder and the fund's reconciliation file
// each imported into its own working tables exactly as the import run does
// (the folder then reported per period), and the two compared.
#include <string>

#include "compare/Comparison.h"
#include "import/ReconEntry.h"

namespace quarlex {

struct CompareSource {
    std::string folder;          // the SZV-6 folder
    std::string file;            // the fund's reconciliation file
    TFileType fileType = ftNone; // ftTxt or ftXls
    bool categoryMode = false;   // CategoryCB for the folder's import
};

struct CompareRunResult {
    // The reconciliation file was read to its end; false for a workbook of no
    // supported layout (after its message): then there is no comparison.
    bool imported = false;
    Comparison comparison;
};

// Messages of both imports go to `prompts`, the folder's first. Errors of
// either import or of the report propagate.
CompareRunResult runComparison(const CompareSource& source, Prompts& prompts);
// The same with the folder's messages and the file's apart: the window has
// shown the folder's at its own import and passes prompts that drop them.
CompareRunResult runComparison(const CompareSource& source, Prompts& folderPrompts,
                               Prompts& filePrompts);

// The fund's side against SZV-6 tables that an import run and a per-period
// report already filled (the window's own, which it leaves as they are).
CompareRunResult compareWithReconciliation(const WorkingTables& szv, const std::string& file,
                                           TFileType fileType, Prompts& prompts);

} // namespace quarlex
