/*
 * Builds the person-and-period comparison of two sets of working tables. Each side's ImpTable rows
 * are summed per key into Sums<4> and its ResTable rows into Sums<2>, both sorted and merged by
 * key. The two ImpTable lists are merged into one row per key, the totals are attached to those
 * rows, and each row is judged before the summary counts them. Any money overflow is rethrown with
 * the person and period added to the error's place. The column, cell and summary-line helpers turn
 * the result into what the outputs show.
 */
#include "compare/Comparison.h"

#include <algorithm>
#include <set>

#include "base/Error.h"
#include "tables/RowWalk.h"

namespace quarlex {

namespace {

// The comparison key; its defaulted ordering compares SNILS, then God, then Kvartal, the order
// that every sorted list and the output rows follow.
struct Key {
    std::string snils;
    std::int64_t god = 0;
    std::int64_t kvartal = 0;
    // std::string compares bytes as unsigned, as the tables order text.
    auto operator<=>(const Key&) const = default;
    bool operator==(const Key&) const = default;
};

std::string placeOf(const Key& key) {
    return "; СНИЛС " + key.snils + ", период " + std::to_string(key.god) + "-" +
           std::to_string(key.kvartal);
}

// One side's rows of a table summed per person and period.
template <std::size_t N> struct Sums {
    Key key;
    std::string name; // of the first row in table order (ImpTable only)
    std::array<Money, N> amounts{};
};

// Sorted by key, rows of one key summed into one. The tables' own orders
// almost always give the key order already (ImpTable's Period is God and
// Kvartal; ResTable's categories split it only in category mode), so the
// sort is skipped when it has nothing to do. Stable: the first name stands.
template <std::size_t N> void sortAndMerge(std::vector<Sums<N>>& sums) {
    const auto byKey = [](const Sums<N>& a, const Sums<N>& b) { return a.key < b.key; };
    // Input that is already in order is left as it is; stable_sort keeps rows of one key in table
    // order, so the first row's name survives the merge below.
    if (!std::is_sorted(sums.begin(), sums.end(), byKey))
        std::stable_sort(sums.begin(), sums.end(), byKey);
    // Compacts in place, with `out` counting the kept entries: for keys A, A, B the second A is
    // added into entry 0, B moves to entry 1, and the vector shrinks to two; only amounts are
    // summed.
    std::size_t out = 0;
    for (std::size_t i = 0; i < sums.size(); ++i) {
        if (out > 0 && sums[out - 1].key == sums[i].key) {
            try {
                for (std::size_t a = 0; a < N; ++a)
                    sums[out - 1].amounts[a] += sums[i].amounts[a];
            } catch (Error& e) {
                // An overflowing sum is rethrown with the key of the entry being added.
                e.addPlace(placeOf(sums[i].key));
                throw;
            }
        } else if (out != i) {
            sums[out++] = std::move(sums[i]);
        } else {
            ++out;
        }
    }
    sums.resize(out);
}

// Adds the row to the last sums when it has the same key, else starts new ones.
template <std::size_t N>
Sums<N>& sumsFor(std::vector<Sums<N>>& sums, const std::string& snils, std::int64_t god,
                 std::int64_t kvartal, bool& started) {
    // Only consecutive rows of one key share an entry; a key that comes back later starts a second
    // entry, which sortAndMerge folds in, and `started` tells the caller the entry is new.
    started = sums.empty() || sums.back().key.snils != snils || sums.back().key.god != god ||
              sums.back().key.kvartal != kvartal;
    if (started)
        sums.push_back({Key{snils, god, kvartal}, {}, {}});
    return sums.back();
}

template <std::size_t N> void add(Sums<N>& s, const std::array<Money, N>& amounts) {
    try {
        for (std::size_t a = 0; a < N; ++a)
            s.amounts[a] += amounts[a];
    } catch (Error& e) {
        e.addPlace(placeOf(s.key));
        throw;
    }
}

// ImpTable: the four amounts per person and period, with the name.
std::vector<Sums<4>> importSums(const Table& imp) {
    const std::size_t snils = columnAt(imp, "SNILS"), lName = columnAt(imp, "LName"),
                      fName = columnAt(imp, "FName"), mName = columnAt(imp, "MName"),
                      god = columnAt(imp, "God"), kvartal = columnAt(imp, "Kvartal");
    const std::array<std::size_t, 4> at{columnAt(imp, "StrNach"), columnAt(imp, "StrUpl"),
                                        columnAt(imp, "NakNach"), columnAt(imp, "NakUpl")};
    std::vector<Sums<4>> sums;
    sums.reserve(static_cast<std::size_t>(imp.RecordCount()));
    walkRows(imp, [&](const std::vector<Value>& r) {
        bool started = false;
        Sums<4>& s = sumsFor(sums, textAt(r, snils), wholeAt(r, god), wholeAt(r, kvartal), started);
        // The name is taken from the first row of each entry only; with surname A, first name B
        // and an empty middle name, "A B " collapses to "A B".
        if (started) {
            std::string name = textAt(r, lName);
            name += ' ';
            name += textAt(r, fName);
            name += ' ';
            name += textAt(r, mName);
            s.name = collapseBlanks(name);
        }
        add(s, {moneyAt(r, at[0]), moneyAt(r, at[1]), moneyAt(r, at[2]), moneyAt(r, at[3])});
    });
    sortAndMerge(sums);
    return sums;
}

// ResTable: the two totals per person and period.
std::vector<Sums<2>> totalSums(const Table& res) {
    // ResTable's Period column takes the key's Kvartal place, so its totals line up with
    // ImpTable's God and Kvartal.
    const std::size_t snils = columnAt(res, "SNILS"), god = columnAt(res, "God"),
                      period = columnAt(res, "Period"), str = columnAt(res, "StrItog"),
                      nak = columnAt(res, "NakItog");
    std::vector<Sums<2>> sums;
    sums.reserve(static_cast<std::size_t>(res.RecordCount()));
    walkRows(res, [&](const std::vector<Value>& r) {
        bool started = false;
        Sums<2>& s = sumsFor(sums, textAt(r, snils), wholeAt(r, god), wholeAt(r, period), started);
        // Category rows of one person and period add up into one entry; StrItog goes to slot 0 and
        // NakItog to slot 1, the order setTotals reads.
        add(s, {moneyAt(r, str), moneyAt(r, nak)});
    });
    sortAndMerge(sums);
    return sums;
}

ComparisonRow rowOf(const Key& key) {
    ComparisonRow row;
    row.snils = key.snils;
    row.god = key.god;
    row.kvartal = key.kvartal;
    return row;
}

// All four slots get a value, so a filled StrNach later shows that the side had an ImpTable row;
// the name is moved out because mergeImports owns its lists by value.
void setImports(ComparedAmounts& side, std::string& name, Sums<4>& s) {
    for (std::size_t a = 0; a < 4; ++a)
        side[a] = s.amounts[a];
    name = std::move(s.name);
}

// The rows of either side's ImpTable, by key.
std::vector<ComparisonRow> mergeImports(std::vector<Sums<4>> szv, std::vector<Sums<4>> pfr) {
    std::vector<ComparisonRow> rows;
    rows.reserve(std::max(szv.size(), pfr.size()));
    // A merge of two sorted key lists that takes the smaller key at each step, or both entries on
    // equal keys: SZV-6 keys A, C and fund keys B, C give rows A (SZV-6 only), B (fund only) and C
    // (both).
    std::size_t i = 0, j = 0;
    while (i < szv.size() || j < pfr.size()) {
        const bool takeSzv = j == pfr.size() || (i < szv.size() && !(pfr[j].key < szv[i].key));
        const bool takePfr = i == szv.size() || (j < pfr.size() && !(szv[i].key < pfr[j].key));
        ComparisonRow row = rowOf(takeSzv ? szv[i].key : pfr[j].key);
        if (takeSzv)
            setImports(row.szv, row.fio, szv[i++]);
        if (takePfr)
            setImports(row.pfr, row.fioPfr, pfr[j++]);
        rows.push_back(std::move(row));
    }
    return rows;
}

// One side's totals into the rows that an ImpTable gave.
void setTotals(std::vector<ComparisonRow>& rows, const std::vector<Sums<2>>& totals, bool szvSide) {
    // Rows and totals are both sorted by key, so one forward pass pairs them; totals whose key has
    // no row are skipped and never appear.
    std::size_t t = 0;
    for (ComparisonRow& row : rows) {
        const Key key{row.snils, row.god, row.kvartal};
        while (t < totals.size() && totals[t].key < key)
            ++t;
        if (t == totals.size())
            break;
        if (!(totals[t].key == key))
            continue;
        ComparedAmounts& side = szvSide ? row.szv : row.pfr;
        side[kStrItog] = totals[t].amounts[0];
        side[kNakItog] = totals[t].amounts[1];
    }
}

void judge(ComparisonRow& row) {
    // Presence is read from StrNach, which setImports always fills; a side that has only ResTable
    // totals for the key counts as absent.
    const bool hasSzv = row.szv[kStrNach].has_value();
    const bool hasPfr = row.pfr[kStrNach].has_value();
    // Every row came from at least one side's ImpTable, so no row lacks both.
    if (!hasPfr) {
        row.status = ComparisonStatus::MissingInPfr;
        return;
    }
    if (!hasSzv) {
        row.status = ComparisonStatus::MissingInSzv;
        // The FIO column shows the fund's name when the SZV-6 side has none.
        row.fio = row.fioPfr;
        return;
    }
    bool differs = false;
    for (std::size_t i = 0; i < kAmountCount; ++i) {
        // A total that one side's ResTable lacks for the key is not marked as differing.
        row.amountDiffers[i] = row.szv[i] && row.pfr[i] && *row.szv[i] != *row.pfr[i];
        differs = differs || row.amountDiffers[i];
    }
    // An empty name on either side is not counted as a difference.
    row.nameDiffers = !row.fio.empty() && !row.fioPfr.empty() && row.fio != row.fioPfr;
    row.status = differs || row.nameDiffers ? ComparisonStatus::Differs : ComparisonStatus::Agrees;
}

ComparisonSummary summarise(const std::vector<ComparisonRow>& rows) {
    ComparisonSummary s;
    s.rows = rows.size();
    std::set<std::pair<std::int64_t, std::int64_t>> periods;
    const std::string* lastPerson = nullptr;
    for (const ComparisonRow& row : rows) {
        // Rows are sorted by SNILS first, so each person's rows are adjacent and counting changes
        // of SNILS counts distinct persons; the pointer stays valid because `rows` is never
        // modified.
        if (!lastPerson || *lastPerson != row.snils)
            ++s.persons;
        lastPerson = &row.snils;
        periods.emplace(row.god, row.kvartal);
        ++s.perStatus[static_cast<std::size_t>(row.status)];
        for (std::size_t i = 0; i < kAmountCount; ++i) {
            if (!row.szv[i] || !row.pfr[i])
                continue;
            try {
                // The subtraction or the running sum can overflow; the row's place is added to the
                // error.
                s.difference[i] += *row.szv[i] - *row.pfr[i];
            } catch (Error& e) {
                e.addPlace(placeOf({row.snils, row.god, row.kvartal}));
                throw;
            }
        }
    }
    s.periods = periods.size();
    return s;
}

} // namespace

const char* statusText(ComparisonStatus status) {
    // Agrees, and any value outside the four enumerators, fall through to the last text.
    switch (status) {
    case ComparisonStatus::MissingInPfr:
        return "нет в ПФР";
    case ComparisonStatus::MissingInSzv:
        return "нет в СЗВ-6";
    case ComparisonStatus::Differs:
        return "расхождение";
    case ComparisonStatus::Agrees:
        break;
    }
    return "совпадает";
}

const char* amountName(std::size_t amount) {
    // These names are also the ImpTable and ResTable field names that comparisonColumns looks
    // titles up by; an index of kAmountCount or more gives an empty string.
    static const char* const kNames[kAmountCount] = {"StrNach", "StrUpl",  "NakNach",
                                                     "NakUpl",  "StrItog", "NakItog"};
    return amount < kAmountCount ? kNames[amount] : "";
}

const std::vector<ComparisonColumn>& comparisonColumns() {
    static const std::vector<ComparisonColumn> columns = [] {
        const TableDef imp = impTableDef(), res = resTableDef();
        std::vector<ComparisonColumn> c{
            {"SNILS", imp.field("SNILS")->title},         {"FIO", res.field("FIO")->title},
            {"FIOPfr", res.field("FIO")->title + " ПФР"}, {"God", imp.field("God")->title},
            {"Kvartal", imp.field("Kvartal")->title},     {"Status", "Статус"}};
        static const char* const kPfrNames[kAmountCount] = {
            "StrNachPfr", "StrUplPfr", "NakNachPfr", "NakUplPfr", "StrItogPfr", "NakItogPfr"};
        for (std::size_t i = 0; i < kAmountCount; ++i) {
            // The four ImpTable amounts take their titles from ImpTable's definition and the two
            // totals from ResTable's; each fund column repeats the title with the fund suffix,
            // giving 6 + 2 × 6 = 18 columns.
            const FieldDef* f = i < kStrItog ? imp.field(amountName(i)) : res.field(amountName(i));
            c.push_back({amountName(i), f->title});
            c.push_back({kPfrNames[i], f->title + " ПФР"});
        }
        return c;
    }();
    return columns;
}

ComparisonCell comparisonCell(const ComparisonRow& row, std::size_t column) {
    using Kind = ComparisonCell::Kind;
    switch (column) {
    case 0:
        return {Kind::Text, row.snils, 0, {}, false};
    case 1:
        return {Kind::Text, row.fio, 0, {}, row.nameDiffers};
    case 2:
        return {Kind::Text, row.fioPfr, 0, {}, row.nameDiffers};
    case 3:
        return {Kind::Whole, {}, row.god, {}, false};
    case 4:
        return {Kind::Whole, {}, row.kvartal, {}, false};
    case 5:
        return {Kind::Text, statusText(row.status), 0, {}, row.status != ComparisonStatus::Agrees};
    default:
        break;
    }
    // Columns from 6 on come in pairs per amount, the SZV-6 side first: column 9 gives amount (9 -
    // 6) / 2 = 1, StrUpl, and its odd remainder selects the fund's side.
    const std::size_t amount = (column - 6) / 2;
    const bool pfr = (column - 6) % 2 == 1;
    // Columns below 6 returned above, so the subtraction cannot wrap; column 18 and beyond fail
    // this assertion.
    QUARLEX_ASSERT(amount < kAmountCount, "{6C0E1F52-3B1D-4F0A-9E57-2A8C4D1B7E90}");
    return {
        Kind::Amount, {}, 0, pfr ? row.pfr[amount] : row.szv[amount], row.amountDiffers[amount]};
}

std::vector<std::pair<std::string, std::string>> summaryLines(const ComparisonSummary& summary,
                                                              char decimalSeparator) {
    std::vector<std::pair<std::string, std::string>> lines{
        {"Лиц", std::to_string(summary.persons)},
        {"Периодов", std::to_string(summary.periods)},
        {"Строк (лицо и период)", std::to_string(summary.rows)},
    };
    for (ComparisonStatus s : {ComparisonStatus::MissingInPfr, ComparisonStatus::MissingInSzv,
                               ComparisonStatus::Differs, ComparisonStatus::Agrees})
        lines.emplace_back(statusText(s),
                           std::to_string(summary.perStatus[static_cast<std::size_t>(s)]));
    const std::vector<ComparisonColumn>& columns = comparisonColumns();
    for (std::size_t i = 0; i < kAmountCount; ++i)
        lines.emplace_back(std::string("СЗВ-6 − ПФР, ") + columns[6 + 2 * i].title + " (" +
                               amountName(i) + ")",
                           summary.difference[i].toFixed(2, decimalSeparator));
    return lines;
}

std::string collapseBlanks(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    // Only the space character counts as a blank; a pending blank is written just before the next
    // other character and only once something has been written, so "  A   B  " becomes "A B".
    bool blank = false;
    for (char c : text) {
        if (c == ' ') {
            blank = true;
            continue;
        }
        if (blank && !out.empty())
            out += ' ';
        blank = false;
        out += c;
    }
    return out;
}

Comparison compareTables(const WorkingTables& szv, const WorkingTables& pfr) {
    Comparison result;
    // The rows come from the two ImpTables alone; totals are then set only on those rows, judging
    // needs them in place, and the summary counts the statuses that judging gives.
    result.rows = mergeImports(importSums(szv.ImpTable), importSums(pfr.ImpTable));
    setTotals(result.rows, totalSums(szv.ResTable), true);
    setTotals(result.rows, totalSums(pfr.ResTable), false);
    for (ComparisonRow& row : result.rows)
        judge(row);
    result.summary = summarise(result.rows);
    return result;
}

} // namespace quarlex
