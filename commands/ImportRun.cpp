#include "commands/ImportRun.h"

#include "import/CorrectiveMerge.h"
#include "import/ReconText.h"
#include "import/ReconWorkbook.h"
#include "report/Report.h"

namespace quarlex {

namespace {

// The Category column of ImpTable and Cat of ResTable are shown exactly in
// category mode.
void showCategoryColumns(WorkingTables& tables, bool categoryMode) {
    tables.ImpTable.setVisible("Category", categoryMode);
    tables.ResTable.setVisible("Cat", categoryMode);
}

} // namespace

WorkbookImportResult importWorkbook(WorkingTables& tables, const std::string& path,
                                    TReconEntry& entry, Prompts& prompts) {
    const WorkbookImportResult result = importReconciliationWorkbook(tables, path, entry, prompts);
    if (result.lastTicked) {
        // The rows just read, in per-period mode, as the report command does.
        tables.ResTable.Close();
        runReport(tables, ReportOptions{true});
    }
    return result;
}

void resetImportTables(WorkingTables& tables) {
    resetTable(tables.ImpTable);
    resetTable(tables.CorrTable);
    resetTable(tables.ResTable);
}

bool ImportReconciliation(WorkingTables& tables, const std::string& file, TFileType fileType,
                          Prompts& prompts, bool& lastTicked) {
    lastTicked = false;
    TReconEntry entry;
    switch (fileType) {
    case ftTxt:
        importReconciliationText(tables, file, entry, prompts);
        return true;
    case ftXls: {
        const WorkbookImportResult r = importWorkbook(tables, file, entry, prompts);
        lastTicked = r.lastTicked;
        return r.imported;
    }
    case ftNone:
        break;
    }
    return false;
}

namespace {

ImportRunResult importFromSource(WorkingTables& tables, const ImportSource& source,
                                 const ImportRunOptions& options, Prompts& prompts) {
    ImportRunResult result;
    result.perPeriod = options.perPeriod;
    resetImportTables(tables);
    if (!source.dir.empty()) {
        tables.ResTable.Close(); // blank until the next report run
        importFolder(tables, source.dir, SzvImportOptions{options.categoryMode}, prompts);
        applyCorrections(tables, prompts);
        showCategoryColumns(tables, options.categoryMode);
        result.road = ImportRunResult::Road::Folder;
    } else if (!source.file.empty()) {
        bool lastTicked = false;
        result.imported =
            ImportReconciliation(tables, source.file, source.fileType, prompts, lastTicked);
        result.reportBuilt = lastTicked;
        showCategoryColumns(tables, options.categoryMode);
        result.perPeriod = true;
        tables.ImpTable.setActive(result.imported);
        tables.ResTable.setActive(result.imported);
        result.road = ImportRunResult::Road::Reconciliation;
    }
    return result;
}

} // namespace

ImportRunResult runImport(WorkingTables& tables, const ImportSource& source,
                          const ImportRunOptions& options, Prompts& prompts) {
    // What the run stored is committed with it, also when it fails: a later
    // command's failure cannot take it along.
    return runInTransaction(tables.db,
                            [&] { return importFromSource(tables, source, options, prompts); });
}

} // namespace quarlex
