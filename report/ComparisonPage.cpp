/*
 * Builds the comparison page as lines of HTML: a summary table first, then one table whose heading
 * comes from comparisonColumns and whose body mixes person rows and period rows. comparisonCell
 * supplies the cells. Each is drawn by its kind as escaped text, a whole number, or an amount with
 * two decimals in the page's separator, and marked cells get the fill. A person row is written
 * each time a row's SNILS differs from the row before it, so a person whose rows are not adjacent
 * gets a person row at each start.
 */
#include "report/ComparisonPage.h"

#include "report/HtmlExport.h"

namespace quarlex {

namespace {

const char* const kFirstLine =
    "<html><head>  <meta http-equiv=\"Content-Type\" content=\"text/html; "
    "charset=utf-8\">  <title>Quarlex сверка с ПФР</title>  </head>";
const char* const kTableStart =
    "<table width=\"100%\" border=\"1\" cellspacing=\"0\" cellpadding=\"4\">";
const char* const kMarkedFill = "#ffc7ce";

// An Amount without a value is drawn empty.
std::string cellText(const ComparisonCell& cell, char separator) {
    switch (cell.kind) {
    case ComparisonCell::Kind::Text:
        return htmlEscape(cell.text);
    case ComparisonCell::Kind::Whole:
        return std::to_string(cell.whole);
    case ComparisonCell::Kind::Amount:
        return cell.amount ? cell.amount->toFixed(2, separator) : std::string();
    }
    return {};
}

// Whole numbers and amounts are right-aligned; only text stays left.
std::string td(const ComparisonCell& cell, char separator) {
    const bool right = cell.kind != ComparisonCell::Kind::Text;
    std::string open = "<td";
    if (right)
        open += " align=\"right\"";
    if (cell.marked)
        open += std::string(" bgcolor=\"") + kMarkedFill + "\"";
    return open + ">" + cellText(cell, separator) + "</td>";
}

void addSummary(std::vector<std::string>& lines, const ComparisonSummary& summary, char separator) {
    lines.push_back("<h3>Сверка с ПФР</h3>");
    lines.push_back("<table border=\"1\" cellspacing=\"0\" cellpadding=\"4\">");
    for (const auto& [label, value] : summaryLines(summary, separator))
        lines.push_back("<tr><td>" + htmlEscape(label) + "</td><td align=\"right\">" +
                        htmlEscape(value) + "</td></tr>");
    lines.push_back("</table>");
    lines.push_back("<br>");
}

void addHeading(std::vector<std::string>& lines) {
    std::string line = "<tr bgcolor=\"silver\">";
    for (const ComparisonColumn& column : comparisonColumns())
        line += "<th>" + htmlEscape(column.title) + "</th>";
    lines.push_back(line + "</tr>");
}

// The person's row: SNILS and the name of its first period, the rest blank.
std::string personRow(const ComparisonRow& row) {
    std::string line = "<tr><td><b>" + htmlEscape(row.snils) + "</b></td><td><b>" +
                       htmlEscape(row.fio) + "</b></td>";
    // SNILS and name fill columns 0 and 1, so the blanks start at 2 and the row matches the
    // heading's column count.
    for (std::size_t c = 2; c < comparisonColumns().size(); ++c)
        line += "<td></td>";
    return line + "</tr>";
}

// The first column stays blank under the person's SNILS; cells from column 1 on are whatever
// comparisonCell gives for them.
std::string periodRow(const ComparisonRow& row, char separator) {
    std::string line = "<tr><td></td>";
    for (std::size_t c = 1; c < comparisonColumns().size(); ++c)
        line += td(comparisonCell(row, c), separator);
    return line + "</tr>";
}

} // namespace

std::vector<std::string> buildComparisonPage(const std::vector<const ComparisonRow*>& rows,
                                             const ComparisonSummary& summary,
                                             const NumberFormat& format) {
    const char separator = format.decimalSeparator;
    std::vector<std::string> lines{kFirstLine, "<body>"};
    addSummary(lines, summary, separator);
    lines.push_back(kTableStart);
    addHeading(lines);
    // Points at the previous row's SNILS; the rows belong to the caller, so the pointer stays
    // valid through the loop.
    const std::string* person = nullptr;
    for (const ComparisonRow* row : rows) {
        if (!person || *person != row->snils)
            lines.push_back(personRow(*row));
        person = &row->snils;
        lines.push_back(periodRow(*row, separator));
    }
    lines.push_back("</table>");
    lines.push_back("</body>");
    lines.push_back("</html>");
    return lines;
}

} // namespace quarlex
