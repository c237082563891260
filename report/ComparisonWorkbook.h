#pragma once
// The comparison as an Excel workbook (.xlsx): a sheet of the rows with all
// columns (titles in a frozen first row with an autofilter, the cells that
// differ filled), and a sheet of the summary.
#include <string>
#include <vector>

#include "compare/Comparison.h"

namespace quarlex {

// Writes `rows` (the ones chosen to show) and the comparison's summary,
// whole (see XlsxBook.h); raises Error naming the file when it cannot be
// written.
void writeComparisonWorkbook(const std::string& path, const std::vector<const ComparisonRow*>& rows,
                             const ComparisonSummary& summary);

// The rows that the outputs show: all of them, or all but the agreeing ones.
std::vector<const ComparisonRow*> shownRows(const Comparison& comparison, bool all);

} // namespace quarlex
