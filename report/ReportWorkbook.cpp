/*
 * Writes the report table as a one-sheet workbook. writeReportWorkbook hands fillSheet to
 * writeXlsxWhole, which supplies an open workbook and closes it afterwards. fillSheet picks the
 * shown columns once, writes their widths and titles in row 0, then walks the rows and writes each
 * value by its kind. It ends by freezing the title row and putting an autofilter over all written
 * rows. Every library return code goes through checkXlsx, so a refused cell raises Error naming
 * the file.
 */
#include "report/ReportWorkbook.h"

#include <xlsxwriter.h>

#include "report/XlsxBook.h"
#include "tables/RowWalk.h"

namespace quarlex {

namespace {

// `index` is the field's position in each row's value vector, which differs from its sheet column
// once hidden fields are skipped.
struct Column {
    std::size_t index;
    const FieldDef* def;
};

std::vector<Column> shownColumns(const Table& table, bool categoryMode) {
    std::vector<Column> columns;
    const std::vector<FieldDef>& fields = table.def().fields;
    for (std::size_t i = 0; i < fields.size(); ++i) {
        if (!table.isVisible(fields[i].name))
            continue;
        // The category column is dropped outside category mode even when the layout shows it.
        if (sameName(fields[i].name, "Cat") && !categoryMode)
            continue;
        columns.push_back({i, &fields[i]});
    }
    return columns;
}

// Money is held as whole units of 1/kScale; if kScale were 100, 12345 units would give 123.45.
double amountValue(Money m) {
    return static_cast<double>(m.units()) / static_cast<double>(Money::kScale);
}

void fillSheet(lxw_workbook* book, const Table& table, bool categoryMode, const std::string& path) {
    lxw_worksheet* sheet = workbook_add_worksheet(book, "Отчет");
    lxw_format* title = workbook_add_format(book);
    format_set_bold(title);
    lxw_format* amount = workbook_add_format(book);
    format_set_num_format(amount, "0.00");

    const std::vector<Column> columns = shownColumns(table, categoryMode);
    for (lxw_col_t c = 0; c < columns.size(); ++c) {
        const FieldDef& f = *columns[c].def;
        const int width = f.displayWidth > 0 ? f.displayWidth : (isText(f.type) ? 20 : 14);
        checkXlsx(worksheet_set_column(sheet, c, c, width, nullptr), path);
        const std::string& text = f.title.empty() ? f.name : f.title;
        checkXlsx(worksheet_write_string(sheet, 0, c, text.c_str(), title), path);
    }
    lxw_row_t row = 0;
    // `row` is raised before each write, so data fills rows 1..n under the titles, in the
    // increasing order that constant-memory mode needs.
    walkRows(table, [&](const std::vector<Value>& values) {
        ++row;
        for (lxw_col_t c = 0; c < columns.size(); ++c) {
            const Value& v = values[columns[c].index];
            int rc = LXW_NO_ERROR;
            // A value of any other kind leaves the cell blank, with rc still success.
            if (const Money* m = std::get_if<Money>(&v))
                rc = worksheet_write_number(sheet, row, c, amountValue(*m), amount);
            else if (const std::int64_t* n = std::get_if<std::int64_t>(&v))
                rc = worksheet_write_number(sheet, row, c, static_cast<double>(*n), nullptr);
            else if (const std::string* s = std::get_if<std::string>(&v))
                rc = worksheet_write_string(sheet, row, c, s->c_str(), nullptr);
            checkXlsx(rc, path);
        }
    });
    worksheet_freeze_panes(sheet, 1, 0);
    // After the walk `row` is the last data row (0 when there are none), so the filter spans the
    // titles and every row; with no shown columns there is no range to filter.
    if (!columns.empty())
        checkXlsx(
            worksheet_autofilter(sheet, 0, 0, row, static_cast<lxw_col_t>(columns.size() - 1)),
            path);
}

} // namespace

void writeReportWorkbook(const std::string& path, const Table& resTable, bool categoryMode) {
    writeXlsxWhole(path,
                   [&](lxw_workbook* book) { fillSheet(book, resTable, categoryMode, path); });
}

} // namespace quarlex
