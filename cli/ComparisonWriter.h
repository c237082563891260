#pragma once
// Printing the comparison for the command-line tool: CSV for scripts, aligned
// columns and the summary for a person to read.
#include <ostream>
#include <vector>

#include "compare/Comparison.h"

namespace quarlex::cli {

// The column names, then one line per row; amounts exact with four decimals
// and '.', empty where the side has no row.
void writeComparisonCsv(const std::vector<const ComparisonRow*>& rows, std::ostream& out);

// The columns' titles, the rows aligned (amounts with two decimals and the
// given separator), a blank line and the summary as "label: value" lines.
void writeComparisonAligned(const std::vector<const ComparisonRow*>& rows,
                            const ComparisonSummary& summary, char decimalSeparator,
                            std::ostream& out);

} // namespace quarlex::cli
