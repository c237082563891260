/*
 * Reads the fund's reconciliation workbook into ImpTable and ResTable. The sheet that XlsSheet
 * opens is recognised by its column count together with the title in the first cell of its first
 * row. Every row whose period cell matches the layout's pattern then fills the shared entry and is
 * written. Cells reads through a Place that records sheet, row and field as it goes, so an Error
 * raised anywhere in the read leaves with the file name and that position appended. An
 * unrecognised layout is reported through prompts and imports nothing.
 */
#include "import/ReconWorkbook.h"

#include <memory>
#include <optional>
#include <vector>

#include "base/Error.h"
#include "base/Utf8.h"
#include "base/WholeNumber.h"
#include "import/Pcre2Pattern.h"
#include "import/XlsReader.h"

namespace quarlex {

namespace {

// A layout is taken only when both its column count and its title match: an 18-column sheet whose
// title is the insurer one is unsupported.
constexpr const char* kSumsTitle = "Суммы ЗЛ нарастающим итогом по организации";
constexpr const char* kInsurerTitle = "Данные в АИС ДПУ по страхователю";
constexpr unsigned kSumsColumns = 18;
constexpr unsigned kInsurerColumns = 9;

// The period cells' digits; the patterns admit at most four.
int number(const Pcre2Pattern& pattern, int group) {
    return parseInt32(pattern.group(group)).value_or(0);
}

// ---- cells, with the place of the read for errors ---------------------------

// Where the import is: the sheet once open, the row, the field being read.
struct Place {
    const XlsSheet* sheet = nullptr;
    bool inRow = false;
    unsigned row = 0;
    unsigned field = 0; // 0: none

    // Builds the suffix added after the file name, listing only the parts known so far; sheetRow
    // and sheetColumn turn the zero-based row and column into the sheet's own numbering.
    std::string text() const {
        if (!sheet)
            return "";
        std::string p = ", лист " + sheet->name();
        if (inRow)
            p += ", строка " + std::to_string(sheet->sheetRow(row));
        if (field > 0)
            p += ", столбец " + sheet->sheetColumn(field - 1);
        return p;
    }
};

class Cells {
public:
    Cells(const XlsSheet& sheet, Place& place) : m_sheet(sheet), m_place(place) {
        m_place.sheet = &sheet;
    }

    void atRow(unsigned row) {
        m_place.inRow = true;
        m_place.row = row;
    }
    // Fields are F1, F2, ... by position.
    std::string text(unsigned field) {
        m_place.field = field;
        // The field is cleared only after a successful read, so an Error thrown by the sheet
        // leaves the field set and the place names that cell.
        std::string t = m_sheet.text(m_place.row, field - 1);
        m_place.field = 0;
        return t;
    }
    Money money(unsigned field) {
        m_place.field = field;
        Money m = m_sheet.money(m_place.row, field - 1);
        m_place.field = 0;
        return m;
    }

private:
    const XlsSheet& m_sheet;
    Place& m_place;
};

// ---- amounts --------------------------------------------------------------

// ---- SNILS ----------------------------------------------------------------

std::size_t charCount(std::string_view s) {
    return utf8::length(s);
}

// Characters [from, from + count) of a UTF-8 text; what lies beyond its end is empty.
std::string chars(std::string_view s, std::size_t from, std::size_t count) {
    // begin starts past the end, so a start beyond the last character gives an empty string. Only
    // lead bytes are counted: chars("12345678901", 9, 2) sets begin at 9, runs off the end and
    // returns "01".
    std::size_t begin = s.size(), seen = 0;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (utf8::isContinuation(s[i]))
            continue;
        if (seen == from)
            begin = i;
        if (seen == from + count)
            return std::string(s.substr(begin, i - begin));
        ++seen;
    }
    return begin < s.size() ? std::string(s.substr(begin)) : std::string();
}

std::string padLeft(std::string s, std::size_t width) {
    // Counts characters, not bytes, and never shortens: "12345" at width 9 becomes "000012345",
    // while a longer text is left whole.
    std::size_t n = charCount(s);
    if (n < width)
        s.insert(0, width - n, '0');
    return s;
}

// Groups the first nine characters three by three, then adds the check after a blank: "012345678"
// with "05" gives "012-345-678 05".
std::string snils(std::string_view number, const std::string& check) {
    return chars(number, 0, 3) + "-" + chars(number, 3, 3) + "-" + chars(number, 6, 3) + " " +
           check;
}

// ---- the two layouts --------------------------------------------------------

enum class Layout { Unsupported, Sums, Insurer };

Layout layoutOf(unsigned columns, const std::string& title) {
    if (columns == kSumsColumns && title.find(kSumsTitle) != std::string::npos)
        return Layout::Sums;
    if (columns == kInsurerColumns && title.find(kInsurerTitle) != std::string::npos)
        return Layout::Insurer;
    return Layout::Unsupported;
}

void readSums(const XlsSheet& sheet, Cells& cells, WorkingTables& tables, TReconEntry& e,
              Prompts& prompts) {
    // Group 1 is the digit and group 3 the year, so "2 квартал 2011" gives Kvartal 2 and God 2011;
    // the "полугодие" form also takes its leading digit as the quarter.
    Pcre2Pattern period(R"((\d{1})\s(квартал|полугодие)\s(\d{4}))");
    for (unsigned row = 0; row < sheet.rowCount(); ++row) {
        cells.atRow(row);
        // Only rows whose field 18 holds a period are read; any other row is passed over.
        const std::string periodText = cells.text(18);
        if (!period.search(periodText))
            continue;
        e.God = number(period, 3);
        e.Kvartal = number(period, 1);
        // Accrued amounts sit in fields 14 and 16 and paid amounts in 15 and 17, so the fields are
        // not read in column order.
        e.StrNach = cells.money(14);
        e.NakNach = cells.money(16);
        e.StrUpl = cells.money(15);
        e.NakUpl = cells.money(17);
        e.computeDebts();
        // The totals are fields 12 and 13 with their sign turned.
        e.StrItog = -cells.money(12);
        e.NakItog = -cells.money(13);
        e.LName = cells.text(5);
        e.FName = cells.text(6);
        e.MName = cells.text(7);
        // The SNILS is split over two cells; each is padded with zeros, to 9 and to 2 characters,
        // before the two are joined.
        std::string number = padLeft(cells.text(3), 9);
        std::string check = padLeft(cells.text(4), 2);
        e.SNILS = snils(number, check);
        AddImportRow(tables.ImpTable, e, prompts);
        AddResultRow(tables.ResTable, e, prompts);
    }
}

void readInsurer(const XlsSheet& sheet, Cells& cells, WorkingTables& tables, TReconEntry& e,
                 Prompts& prompts) {
    // The search is unanchored: "2011-3" gives God 2011 and Kvartal 3, and only quarters 1 to 4
    // match.
    Pcre2Pattern period(R"((\d{4})-([1-4]{1}))");
    for (unsigned row = 0; row < sheet.rowCount(); ++row) {
        cells.atRow(row);
        const std::string periodText = cells.text(1);
        if (!period.search(periodText))
            continue;
        e.God = number(period, 1);
        e.Kvartal = number(period, 2);
        e.StrNach = cells.money(4);
        e.NakNach = cells.money(5);
        e.StrUpl = cells.money(6);
        e.NakUpl = cells.money(7);
        e.computeDebts();
        // The entry lives across rows, so the names are cleared here; otherwise a person from an
        // earlier row would stay on this one.
        e.LName.clear();
        e.FName.clear();
        e.MName.clear();
        // A number cell loses the leading zero of an 11-digit SNILS: put it back.
        std::string number = padLeft(cells.text(2), 11);
        // The check digits are characters 9 and 10 of the padded number: "1234567805" becomes
        // "01234567805", which gives "012-345-678 05".
        e.SNILS = snils(number, chars(number, 9, 2));
        // This layout writes no ResTable row.
        AddImportRow(tables.ImpTable, e, prompts);
    }
}

} // namespace

WorkbookImportResult importReconciliationWorkbook(WorkingTables& tables, const std::string& path,
                                                  TReconEntry& entry, Prompts& prompts) {
    entry.Category = kReconCategory;
    WorkbookImportResult result;
    std::unique_ptr<XlsSheet> open; // outlives the error handler, which names the place
    Place place;
    try {
        open = std::make_unique<XlsSheet>(path);
        const XlsSheet& sheet = *open;
        Cells cells(sheet, place);
        std::string title;
        // An empty sheet leaves the title empty, which no layout accepts.
        if (sheet.rowCount() > 0 && sheet.columnCount() > 0) {
            cells.atRow(0);
            title = cells.text(1);
        }
        switch (layoutOf(sheet.columnCount(), title)) {
        case Layout::Unsupported:
            // Reported, not thrown: imported stays false and the tables are untouched.
            prompts.errorMessage("Неподдерживаемый формат данных xls файла");
            return result;
        case Layout::Sums:
            readSums(sheet, cells, tables, entry, prompts);
            result.imported = true;
            return result;
        case Layout::Insurer:
            readInsurer(sheet, cells, tables, entry, prompts);
            result.lastTicked = true;
            result.imported = true;
            return result;
        }
    } catch (const AssertionFailure&) {
        // Passes on unchanged, with no place added.
        throw;
    } catch (Error& e) {
        // If the sheet failed to open, place.text() is empty and only the file is named.
        e.addPlace(("\r\nФайл: " + path) + place.text());
        throw;
    }
    return result;
}

} // namespace quarlex
