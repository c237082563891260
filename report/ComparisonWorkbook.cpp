/*
 * Writes the comparison to an .xlsx file through libxlsxwriter, inside writeXlsxWhole. The formats
 * are made once per workbook, then the rows sheet and then the summary sheet are filled. Every
 * libxlsxwriter result goes through checkXlsx together with the path. Amounts are written as
 * doubles taken from Money's units with a 0.00 number format, so Excel can calculate with them.
 * Cells that differ get the fill, and shownRows chooses which rows are passed in.
 */
#include "report/ComparisonWorkbook.h"

#include <xlsxwriter.h>

#include "report/XlsxBook.h"

namespace quarlex {

namespace {

// The fill of a differing cell: Excel's own "bad" style.
constexpr lxw_color_t kMarkedFill = 0xFFC7CE;

// Made by the workbook and owned by it, so the pointers are valid only while that workbook is
// open. markedAmount combines the number format with the fill.
struct Formats {
    lxw_format* title;
    lxw_format* amount;
    lxw_format* markedText;
    lxw_format* markedAmount;

    explicit Formats(lxw_workbook* book)
        : title(workbook_add_format(book)), amount(workbook_add_format(book)),
          markedText(workbook_add_format(book)), markedAmount(workbook_add_format(book)) {
        format_set_bold(title);
        format_set_num_format(amount, "0.00");
        format_set_bg_color(markedText, kMarkedFill);
        format_set_num_format(markedAmount, "0.00");
        format_set_bg_color(markedAmount, kMarkedFill);
    }
};

// Money's integer units divided by Money::kScale, the scale Money itself defines.
double amountValue(Money m) {
    return static_cast<double>(m.units()) / static_cast<double>(Money::kScale);
}

// Returns libxlsxwriter's code for checkXlsx. Whole numbers never get the fill. A marked amount
// with no value still gets a blank cell that carries the fill, so the difference shows; an
// unmarked one writes nothing.
int writeCell(lxw_worksheet* sheet, lxw_row_t r, lxw_col_t c, const ComparisonCell& cell,
              const Formats& f) {
    switch (cell.kind) {
    case ComparisonCell::Kind::Text:
        return worksheet_write_string(sheet, r, c, cell.text.c_str(),
                                      cell.marked ? f.markedText : nullptr);
    case ComparisonCell::Kind::Whole:
        return worksheet_write_number(sheet, r, c, static_cast<double>(cell.whole), nullptr);
    case ComparisonCell::Kind::Amount:
        if (!cell.amount)
            return cell.marked ? worksheet_write_blank(sheet, r, c, f.markedAmount) : LXW_NO_ERROR;
        return worksheet_write_number(sheet, r, c, amountValue(*cell.amount),
                                      cell.marked ? f.markedAmount : f.amount);
    }
    return LXW_NO_ERROR;
}

void rowsSheet(lxw_workbook* book, const Formats& f, const std::vector<const ComparisonRow*>& rows,
               const std::string& path) {
    lxw_worksheet* sheet = workbook_add_worksheet(book, "Сверка");
    const std::vector<ComparisonColumn>& columns = comparisonColumns();
    for (lxw_col_t c = 0; c < columns.size(); ++c) {
        // Columns 1 and 2 are 40 wide, column 5 is 14, and all others are 13; row 0 holds the bold
        // titles.
        const double width = c == 1 || c == 2 ? 40 : c == 5 ? 14 : 13;
        checkXlsx(worksheet_set_column(sheet, c, c, width, nullptr), path);
        checkXlsx(worksheet_write_string(sheet, 0, c, columns[c].title.c_str(), f.title), path);
    }
    // Data start at row 1. Afterwards r is the last row written (0 with no rows), which bounds the
    // autofilter.
    lxw_row_t r = 0;
    for (const ComparisonRow* row : rows) {
        ++r;
        for (lxw_col_t c = 0; c < columns.size(); ++c)
            checkXlsx(writeCell(sheet, r, c, comparisonCell(*row, c), f), path);
    }
    // Keeps the title row in view while the rows scroll.
    worksheet_freeze_panes(sheet, 1, 0);
    checkXlsx(worksheet_autofilter(sheet, 0, 0, r, static_cast<lxw_col_t>(columns.size() - 1)),
              path);
}

void summarySheet(lxw_workbook* book, const Formats& f, const ComparisonSummary& summary,
                  const std::string& path) {
    lxw_worksheet* sheet = workbook_add_worksheet(book, "Итоги");
    checkXlsx(worksheet_set_column(sheet, 0, 0, 45, nullptr), path);
    checkXlsx(worksheet_set_column(sheet, 1, 1, 16, nullptr), path);
    // Counts and sums as numbers, so that Excel can add them; in the order of
    // summaryLines.
    std::vector<double> counts{static_cast<double>(summary.persons),
                               static_cast<double>(summary.periods),
                               static_cast<double>(summary.rows)};
    for (std::size_t n : summary.perStatus)
        counts.push_back(static_cast<double>(n));
    // Only the labels are used; the values are written from the summary itself.
    const auto lines = summaryLines(summary, '.');
    for (lxw_row_t r = 0; r < lines.size(); ++r) {
        checkXlsx(worksheet_write_string(sheet, r, 0, lines[r].first.c_str(), f.title), path);
        const int rc =
            r < counts.size()
                ? worksheet_write_number(sheet, r, 1, counts[r], nullptr)
                : worksheet_write_number(
                      sheet, r, 1, amountValue(summary.difference[r - counts.size()]), f.amount);
        checkXlsx(rc, path);
    }
}

} // namespace

// Pointers into comparison.rows in their order, valid while that vector is unchanged.
std::vector<const ComparisonRow*> shownRows(const Comparison& comparison, bool all) {
    std::vector<const ComparisonRow*> rows;
    for (const ComparisonRow& row : comparison.rows)
        if (all || row.status != ComparisonStatus::Agrees)
            rows.push_back(&row);
    return rows;
}

void writeComparisonWorkbook(const std::string& path, const std::vector<const ComparisonRow*>& rows,
                             const ComparisonSummary& summary) {
    // The lambda captures by reference; writeXlsxWhole calls it with the open workbook before it
    // returns.
    writeXlsxWhole(path, [&](lxw_workbook* book) {
        const Formats f(book);
        rowsSheet(book, f, rows, path);
        summarySheet(book, f, summary, path);
    });
}

} // namespace quarlex
