// Form SZV-6-4 (the 2013 reports) beside SZV-6-1/-2: the same reads, kinds,
// messages and merge, whichever record element a file holds.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ImportTestSupport.h"
#include "import/SzvImport.h"
#include "report/Report.h"

namespace quarlex::test {
namespace {

using Szv64ImportTest = ImportTest;

// Builds a record that varies only in form4, SNILS, period and accrued amount; every other field
// keeps SzvRec's defaults, and the 800 paid and 300 funded checked below come from there.
SzvRec rec(bool form4, const char* snils, const char* year, const char* quarter,
           const char* strNach) {
    SzvRec r;
    r.form4 = form4;
    r.snils = snils;
    r.year = year;
    r.quarter = quarter;
    r.strNach = strNach;
    return r;
}

// Read grouped by element name, the later duplicates would win and the
// messages would name the persons in the other order.
TEST_F(Szv64ImportTest, FileWithBothRecordNamesIsReadInDocumentOrderEachRecordOnce) {
    // The key is SNILS with year and quarter. The third and fourth records repeat the keys of the
    // second and first under the other form, so a document-order read refuses 222 first and then
    // 111.
    const SzvRec records[] = {
        rec(true, "111-111-111 11", "2013", "1", "1000.00"),
        rec(false, "222-222-222 22", "2012", "4", "2000.00"),
        rec(true, "222-222-222 22", "2012", "4", "2100.00"),  // refused: same key
        rec(false, "111-111-111 11", "2013", "1", "1100.00"), // refused: same key
    };
    // write puts the records into one file in the test folder and returns its path.
    std::string path = write("mixed.xml", {std::begin(records), std::end(records)});

    ImportXmlFile(tables, path, options, prompts);

    ASSERT_EQ(prompts.messages.size(), 2u) << "each record is read once";
    EXPECT_EQ(prompts.messages[0].first, "Ошибка в данных");
    EXPECT_TRUE(prompts.messages[0].second.starts_with("Стр.Номер: 222-222-222 22\r\n"));
    EXPECT_TRUE(prompts.messages[1].second.starts_with("Стр.Номер: 111-111-111 11\r\n"));
    // Only the first record of each key stays: 1000 for 2013 Q1 and 2000 for 2012 Q4, not the
    // refused 1100 and 2100. findImp looks rows up by SNILS and year*10+quarter, so 2012 Q4 is
    // 20124.
    ASSERT_EQ(tables.ImpTable.RecordCount(), 2);
    ASSERT_TRUE(findImp("111-111-111 11", 20131));
    EXPECT_EQ(tables.ImpTable.asMoney("StrNach"), money("1000"));
    ASSERT_TRUE(findImp("222-222-222 22", 20124));
    EXPECT_EQ(tables.ImpTable.asMoney("StrNach"), money("2000"));
}

TEST_F(Szv64ImportTest, ContributionsAreReadWhereverThePaymentsStand) {
    // Both placements of the payments element must give the same row. The tables are reset on each
    // pass so that the second pass is not refused as a repeat of the first, which would leave a
    // message.
    for (bool paymentsAfter : {false, true}) {
        SCOPED_TRACE(paymentsAfter ? "payments after" : "payments before");
        resetImportTables(tables);
        SzvRec r = rec(true, "012-345-678 05", "2013", "2", "1000.00");
        r.paymentsAfter = paymentsAfter;
        ImportXmlFile(tables, write("a.xml", {r}), options, prompts);
        ASSERT_TRUE(findImp("012-345-678 05", 20132));
        const Table& imp = tables.ImpTable;
        EXPECT_EQ(imp.asMoney("StrNach"), money("1000"));
        // StrUpl, NakNach and NakUpl come from SzvRec's defaults; StrDolg is accrued minus paid,
        // 1000 - 800 = 200.
        EXPECT_EQ(imp.asMoney("StrUpl"), money("800"));
        EXPECT_EQ(imp.asMoney("StrDolg"), money("200"));
        EXPECT_EQ(imp.asMoney("NakNach"), money("300"));
        EXPECT_EQ(imp.asMoney("NakUpl"), money("300"));
    }
    EXPECT_TRUE(prompts.messages.empty());
}

TEST_F(Szv64ImportTest, ConversionErrorNamesTheRecordInDocumentOrder) {
    // The quarter 'x' cannot be converted. It stands third in the file, after one record of each
    // form, so the message must say record 3, counting both element names together.
    SzvRec bad = rec(true, "333-333-333 33", "2013", "x", "1.00");
    write("a.xml", {rec(false, "111-111-111 11", "2012", "4", "1.00"),
                    rec(true, "222-222-222 22", "2013", "1", "1.00"), bad});
    EXPECT_EQ(runError(), "'x' is not a valid integer value\r\nФайл: " + dir + "/a.xml, запись 3");
}

// An employer's folder across the change of form: 2012 on SZV-6-2, 2013 on
// SZV-6-4, each with initial and corrective packs, and a person who changes
// category in 2013.
class MixedFolderTest : public ImportTest {
protected:
    // Six initial rows (b in 2012 Q3; a and b in 2012 Q4 and 2013 Q1; a in 2013 Q2) and two
    // corrective ones, matching the counts the test checks.
    void SetUp() override {
        ImportTest::SetUp();
        const char* a = "111-111-111 11";
        const char* b = "222-222-222 22";
        auto row = [](bool form4, const char* snils, const char* y, const char* q, const char* cat,
                      const char* strNach, const char* strUpl, const char* nakNach,
                      const char* nakUpl) {
            SzvRec r = rec(form4, snils, y, q, strNach);
            r.category = cat;
            r.strUpl = strUpl;
            r.nakNach = nakNach;
            r.nakUpl = nakUpl;
            return r;
        };
        // Turns a row into a correction of its own period, filed in the pack for year y, quarter
        // q: the row's year and quarter move to corrYear and corrQuarter.
        auto fix = [](SzvRec r, const char* y, const char* q) {
            r.kind = "КОРРЕКТИРУЮЩАЯ";
            r.corrYear = r.year;
            r.corrQuarter = r.quarter;
            r.year = y;
            r.quarter = q;
            return r;
        };
        // b's 2012 Q3 is unpaid (500 and 200 owed) until 2012-4-fix restates it as fully paid,
        // which is why the report shows 0.00 0.00 for it.
        write("2012-3.xml", {row(false, b, "2012", "3", "НР", "500.00", "0.00", "200.00", "0.00")});
        write("2012-4.xml",
              {row(false, a, "2012", "4", "НР", "1000.00", "800.00", "300.00", "300.00"),
               row(false, b, "2012", "4", "НР", "500.00", "500.00", "200.00", "200.00")});
        write("2012-4-fix.xml",
              {fix(row(false, b, "2012", "3", "НР", "500.00", "500.00", "200.00", "200.00"), "2012",
                   "4")});
        // b changes category to ПНЭД here and owes 600 - 300 = 300 and 200 - 100 = 100; in
        // category mode these debts are listed under ПНЭД, otherwise under ОСН.
        write("2013-1.xml",
              {row(true, a, "2013", "1", "НР", "1000.00", "1000.00", "300.00", "250.00"),
               row(true, b, "2013", "1", "ПНЭД", "600.00", "300.00", "200.00", "100.00")});
        write("2013-2.xml",
              {row(true, a, "2013", "2", "НР", "1000.00", "900.00", "300.00", "300.00")});
        // Restates a's 2012 Q4, paid 800 of 1000 in 2012-4.xml, as fully paid, so that quarter
        // ends at 0.00 in the report.
        write("2013-2-fix.xml",
              {fix(row(true, a, "2012", "4", "НР", "1000.00", "1000.00", "300.00", "300.00"),
                   "2013", "2")});
    }

    // "SNILS Cat God-Kvartal StrItog NakItog" of every report row.
    std::vector<std::string> report() {
        runReport(tables, ReportOptions{true});
        std::vector<std::string> rows;
        Table& res = tables.ResTable;
        // Rows are taken in ResTable's order; the RecordCount guard keeps an empty table from
        // being stepped.
        for (res.First(); !res.Eof() && res.RecordCount() > 0; res.Next())
            rows.push_back(res.asString("SNILS") + " " + res.asString("Cat") + " " +
                           res.asString("God") + "-" + res.asString("Period") + " " +
                           res.asMoney("StrItog").toFixed(2) + " " +
                           res.asMoney("NakItog").toFixed(2));
        return rows;
    }
};

// Totals run on from quarter to quarter in the expected rows: a's 2013 Q2 row shows 50 funded
// although that quarter's funded part is fully paid, and b has 2013 Q2 rows with no record for
// that quarter.
TEST_F(MixedFolderTest, BothFormsAndTheirCorrectionsReachTheReportInEitherMode) {
    struct Case {
        bool categoryMode;
        std::vector<std::string> expected;
    } cases[] = {
        {false,
         {"111-111-111 11 ОСН 2012-4 0.00 0.00", "111-111-111 11 ОСН 2013-1 0.00 50.00",
          "111-111-111 11 ОСН 2013-2 100.00 50.00", "222-222-222 22 ОСН 2012-3 0.00 0.00",
          "222-222-222 22 ОСН 2012-4 0.00 0.00", "222-222-222 22 ОСН 2013-1 300.00 100.00",
          "222-222-222 22 ОСН 2013-2 300.00 100.00"}},
        {true,
         {"111-111-111 11 НР 2012-4 0.00 0.00", "111-111-111 11 НР 2013-1 0.00 50.00",
          "111-111-111 11 НР 2013-2 100.00 50.00", "222-222-222 22 НР 2012-3 0.00 0.00",
          "222-222-222 22 НР 2012-4 0.00 0.00", "222-222-222 22 НР 2013-1 0.00 0.00",
          "222-222-222 22 НР 2013-2 0.00 0.00", "222-222-222 22 ПНЭД 2013-1 300.00 100.00",
          "222-222-222 22 ПНЭД 2013-2 300.00 100.00"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.categoryMode ? "categories" : "one category");
        // Messages are cleared and the mode set before each run; the same counts of 6 and 2 on
        // both passes show that each run imports the folder afresh.
        prompts.messages.clear();
        options.categoryMode = c.categoryMode;
        ASSERT_EQ(runError(), "");
        EXPECT_TRUE(prompts.messages.empty());
        EXPECT_EQ(tables.ImpTable.RecordCount(), 6);
        EXPECT_EQ(tables.CorrTable.RecordCount(), 2);
        EXPECT_EQ(report(), c.expected);
    }
}

} // namespace
} // namespace quarlex::test
