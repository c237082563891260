// The comparison of two sets of working tables filled row by row: statuses,
// the cells that differ, the summary's sums, the order of the rows.
#include "compare/Comparison.h"

#include <gtest/gtest.h>

#include "base/Error.h"
#include "tables/Period.h"
#include "tests/support/ImpRows.h"

namespace quarlex {
namespace {

// Every text passed in these tests is a valid amount, so the parse result is unwrapped directly.
Money m(const char* text) {
    return Money::parse(text).value();
}

// One ImpTable row. The funded amounts default to "0" and the name to a common default, so most
// rows list only SNILS, period, category and the two main amounts.
struct Imp {
    std::string snils;
    int god, kvartal;
    std::string category;
    const char* strNach;
    const char* strUpl;
    const char* nakNach = "0";
    const char* nakUpl = "0";
    std::string lName = "ИВАНОВ", fName = "ИВАН", mName = "ИВАНОВИЧ";
};

// One ResTable row of totals for a person, period and category.
struct Res {
    std::string snils;
    int god, kvartal;
    std::string cat;
    const char* strItog;
    const char* nakItog;
};

// One side's working tables, with ImpTable and ResTable emptied on construction. imp and res
// append a row each and return the side, so calls can be chained.
class Side {
public:
    Side() {
        resetTable(t.ImpTable);
        resetTable(t.ResTable);
    }
    Side& imp(const Imp& r) {
        test::ImpRowValues v;
        v.snils = r.snils;
        v.lname = r.lName;
        v.fname = r.fName;
        v.mname = r.mName;
        v.god = r.god;
        v.kvartal = r.kvartal;
        v.category = r.category;
        v.strNach = m(r.strNach);
        v.strUpl = m(r.strUpl);
        v.nakNach = m(r.nakNach);
        v.nakUpl = m(r.nakUpl);
        test::addImpRow(t.ImpTable, v);
        return *this;
    }
    // Fills the row between Insert and Post, which commits it to ResTable.
    Side& res(const Res& r) {
        Table& res = t.ResTable;
        res.Insert();
        res.setField("SNILS", r.snils);
        res.setField("Cat", r.cat);
        res.setField("God", r.god);
        res.setField("Period", r.kvartal);
        res.setField("StrItog", m(r.strItog));
        res.setField("NakItog", m(r.nakItog));
        res.Post();
        return *this;
    }
    WorkingTables t;
};

// Looks a row up by SNILS, year and quarter, and throws if there is none, so a missing row fails
// the test.
const ComparisonRow& rowOf(const Comparison& c, const std::string& snils, int god, int kvartal) {
    for (const ComparisonRow& r : c.rows)
        if (r.snils == snils && r.god == god && r.kvartal == kvartal)
            return r;
    throw std::runtime_error("no row " + snils);
}

// "-" tells an absent amount (no row on that side) apart from an amount of zero.
std::string amountText(const std::optional<Money>& a) {
    return a ? a->toFixed(2) : "-";
}

TEST(Comparison, StatusesAndDifferingCells) {
    Side szv, pfr;
    // A: agrees in 2011-1; 2011-2 only in the employer's reports; 2011-3 only in the fund's.
    szv.imp({"A", 2011, 1, "НР", "1000", "800"}).imp({"A", 2011, 2, "НР", "1000", "800"});
    pfr.imp({"A", 2011, 1, "", "1000", "800"}).imp({"A", 2011, 3, "", "5", "5"});
    // B: the fund booked the payment short.
    szv.imp({"B", 2011, 1, "НР", "1000", "800", "300", "300"});
    pfr.imp({"B", 2011, 1, "", "1000", "700", "300", "300"});
    // C: the same name with other blanks; D: another surname.
    szv.imp({"C", 2011, 1, "НР", "1", "1", "0", "0", "ИВАНОВ", "", "ИВАНОВИЧ"});
    // C's parts carry padding and one blank part. The expected name "ИВАНОВ ИВАНОВИЧ" shows the
    // parts trimmed and the empty one dropped on both sides, so the names agree.
    pfr.imp({"C", 2011, 1, "", "1", "1", "0", "0", " ИВАНОВ ", " ", "ИВАНОВИЧ "});
    szv.imp({"D", 2011, 1, "НР", "1", "1", "0", "0", "ПЕТРОВА", "АННА", ""});
    // D differs only in surname, which gives Differs with nameDiffers set and no amount marked.
    pfr.imp({"D", 2011, 1, "", "1", "1", "0", "0", "БЕЛОВА", "АННА", ""});
    // E: two categories on the employer's side make the fund's one row.
    szv.imp({"E", 2011, 1, "ВЖНР", "600", "600", "10", "0"})
        .imp({"E", 2011, 1, "НР", "400", "300", "20", "0"});
    // E's two categories sum to accrued 600 + 400 = 1000, paid 600 + 300 = 900 and funded 10 + 20
    // = 30, matching the fund's single row.
    pfr.imp({"E", 2011, 1, "", "1000", "900", "30", "0"});
    // F: the fund's second workbook layout carries no names.
    szv.imp({"F", 2011, 1, "НР", "1", "1"});
    // With an empty name on the fund side, fioPfr stays "" and nameDiffers stays false.
    pfr.imp({"F", 2011, 1, "", "1", "1", "0", "0", "", "", ""});

    const Comparison c = compareTables(szv.t, pfr.t);
    struct Case {
        const char* snils;
        int kvartal;
        ComparisonStatus status;
        std::string fio, fioPfr;
        std::vector<std::size_t> differing; // amounts
        bool nameDiffers;
    };
    // For A-3, which only the fund has, fio holds the fund's name as well.
    const std::vector<Case> cases = {
        {"A",
         1,
         ComparisonStatus::Agrees,
         "ИВАНОВ ИВАН ИВАНОВИЧ",
         "ИВАНОВ ИВАН ИВАНОВИЧ",
         {},
         false},
        {"A", 2, ComparisonStatus::MissingInPfr, "ИВАНОВ ИВАН ИВАНОВИЧ", "", {}, false},
        {"A",
         3,
         ComparisonStatus::MissingInSzv,
         "ИВАНОВ ИВАН ИВАНОВИЧ",
         "ИВАНОВ ИВАН ИВАНОВИЧ",
         {},
         false},
        {"B",
         1,
         ComparisonStatus::Differs,
         "ИВАНОВ ИВАН ИВАНОВИЧ",
         "ИВАНОВ ИВАН ИВАНОВИЧ",
         {kStrUpl},
         false},
        {"C", 1, ComparisonStatus::Agrees, "ИВАНОВ ИВАНОВИЧ", "ИВАНОВ ИВАНОВИЧ", {}, false},
        {"D", 1, ComparisonStatus::Differs, "ПЕТРОВА АННА", "БЕЛОВА АННА", {}, true},
        {"E",
         1,
         ComparisonStatus::Agrees,
         "ИВАНОВ ИВАН ИВАНОВИЧ",
         "ИВАНОВ ИВАН ИВАНОВИЧ",
         {},
         false},
        {"F", 1, ComparisonStatus::Agrees, "ИВАНОВ ИВАН ИВАНОВИЧ", "", {}, false},
    };
    // One row per SNILS, year and quarter found on either side: A-1, A-2, A-3, B, C, D, E and F
    // make eight.
    ASSERT_EQ(c.rows.size(), cases.size());
    for (const Case& k : cases) {
        SCOPED_TRACE(std::string(k.snils) + " " + std::to_string(k.kvartal));
        const ComparisonRow& r = rowOf(c, k.snils, 2011, k.kvartal);
        EXPECT_STREQ(statusText(r.status), statusText(k.status));
        EXPECT_EQ(r.fio, k.fio);
        EXPECT_EQ(r.fioPfr, k.fioPfr);
        EXPECT_EQ(r.nameDiffers, k.nameDiffers);
        // Every amount index is checked, so an amount marked but not listed in the case fails as
        // well.
        for (std::size_t i = 0; i < kAmountCount; ++i)
            EXPECT_EQ(r.amountDiffers[i], std::count(k.differing.begin(), k.differing.end(), i) > 0)
                << amountName(i);
    }
    // Each side's amounts are empty where it has no row, summed over categories otherwise.
    const ComparisonRow& a2 = rowOf(c, "A", 2011, 2);
    EXPECT_EQ(amountText(a2.szv[kStrNach]), "1000.00");
    EXPECT_EQ(amountText(a2.pfr[kStrNach]), "-");
    const ComparisonRow& e = rowOf(c, "E", 2011, 1);
    EXPECT_EQ(amountText(e.szv[kStrUpl]), "900.00");
    EXPECT_EQ(amountText(e.szv[kNakNach]), "30.00");
}

// P has totals only on the employer's side: 4 + 6 = 10 and 1 + 0 = 1. Since the fund has no total
// there, P still agrees. Q's totals are equal. R's are 10 against 7.5, so R differs.
TEST(Comparison, TotalsAreComparedWhereBothSidesHaveThem) {
    Side szv, pfr;
    for (const char* p : {"P", "Q", "R"}) {
        szv.imp({p, 2011, 1, "НР", "10", "0"});
        pfr.imp({p, 2011, 1, "", "10", "0"});
    }
    // P: totals on the employer's side only (two categories summed); Q: equal; R: unequal.
    szv.res({"P", 2011, 1, "ВЖНР", "4", "1"}).res({"P", 2011, 1, "НР", "6", "0"});
    szv.res({"Q", 2011, 1, "НР", "10", "0"}).res({"R", 2011, 1, "НР", "10", "0"});
    pfr.res({"Q", 2011, 1, "", "10", "0"}).res({"R", 2011, 1, "", "7.5", "0"});
    // A total for a period without ImpTable rows makes no comparison row.
    szv.res({"Q", 2011, 2, "НР", "10", "0"});
    // In category mode ResTable holds a person's periods per category: P's
    // second quarter comes after the first category's rows.
    szv.imp({"P", 2011, 2, "ВЖНР", "1", "0"});
    // P-2's totals are not next to each other in ResTable, yet they are summed by key: 5 + 7 = 12.
    szv.res({"P", 2011, 2, "ВЖНР", "5", "0"}).res({"P", 2011, 2, "НР", "7", "0"});

    const Comparison c = compareTables(szv.t, pfr.t);
    ASSERT_EQ(c.rows.size(), 4u);
    EXPECT_EQ(amountText(rowOf(c, "P", 2011, 2).szv[kStrItog]), "12.00");
    const ComparisonRow& p = rowOf(c, "P", 2011, 1);
    EXPECT_EQ(amountText(p.szv[kStrItog]), "10.00");
    EXPECT_EQ(amountText(p.szv[kNakItog]), "1.00");
    EXPECT_EQ(amountText(p.pfr[kStrItog]), "-");
    EXPECT_EQ(p.status, ComparisonStatus::Agrees);
    EXPECT_EQ(rowOf(c, "Q", 2011, 1).status, ComparisonStatus::Agrees);
    const ComparisonRow& r = rowOf(c, "R", 2011, 1);
    EXPECT_EQ(r.status, ComparisonStatus::Differs);
    EXPECT_TRUE(r.amountDiffers[kStrItog]);
    EXPECT_FALSE(r.amountDiffers[kNakItog]);
    // Only R adds to the totals' difference: P has no fund's total.
    EXPECT_EQ(c.summary.difference[kStrItog].toFixed(4), "2.5000");
    EXPECT_EQ(c.summary.difference[kNakItog].toFixed(4), "0.0000");
}

// Persons A, B, C and D make 4. Periods 2010-4, 2011-1 and 2011-2 make 3. The rows are A 2010-4
// (Differs), A 2011-1 (MissingInPfr), B (MissingInSzv), C (Differs) and D (MissingInPfr).
TEST(Comparison, SummaryCountsAndSumsOverRowsOnBothSides) {
    Side szv, pfr;
    szv.imp({"A", 2010, 4, "НР", "100", "90", "5", "5"}).imp({"A", 2011, 1, "НР", "100", "100"});
    pfr.imp({"A", 2010, 4, "", "100", "100", "5", "4"}).imp({"B", 2011, 1, "", "7", "7"});
    szv.imp({"C", 2011, 1, "НР", "1", "1.25"});
    pfr.imp({"C", 2011, 1, "", "1", "1"});
    // Missing rows add nothing to the sums, however large.
    szv.imp({"D", 2011, 2, "НР", "999999", "1"});

    const ComparisonSummary s = compareTables(szv.t, pfr.t).summary;
    EXPECT_EQ(s.persons, 4u);
    EXPECT_EQ(s.periods, 3u);
    EXPECT_EQ(s.rows, 5u);
    EXPECT_EQ(s.perStatus[static_cast<std::size_t>(ComparisonStatus::MissingInPfr)], 2u);
    EXPECT_EQ(s.perStatus[static_cast<std::size_t>(ComparisonStatus::MissingInSzv)], 1u);
    EXPECT_EQ(s.perStatus[static_cast<std::size_t>(ComparisonStatus::Differs)], 2u);
    EXPECT_EQ(s.perStatus[static_cast<std::size_t>(ComparisonStatus::Agrees)], 0u);
    EXPECT_EQ(s.difference[kStrNach].toFixed(4), "0.0000");
    EXPECT_EQ(s.difference[kStrUpl].toFixed(4), "-9.7500"); // (90 - 100) + (1.25 - 1)
    // NakUpl differs only in A's 2010-4 row: 5 - 4 = 1.
    EXPECT_EQ(s.difference[kNakUpl].toFixed(4), "1.0000");
}

// SNILS texts are compared as bytes: "112" < "12" < "z", and the UTF-8 bytes of "Б" come after
// ASCII. Years compare as numbers, so 999 comes before 2011, which text order would reverse.
TEST(Comparison, RowsOrderedBySnilsBytesThenYearAndQuarterAsNumbers) {
    Side szv, pfr;
    szv.imp({"Б-1", 2011, 1, "НР", "1", "1"}).imp({"12", 2011, 1, "НР", "1", "1"});
    szv.imp({"112", 2011, 2, "НР", "1", "1"}).imp({"112", 999, 4, "НР", "1", "1"});
    pfr.imp({"112", 2011, 1, "", "1", "1"}).imp({"z", 2011, 1, "", "1", "1"});
    const Comparison c = compareTables(szv.t, pfr.t);
    std::vector<std::string> keys;
    for (const ComparisonRow& r : c.rows)
        keys.push_back(r.snils + "/" + std::to_string(r.god) + "-" + std::to_string(r.kvartal));
    EXPECT_EQ(keys, (std::vector<std::string>{"112/999-4", "112/2011-1", "112/2011-2", "12/2011-1",
                                              "z/2011-1", "Б-1/2011-1"}));
}

// Summing the two categories gives 1800000000000000. That sum must throw MoneyOverflow, with the
// SNILS and period in the message.
TEST(Comparison, AnOverflowingSumNamesThePersonAndPeriod) {
    Side szv, pfr;
    szv.imp({"A", 2011, 1, "ВЖНР", "900000000000000", "0"})
        .imp({"A", 2011, 1, "НР", "900000000000000", "0"});
    try {
        compareTables(szv.t, pfr.t);
        FAIL() << "no overflow";
    } catch (const MoneyOverflow& e) {
        EXPECT_NE(std::string(e.what()).find("СНИЛС A, период 2011-1"), std::string::npos)
            << e.what();
    }
}

TEST(Comparison, CellsFollowTheColumns) {
    Side szv, pfr;
    szv.imp({"A", 2011, 1, "НР", "10", "5"});
    pfr.imp({"A", 2011, 1, "", "10", "4", "0", "0", "БЕЛОВ", "", ""});
    const Comparison c = compareTables(szv.t, pfr.t);
    const ComparisonRow& r = c.rows.at(0);
    const std::vector<ComparisonColumn>& columns = comparisonColumns();
    // Columns 1 and 2 are marked because the surnames differ, column 5 because the status is
    // Differs, and columns 8 and 9 because the payments are 5 and 4.
    ASSERT_EQ(columns.size(), 18u);
    std::string names;
    for (std::size_t i = 0; i < columns.size(); ++i) {
        names += std::string(i ? "," : "") + columns[i].name;
        const ComparisonCell cell = comparisonCell(r, i);
        const bool expectMarked = i == 1 || i == 2 || i == 5 || i == 8 || i == 9;
        EXPECT_EQ(cell.marked, expectMarked) << columns[i].name;
    }
    EXPECT_EQ(names, "SNILS,FIO,FIOPfr,God,Kvartal,Status,StrNach,StrNachPfr,StrUpl,StrUplPfr,"
                     "NakNach,NakNachPfr,NakUpl,NakUplPfr,StrItog,StrItogPfr,NakItog,NakItogPfr");
    EXPECT_EQ(comparisonCell(r, 9).amount->toFixed(2), "4.00");
    // StrItogPfr is empty because neither side has a ResTable row.
    EXPECT_FALSE(comparisonCell(r, 15).amount.has_value());
}

} // namespace
} // namespace quarlex
