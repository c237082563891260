#include "commands/CompareRun.h"

#include "commands/ImportRun.h"
#include "commands/ReportRun.h"

namespace quarlex {

CompareRunResult compareWithReconciliation(const WorkingTables& szv, const std::string& file,
                                           TFileType fileType, Prompts& prompts) {
    CompareRunResult result;
    WorkingTables pfr;
    result.imported = runImport(pfr, {"", file, fileType}, {false, true}, prompts).imported;
    if (result.imported)
        result.comparison = compareTables(szv, pfr);
    return result;
}

CompareRunResult runComparison(const CompareSource& source, Prompts& prompts) {
    WorkingTables szv;
    runImport(szv, {source.folder, "", ftNone}, {source.categoryMode, true}, prompts);
    buildReport(szv, ReportOptions{true});
    return compareWithReconciliation(szv, source.file, source.fileType, prompts);
}

} // namespace quarlex
