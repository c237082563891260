#include "compare/Comparison.h"

#include <map>
#include <set>
#include <tuple>

#include "base/Error.h"
#include "tables/RowWalk.h"

namespace quarlex {

namespace {

struct Key {
    std::string snils;
    std::int64_t god = 0;
    std::int64_t kvartal = 0;
    // std::string compares bytes as unsigned, as the tables order text.
    auto operator<=>(const Key&) const = default;
};

using Rows = std::map<Key, ComparisonRow>;

std::string placeOf(const Key& key) {
    return "; СНИЛС " + key.snils + ", период " + std::to_string(key.god) + "-" +
           std::to_string(key.kvartal);
}

void addTo(std::optional<Money>& sum, Money amount) {
    sum = sum ? *sum + amount : amount;
}

// ImpTable's columns, looked up once per table.
struct ImpColumns {
    std::size_t snils, lName, fName, mName, god, kvartal;
    std::array<std::size_t, 4> amounts;
    explicit ImpColumns(const Table& t)
        : snils(columnAt(t, "SNILS")), lName(columnAt(t, "LName")), fName(columnAt(t, "FName")),
          mName(columnAt(t, "MName")), god(columnAt(t, "God")),
          kvartal(columnAt(t, "Kvartal")), amounts{columnAt(t, "StrNach"), columnAt(t, "StrUpl"),
                                                   columnAt(t, "NakNach"), columnAt(t, "NakUpl")} {}
};

// One side's ImpTable into the rows: amounts summed over the categories, the
// name of the first row of a person and period in table order.
void addImports(Rows& rows, const Table& imp, bool szvSide) {
    const ImpColumns c(imp);
    walkRows(imp, [&](const std::vector<Value>& r) {
        Key key{textAt(r, c.snils), wholeAt(r, c.god), wholeAt(r, c.kvartal)};
        auto [it, inserted] = rows.try_emplace(key);
        ComparisonRow& row = it->second;
        if (inserted) {
            row.snils = key.snils;
            row.god = key.god;
            row.kvartal = key.kvartal;
        }
        ComparedAmounts& side = szvSide ? row.szv : row.pfr;
        std::string& name = szvSide ? row.fio : row.fioPfr;
        if (!side[kStrNach])
            name = collapseBlanks(textAt(r, c.lName) + " " + textAt(r, c.fName) + " " +
                                  textAt(r, c.mName));
        try {
            for (std::size_t i = 0; i < c.amounts.size(); ++i)
                addTo(side[i], moneyAt(r, c.amounts[i]));
        } catch (Error& e) {
            e.addPlace(placeOf(key));
            throw;
        }
    });
}

// One side's report totals, summed over the categories, for the rows that
// an ImpTable gave.
void addTotals(Rows& rows, const Table& res, bool szvSide) {
    const std::size_t snils = columnAt(res, "SNILS"), god = columnAt(res, "God"),
                      period = columnAt(res, "Period"), str = columnAt(res, "StrItog"),
                      nak = columnAt(res, "NakItog");
    Key key;
    walkRows(res, [&](const std::vector<Value>& r) {
        key.snils = textAt(r, snils);
        key.god = wholeAt(r, god);
        key.kvartal = wholeAt(r, period);
        const auto it = rows.find(key);
        if (it == rows.end())
            return;
        ComparedAmounts& side = szvSide ? it->second.szv : it->second.pfr;
        try {
            addTo(side[kStrItog], moneyAt(r, str));
            addTo(side[kNakItog], moneyAt(r, nak));
        } catch (Error& e) {
            e.addPlace(placeOf(key));
            throw;
        }
    });
}

void judge(ComparisonRow& row) {
    const bool hasSzv = row.szv[kStrNach].has_value();
    const bool hasPfr = row.pfr[kStrNach].has_value();
    if (!hasPfr) {
        row.status = ComparisonStatus::MissingInPfr;
        return;
    }
    if (!hasSzv) {
        row.status = ComparisonStatus::MissingInSzv;
        row.fio = row.fioPfr;
        return;
    }
    bool differs = false;
    for (std::size_t i = 0; i < kAmountCount; ++i) {
        row.amountDiffers[i] = row.szv[i] && row.pfr[i] && *row.szv[i] != *row.pfr[i];
        differs = differs || row.amountDiffers[i];
    }
    row.nameDiffers = !row.fio.empty() && !row.fioPfr.empty() && row.fio != row.fioPfr;
    row.status = differs || row.nameDiffers ? ComparisonStatus::Differs : ComparisonStatus::Agrees;
}

ComparisonSummary summarise(const std::vector<ComparisonRow>& rows) {
    ComparisonSummary s;
    s.rows = rows.size();
    std::set<std::pair<std::int64_t, std::int64_t>> periods;
    const std::string* lastPerson = nullptr;
    for (const ComparisonRow& row : rows) {
        if (!lastPerson || *lastPerson != row.snils)
            ++s.persons;
        lastPerson = &row.snils;
        periods.emplace(row.god, row.kvartal);
        ++s.perStatus[static_cast<std::size_t>(row.status)];
        for (std::size_t i = 0; i < kAmountCount; ++i) {
            if (!row.szv[i] || !row.pfr[i])
                continue;
            try {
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
    const std::size_t amount = (column - 6) / 2;
    const bool pfr = (column - 6) % 2 == 1;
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
    Rows rows;
    addImports(rows, szv.ImpTable, true);
    addImports(rows, pfr.ImpTable, false);
    addTotals(rows, szv.ResTable, true);
    addTotals(rows, pfr.ResTable, false);
    Comparison result;
    result.rows.reserve(rows.size());
    for (auto& [key, row] : rows) {
        judge(row);
        result.rows.push_back(std::move(row));
    }
    result.summary = summarise(result.rows);
    return result;
}

} // namespace quarlex
