/*
 * Runs the report for the command inside one runInTransaction call on the tables' database.
 */
#include "commands/ReportRun.h"

namespace quarlex {

void buildReport(WorkingTables& tables, const ReportOptions& options) {
    runInTransaction(tables.db, [&] { runReport(tables, options); });
}

} // namespace quarlex
