#pragma once
// The report command: the debt report run in one transaction.
#include "report/Report.h"

namespace quarlex {

// runReport() as the command runs it: its rows committed when it ends, also
// when it fails (ResTable keeps the rows appended so far).
void buildReport(WorkingTables& tables, const ReportOptions& options);

} // namespace quarlex
