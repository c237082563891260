#include "commands/ImportRun.h"

#include "base/Snils.h"
#include "import/CorrectiveMerge.h"
#include "import/ReconText.h"
#include "import/ReconWorkbook.h"
#include "report/Report.h"
#include "tables/Query.h"
#include "tables/RowWalk.h"

namespace quarlex {

namespace {

// The Category column of ImpTable and Cat of ResTable are shown exactly in
// category mode.
void showCategoryColumns(WorkingTables& tables, bool categoryMode) {
    tables.ImpTable.setVisible("Category", categoryMode);
    tables.ResTable.setVisible("Cat", categoryMode);
}

std::string personName(const std::vector<Value>& row, std::size_t last, std::size_t first,
                       std::size_t middle) {
    std::string name;
    for (const std::size_t at : {last, first, middle}) {
        const std::string& part = textAt(row, at);
        if (part.empty())
            continue;
        if (!name.empty())
            name += ' ';
        name += part;
    }
    return name;
}

} // namespace

ImportCounts countImported(WorkingTables& tables) {
    ImportCounts counts;
    counts.rows = tables.ImpTable.RecordCount();
    counts.corrective = tables.CorrTable.RecordCount();
    counts.records = counts.rows + counts.corrective;
    if (counts.rows == 0)
        return counts;
    // The engine groups by its index: one row a person and one a period come
    // back, where walking every imported row cost a tenth of the import. The
    // name is that of the person's latest row, as the report's FIO.
    Query people(tables.db);
    people.setSQL("SELECT SNILS, LName, FName, MName, MAX(Period) AS \"Latest\" FROM ImpTable "
                  "GROUP BY SNILS;");
    people.ExecSQL();
    for (const std::vector<Value>& row : people.rows()) {
        ++counts.persons;
        const std::string& snils = textAt(row, 0);
        if (checkSnils(snils) == SnilsCheck::Wrong)
            counts.wrongSnils.push_back({snils, personName(row, 1, 2, 3)});
    }
    Query periods(tables.db);
    periods.setSQL("SELECT distinct Period FROM ImpTable;");
    periods.ExecSQL();
    counts.periods = static_cast<int>(periods.rows().size());
    return counts;
}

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
        result.counts = countImported(tables);
        // The folder's list once more: what importFolder read, file by file.
        result.counts.files = static_cast<int>(ListFiles(source.dir, "*.xml").size());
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
        if (result.imported)
            result.counts = countImported(tables);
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
