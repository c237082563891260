/*
 * Prints a list of comparison rows as CSV or as aligned columns followed by the summary. Both
 * writers walk the column list from comparisonColumns and fetch each cell by its position through
 * comparisonCell. The shared cellText turns every cell into text, so the two outputs differ only
 * in decimals, separator, quoting and escaping. The aligned writer measures every shown cell
 * before it prints, so it goes over the rows twice.
 */
#include "cli/ComparisonWriter.h"

#include <algorithm>

#include "base/Utf8.h"
#include "cli/TableWriter.h"

namespace quarlex::cli {

namespace {

// An Amount cell with no value, where that side has no row, prints as empty text; the trailing
// return covers any kind outside the three cases.
std::string cellText(const ComparisonCell& cell, int decimals, char separator) {
    switch (cell.kind) {
    case ComparisonCell::Kind::Text:
        return cell.text;
    case ComparisonCell::Kind::Whole:
        return std::to_string(cell.whole);
    case ComparisonCell::Kind::Amount:
        return cell.amount ? cell.amount->toFixed(decimals, separator) : std::string();
    }
    return {};
}

} // namespace

void writeComparisonCsv(const std::vector<const ComparisonRow*>& rows, std::ostream& out) {
    const std::vector<ComparisonColumn>& columns = comparisonColumns();
    for (std::size_t c = 0; c < columns.size(); ++c)
        out << (c ? "," : "") << columns[c].name;
    out << '\n';
    for (const ComparisonRow* row : rows) {
        for (std::size_t c = 0; c < columns.size(); ++c)
            out << (c ? "," : "") << csvField(cellText(comparisonCell(*row, c), 4, '.'));
        out << '\n';
    }
}

void writeComparisonAligned(const std::vector<const ComparisonRow*>& rows,
                            const ComparisonSummary& summary, char separator, std::ostream& out) {
    const std::vector<ComparisonColumn>& columns = comparisonColumns();
    auto shown = [&](const ComparisonRow& row, std::size_t c) {
        return visibleText(cellText(comparisonCell(row, c), 2, separator));
    };
    std::vector<std::size_t> widths;
    for (const ComparisonColumn& c : columns)
        widths.push_back(utf8::length(c.title));
    for (const ComparisonRow* row : rows)
        for (std::size_t c = 0; c < columns.size(); ++c)
            widths[c] = std::max(widths[c], utf8::length(shown(*row, c)));
    auto writeLine = [&](auto&& text) {
        for (std::size_t c = 0; c < columns.size(); ++c) {
            const std::string t = text(c);
            // Widths already hold the longest cell, so the min only keeps the unsigned subtraction
            // at zero; for example, width 7 and "12.50" give a pad of 2.
            const std::size_t pad = widths[c] - std::min(widths[c], utf8::length(t));
            // Alignment is chosen by column position, so reordering comparisonColumns also means
            // changing this test.
            const bool right = c == 3 || c == 4 || c >= 6;
            if (c)
                out << "  ";
            if (right)
                out << std::string(pad, ' ') << t;
            else
                out << t << (c + 1 == columns.size() ? std::string() : std::string(pad, ' '));
        }
        out << '\n';
    };
    writeLine([&](std::size_t c) { return columns[c].title; });
    writeLine([&](std::size_t c) { return std::string(widths[c], '-'); });
    for (const ComparisonRow* row : rows)
        writeLine([&](std::size_t c) { return shown(*row, c); });
    out << '\n';
    // The summary follows the table after the blank line, using the same decimal separator as the
    // amounts.
    for (const auto& [label, value] : summaryLines(summary, separator))
        out << label << ": " << value << '\n';
}

} // namespace quarlex::cli
