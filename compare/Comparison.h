#pragma once
// The comparison of the SZV-6 side's working tables with the fund's: one row
// per person (SNILS, exactly) and period (God, Kvartal) that has an ImpTable
// row on either side, with each side's amounts summed over its categories,
// each side's report totals, the names, a status and the cells that differ.
// It only reads the tables.
#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/Money.h"
#include "tables/WorkingTables.h"

namespace quarlex {

enum class ComparisonStatus {
    MissingInPfr, // "нет в ПФР": only the SZV-6 side has the row
    MissingInSzv, // "нет в СЗВ-6": only the fund's
    Differs,      // "расхождение": both, and an amount, a total or the name differs
    Agrees,       // "совпадает"
};
constexpr std::size_t kStatusCount = 4;
const char* statusText(ComparisonStatus status);

// The compared amounts in the order of the output columns: four from ImpTable,
// the two report totals from ResTable.
enum ComparedAmount : std::size_t { kStrNach, kStrUpl, kNakNach, kNakUpl, kStrItog, kNakItog };
constexpr std::size_t kAmountCount = 6;
// "StrNach", ... "NakItog": the column name of the SZV-6 side (+ "Pfr" for the fund's).
const char* amountName(std::size_t amount);

using ComparedAmounts = std::array<std::optional<Money>, kAmountCount>;

struct ComparisonRow {
    std::string snils;
    std::int64_t god = 0;
    std::int64_t kvartal = 0;
    std::string fio;    // the SZV-6 side's name, else the fund's
    std::string fioPfr; // the fund's name; empty without a fund's row
    ComparisonStatus status = ComparisonStatus::Agrees;
    ComparedAmounts szv; // empty where the side has no row
    ComparedAmounts pfr;
    std::array<bool, kAmountCount> amountDiffers{}; // both have it, and it differs
    bool nameDiffers = false;                       // both have a name, and it differs
};

struct ComparisonSummary {
    std::size_t persons = 0; // distinct SNILS
    std::size_t periods = 0; // distinct (God, Kvartal)
    std::size_t rows = 0;    // person and period pairs
    std::array<std::size_t, kStatusCount> perStatus{};
    // Per amount, the sum of (SZV-6 - fund) over the rows where both have it.
    std::array<Money, kAmountCount> difference{};
};

struct Comparison {
    std::vector<ComparisonRow> rows; // by SNILS (bytes), God, Kvartal
    ComparisonSummary summary;
};

// `szv` after the folder import, the corrective merge and the per-period
// report; `pfr` after the reconciliation import. A sum beyond the range of
// money raises MoneyOverflow naming the person and period.
Comparison compareTables(const WorkingTables& szv, const WorkingTables& pfr);

// One cell of a comparison row, as every output shows it.
struct ComparisonCell {
    enum class Kind { Text, Whole, Amount };
    Kind kind = Kind::Text;
    std::string text;            // Text
    std::int64_t whole = 0;      // Whole
    std::optional<Money> amount; // Amount; empty where the side has no row
    bool marked = false;         // a cell that differs from the other side's (or the status of
                                 // a row that does not agree)
};

struct ComparisonColumn {
    const char* name; // "SNILS", "FIO", "FIOPfr", ..., "NakItogPfr"
    std::string title;
};

// The 18 columns in the order of the CSV: SNILS, FIO, FIOPfr, God, Kvartal,
// Status, then each amount of the SZV-6 side followed by the fund's.
const std::vector<ComparisonColumn>& comparisonColumns();
ComparisonCell comparisonCell(const ComparisonRow& row, std::size_t column);

// The summary as label and value lines; amounts with two decimals.
std::vector<std::pair<std::string, std::string>> summaryLines(const ComparisonSummary& summary,
                                                              char decimalSeparator);

// Runs of blanks as one blank, none at either end.
std::string collapseBlanks(std::string_view text);

} // namespace quarlex
