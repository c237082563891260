#pragma once
// The comparison as an HTML page in the look of the report page: the
// summary at the top, then one table of the rows grouped by person (a person
// row with SNILS and name, then that person's periods), the cells that differ
// filled. Written as the report page is (UTF-8 with a byte order mark, CR LF,
// whole).
#include <string>
#include <vector>

#include "base/NumberFormat.h"
#include "compare/Comparison.h"

namespace quarlex {

// The page's lines (without line ends); every text escaped.
std::vector<std::string> buildComparisonPage(const std::vector<const ComparisonRow*>& rows,
                                             const ComparisonSummary& summary,
                                             const NumberFormat& format);

} // namespace quarlex
