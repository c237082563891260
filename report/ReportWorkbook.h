#pragma once
// The report as an Excel workbook (.xlsx): ResTable as the lower grid shows
// it, one sheet, the grid's titles in a frozen first row with an autofilter,
// whole numbers and amounts as numeric cells, amounts shown with two decimals.
#include <string>

#include "tables/Table.h"

namespace quarlex {

// The columns the grid shows: the visible ones of the table's layout, the
// category column ("Cat") only in category mode. Reads ResTable without
// moving its cursor. Written whole (see XlsxBook.h); raises Error naming the
// file when it cannot be written.
void writeReportWorkbook(const std::string& path, const Table& resTable, bool categoryMode);

} // namespace quarlex
