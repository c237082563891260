/*
 * Builds a comparison from two sets of working tables, each imported separately. runComparison
 * imports the SZV-6 folder, runs a per-period report over it and passes the tables on to
 * compareWithReconciliation. That function imports the reconciliation file into its own fresh
 * tables and compares the two. The one-prompts overload sends the messages of both imports to the
 * same place.
 */
#include "commands/CompareRun.h"

#include "commands/ImportRun.h"
#include "commands/ReportRun.h"

namespace quarlex {

CompareRunResult compareWithReconciliation(const WorkingTables& szv, const std::string& file,
                                           TFileType fileType, Prompts& prompts) {
    CompareRunResult result;
    WorkingTables pfr;
    // The empty folder makes runImport read the file. When the file is not read, the comparison
    // stays default-constructed.
    result.imported = runImport(pfr, {"", file, fileType}, {false, true}, prompts).imported;
    if (result.imported)
        result.comparison = compareTables(szv, pfr);
    return result;
}

CompareRunResult runComparison(const CompareSource& source, Prompts& folderPrompts,
                               Prompts& filePrompts) {
    WorkingTables szv;
    // The empty file path makes runImport import the folder; the run's result is dropped and only
    // the filled tables are used.
    runImport(szv, {source.folder, "", ftNone}, {source.categoryMode, true}, folderPrompts);
    buildReport(szv, ReportOptions{true});
    return compareWithReconciliation(szv, source.file, source.fileType, filePrompts);
}

CompareRunResult runComparison(const CompareSource& source, Prompts& prompts) {
    return runComparison(source, prompts, prompts);
}

} // namespace quarlex
