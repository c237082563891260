/*
 * Builds the report page from the result table and writes any page. PageBuilder steps the table's
 * cursor from First to Eof, one HTML row per record, in one of four layouts chosen by perPeriod
 * and categoryMode, and adds money totals checked for overflow. htmlReportPath decides where the
 * page goes, writeHtmlFile joins the lines with CR LF after a byte order mark and writes them
 * atomically, and htmlEscape escapes the texts placed in a page. Building moves the table's
 * cursor, so the table's current row changes.
 */
#include "report/HtmlExport.h"

#include <filesystem>

#include "base/AtomicFile.h"
#include "base/Error.h"
#include "base/MessageText.h"
#include "base/Money.h"

namespace quarlex {

namespace {

const char* const kFirstLine =
    "<html><head>  <meta http-equiv=\"Content-Type\" content=\"text/html; "
    "charset=utf-8\">  <title>Quarlex отчет</title>  </head>";
const char* const kTableStart =
    "<table width=\"100%\" border=\"1\" cellspacing=\"0\" cellpadding=\"4\">";
const char* const kTotalTitle = "Итого:";

// The report's reads of the current ResTable row. An empty table has no
// current row: its texts read as empty and its numbers as 0, which is what
// the page then shows.
struct ResRow {
    Table& table;
    // Fixed when the builder is made, from RecordCount at that moment.
    bool hasRows;

    std::string text(std::string_view field) const {
        return hasRows ? table.asString(field) : std::string();
    }
    std::int64_t number(std::string_view field) const {
        return hasRows ? table.asInteger(field) : 0;
    }
    Money amount(std::string_view field) const { return hasRows ? table.asMoney(field) : Money(); }
};

std::string cell(std::string_view text) {
    return "<td>" + htmlEscape(text) + "</td>";
}

std::string heading(std::initializer_list<const char*> titles) {
    std::string line = "<tr bgcolor=\"silver\">";
    for (const char* title : titles)
        line += "<th>" + htmlEscape(title) + "</th>";
    return line + "</tr>";
}

class PageBuilder {
public:
    // hasRows is decided once here and is not read again from the table.
    PageBuilder(Table& table, const HtmlOptions& options, const NumberFormat& format)
        : m_row{table, table.RecordCount() > 0}, m_options(options),
          m_separator(format.decimalSeparator) {}

    // The lines are moved out, so each builder gives one page.
    std::vector<std::string> build() {
        m_lines.push_back(kFirstLine);
        m_lines.push_back("<body>");
        m_lines.push_back(kTableStart);
        addColumnsAndHeading();
        if (m_options.perPeriod)
            addPerPeriodRows();
        else
            addLatestRows();
        m_lines.push_back("</table>");
        m_lines.push_back("</body>");
        m_lines.push_back("</html>");
        return std::move(m_lines);
    }

private:
    std::string amount(Money value) const {
        return "<td>" + value.toFixed(2, m_separator) + "</td>";
    }

    // For example, God 12 and Period 3 give "12-3".
    std::string periodText() const {
        return std::to_string(m_row.number("God")) + "-" + std::to_string(m_row.number("Period"));
    }

    // Each attribute closes the width quote and adds an align, so "15%\" align=\"left" becomes
    // <col width="15%" align="left">.
    void addColumns(std::initializer_list<const char*> attributes) {
        for (const char* attribute : attributes)
            m_lines.push_back(std::string("<col width=\"") + attribute + "\">");
    }

    // The layouts have 5, 6, 4 and 5 columns, in the order the branches test them.
    void addColumnsAndHeading() {
        const bool cats = m_options.categoryMode;
        if (m_options.perPeriod && !cats) {
            addColumns({"15%\" align=\"left", "55%\" align=\"left", "10%\" align=\"left",
                        "10%\" align=\"right", "10%\" align=\"right"});
            m_lines.push_back(heading({"Стр.номер", "ФИО", "Период", "Страх.итог", "Накоп.итог"}));
        } else if (m_options.perPeriod) {
            addColumns({"12%\" align=\"left", "50%\" align=\"left", "8%\" align=\"left",
                        "10%\" align=\"left", "10%\" align=\"right", "10%\" align=\"right"});
            m_lines.push_back(
                heading({"Стр.номер", "ФИО", "Категория", "Период", "Страх.итог", "Накоп.итог"}));
        } else if (!cats) {
            addColumns({"15%\" align=\"left", "55%\" align=\"left", "15%\" align=\"right",
                        "15%\" align=\"right"});
            m_lines.push_back(heading({"Стр.номер", "ФИО", "Страх.итог", "Накоп.итог"}));
        } else {
            addColumns({"15%\" align=\"left", "55%\" align=\"left", "10%\" align=\"right",
                        "10%\" align=\"right", "10%\" align=\"right"});
            m_lines.push_back(
                heading({"Стр.номер", "ФИО", "Категория", "Страх.итог", "Накоп.итог"}));
        }
    }

    // Always three blank cells after SNILS and name, whichever layout is in use.
    void addPersonRow() {
        m_lines.push_back("<tr>" + cell(m_row.text("SNILS")) + cell(m_row.text("FIO")) +
                          "<td></td><td></td><td></td></tr>");
    }

    // Walks the rows as the grid's cursor does: a person row whenever SNILS
    // changes, the person's last amounts into the grand totals. Next on the
    // last row leaves it current, so the last person is not repeated.
    // The grand totals of the page, checked: a sum beyond the range of money
    // names the category and period of the row whose amounts it was adding.
    struct Totals {
        Money str, nak;
        // Turns an overflow into a message that carries the row's category and period; the
        // caller's walk stops there.
        void add(Money s, Money n, const std::string& category, const std::string& period) {
            try {
                str += s;
                nak += n;
            } catch (const MoneyOverflow&) {
                throw MoneyOverflow("Итог HTML-отчета вне диапазона денег: категория \"" +
                                    quotedText(category) + "\", период " + period);
            }
        }
    };

    void addPerPeriodRows() {
        Table& table = m_row.table;
        Totals totals;
        Money lastStr, lastNak;
        std::string lastCat, lastPeriod;
        table.First();
        // The first record's person row is written before the loop; the loop adds the rest as
        // SNILS changes.
        std::string person = m_row.text("SNILS");
        addPersonRow();
        while (!table.Eof()) {
            std::string line = "<tr><td></td><td></td>";
            lastCat = m_row.text("Cat");
            if (m_options.categoryMode)
                line += cell(lastCat);
            lastStr = m_row.amount("StrItog");
            lastNak = m_row.amount("NakItog");
            lastPeriod = periodText();
            line += cell(lastPeriod) + amount(lastStr) + amount(lastNak) + "</tr>";
            m_lines.push_back(std::move(line));
            table.Next();
            std::string snils = m_row.text("SNILS");
            if (snils != person) {
                totals.add(lastStr, lastNak, lastCat, lastPeriod);
                person = std::move(snils);
                addPersonRow();
            }
        }
        // The last person's final amounts are added here, because no SNILS change follows them.
        // Only each person's last period counts, so a person with periods of 100 and then 150 adds
        // 150.
        totals.add(lastStr, lastNak, lastCat, lastPeriod);
        const Money totalStr = totals.str, totalNak = totals.nak;
        // After Last, periodText reads the last record, so the totals row shows the final period.
        // Category mode gets no totals row.
        table.Last();
        if (!m_options.categoryMode)
            m_lines.push_back("<tr bgcolor=\"silver\"><b>" + cell(kTotalTitle) + "<td></td>" +
                              cell(periodText()) + amount(totalStr) + amount(totalNak) +
                              "</b></tr>");
    }

    void addLatestRows() {
        Table& table = m_row.table;
        Totals totals;
        table.First();
        // Taken from the first record, so with Period 3 and God 12 the totals row is titled from
        // those two numbers.
        const std::string periodTitle = std::to_string(m_row.number("Period")) + " квартал " +
                                        std::to_string(m_row.number("God")) + " года";
        while (!table.Eof()) {
            const Money str = m_row.amount("StrItog");
            const Money nak = m_row.amount("NakItog");
            std::string line = "<tr>" + cell(m_row.text("SNILS")) + cell(m_row.text("FIO"));
            if (m_options.categoryMode)
                line += cell(m_row.text("Cat"));
            line += amount(str) + amount(nak) + "</tr>";
            m_lines.push_back(std::move(line));
            // Unlike the per-period walk, every record's amounts are added here.
            totals.add(str, nak, m_row.text("Cat"), periodText());
            table.Next();
        }
        const Money totalStr = totals.str, totalNak = totals.nak;
        if (!m_options.categoryMode)
            m_lines.push_back("<tr bgcolor=\"silver\"><b>" + cell(kTotalTitle) + cell(periodTitle) +
                              amount(totalStr) + amount(totalNak) + "</b></tr>");
    }

    ResRow m_row;
    const HtmlOptions& m_options;
    char m_separator;
    std::vector<std::string> m_lines;
};

} // namespace

std::vector<std::string> buildHtmlReport(Table& resTable, const HtmlOptions& options,
                                         const NumberFormat& format) {
    return PageBuilder(resTable, options, format).build();
}

// dir wins if given; otherwise the folder of file is used; with neither, the bare name is relative
// to the working directory. For example, ("", "/data/in.xml") gives "/data/pf_report.html".
std::string htmlReportPath(const std::string& dir, const std::string& file) {
    std::string folder = dir;
    if (folder.empty())
        folder = std::filesystem::path(file).parent_path().string();
    if (folder.empty())
        return "pf_report.html";
    if (folder.back() != '/')
        folder += '/';
    return folder + "pf_report.html";
}

void writeHtmlFile(const std::string& path, const std::vector<std::string>& lines) {
    // The page starts with the byte order mark and ends every line, the last one too, with CR LF.
    std::string content = "\xEF\xBB\xBF";
    for (const std::string& line : lines) {
        content += line;
        content += "\r\n";
    }
    writeFileAtomically(path, content);
}

// Works byte by byte, so UTF-8 sequences pass through unchanged. The reserve covers the usual case
// where nothing needs escaping.
std::string htmlEscape(std::string_view text) {
    std::string escaped;
    escaped.reserve(text.size());
    for (char c : text) {
        switch (c) {
        case '&':
            escaped += "&amp;";
            break;
        case '<':
            escaped += "&lt;";
            break;
        case '>':
            escaped += "&gt;";
            break;
        case '"':
            escaped += "&quot;";
            break;
        default:
            escaped += c;
        }
    }
    return escaped;
}

} // namespace quarlex
