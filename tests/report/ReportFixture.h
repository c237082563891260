/*
 * Test helpers for the report tables. money parses literal amounts. ResRow and ImpRow are plain
 * rows that describe table records in tests. TablesFixture owns a WorkingTables set: it resets
 * ImpTable in SetUp, adds ImpTable rows through the test helper, and writes and reads ResTable
 * rows through the table's cursor and named fields.
 */
#pragma once
// Working tables with ImpTable rows put in through the Table API, and
// ResTable read back as plain rows.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "base/Money.h"
#include "tables/Period.h"
#include "tables/WorkingTables.h"
#include "tests/support/ImpRows.h"

namespace quarlex::test {

// A literal that Money::parse rejects throws invalid_argument carrying the text, so a mistyped
// amount stops the test instead of becoming zero.
inline Money money(const char* text) {
    const auto m = Money::parse(text);
    if (!m)
        throw std::invalid_argument(text);
    return *m;
}

// Amounts are kept as text. addRes parses them through money, and resRows fills them with
// toFixed(4), so rows compare as strings.
struct ResRow {
    std::string snils, fio, cat;
    int god = 0, period = 0;
    std::string strItog, nakItog; // four decimals, '.'
    bool operator==(const ResRow&) const = default;
};

// Lets gtest print a ResRow in failure messages as SNILS, name, category, year-period and both
// amounts.
inline void PrintTo(const ResRow& r, std::ostream* os) {
    *os << "{" << r.snils << ", " << r.fio << ", " << r.cat << ", " << r.god << "-" << r.period
        << ", " << r.strItog << ", " << r.nakItog << "}";
}

// The two debt amounts default to "0" and are parsed through money when the row is added.
struct ImpRow {
    std::string snils;
    std::string lname, fname, mname;
    int god = 0, kvartal = 0;
    std::string category;
    const char* strDolg = "0";
    const char* nakDolg = "0";
};

class TablesFixture : public ::testing::Test {
protected:
    void SetUp() override { resetTable(t.ImpTable); }

    void addImp(const ImpRow& r) {
        test::ImpRowValues v;
        v.snils = r.snils;
        v.lname = r.lname;
        v.fname = r.fname;
        v.mname = r.mname;
        v.god = r.god;
        v.kvartal = r.kvartal;
        v.category = r.category;
        // Each debt amount is also copied into the matching accrual field, so every test row has
        // accrual equal to debt.
        v.strNach = v.strDolg = money(r.strDolg);
        v.nakNach = v.nakDolg = money(r.nakDolg);
        test::addImpRow(t.ImpTable, v);
    }

    // ResTable rows in its index order, read through the cursor.
    std::vector<ResRow> resRows() {
        std::vector<ResRow> rows;
        Table& res = t.ResTable;
        // An empty table gives an empty vector without moving the cursor.
        if (res.RecordCount() == 0)
            return rows;
        for (res.First(); !res.Eof(); res.Next())
            rows.push_back({res.asString("SNILS"), res.asString("FIO"), res.asString("Cat"),
                            static_cast<int>(res.asInteger("God")),
                            static_cast<int>(res.asInteger("Period")),
                            res.asMoney("StrItog").toFixed(4), res.asMoney("NakItog").toFixed(4)});
        return rows;
    }

    void addRes(const ResRow& r) {
        Table& res = t.ResTable;
        // The fields are set between Insert and Post. The amounts go through money, so a bad
        // literal throws before Post.
        res.Insert();
        res.setField("SNILS", r.snils);
        res.setField("FIO", r.fio);
        res.setField("Cat", r.cat);
        res.setField("God", r.god);
        res.setField("Period", r.period);
        res.setField("StrItog", money(r.strItog.c_str()));
        res.setField("NakItog", money(r.nakItog.c_str()));
        res.Post();
    }

    WorkingTables t;
};

} // namespace quarlex::test
