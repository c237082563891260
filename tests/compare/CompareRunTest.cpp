// The comparison command over real files: the SZV-6 folder imported with its
// corrections merged and reported, the fund's file imported by its kind.
#include "commands/CompareRun.h"

#include "tests/import/ImportTestSupport.h"

namespace quarlex::test {
namespace {

// Each person's block in the fund's text files below opens and closes with this line of 80 dashes.
const std::string kSep(80, '-');

class CompareRunTest : public ImportTest {
protected:
    // Joins the lines with CRLF, encodes the text as CP1251 and writes it under sverka.txt through
    // writeRaw. The tests pass writeRaw's result to runComparison as the fund's file.
    std::string fundText(const std::vector<std::string>& lines) {
        std::string text;
        for (const std::string& l : lines)
            text += l + "\r\n";
        return writeRaw("sverka.txt", toCp1251(text));
    }
    // The SZV-6 files go into their own folder, beside the fund's file.
    std::string szvFolder(const std::vector<SzvRec>& records) {
        // The folder sits beside the fund's file in the fixture's dir. create_directory returns
        // false for a folder that already exists, so a second call in one test does not fail.
        const std::string folder = dir + "/szv";
        std::filesystem::create_directory(folder);
        // One XML document holds every record passed in. Binary mode keeps the CP1251 bytes free
        // of newline translation.
        std::ofstream(folder + "/PFR-700-Y-2011.XML", std::ios::binary)
            << toCp1251(szvDocument(records));
        return folder;
    }
    // Matches on the quarter alone, because every row in these tests is for 2011. It throws rather
    // than returning nothing, so an absent quarter fails the test and names the quarter.
    static const ComparisonRow& row(const Comparison& c, std::int64_t kvartal) {
        for (const ComparisonRow& r : c.rows)
            if (r.kvartal == kvartal)
                return r;
        throw std::runtime_error("no row for quarter " + std::to_string(kvartal));
    }
};

// q1 and q2 carry the same default amounts for quarters 1 and 2. fix is filed in quarter 2 and
// sets the payment for quarter 1 of 2011 to 1000. The fund's file has quarters 1 and 3, which
// gives three rows: quarter 1 on both sides, quarter 2 only in the folder, quarter 3 only in the
// fund's file.
TEST_F(CompareRunTest, TheFolderIsMergedAndReportedBeforeItIsCompared) {
    SzvRec q1;       // accrued 1000, paid 800, funded 300 and 300
    SzvRec fix = q1; // the payment corrected to 1000
    fix.kind = "КОРРЕКТИРУЮЩАЯ";
    fix.quarter = "2";
    fix.corrYear = "2011";
    fix.corrQuarter = "1";
    fix.strUpl = "1000.00";
    SzvRec q2 = q1;
    q2.quarter = "2";
    const std::string folder = szvFolder({q1, fix, q2});
    const std::string file = fundText(
        {kSep, "Рег.№ 087-101-000001 СНИЛС: 012-345-678 05 ФИО: ИВАНОВ ИВАН ИВАНОВИЧ",
         "2011 г. 1 кв. 1000,00; 300,00; 1000,00; 300,00",
         "Итого: 1000,00; 300,00; 1000,00; 300,00", "2011 г. 3 кв. 10,00; 0,00; 0,00; 0,00",
         "Итого: 1010,00; 300,00; 1000,00; 300,00", kSep});

    // The last flag is false here and true in the category test below.
    const CompareRunResult r = runComparison({folder, file, ftTxt, false}, prompts);
    ASSERT_TRUE(r.imported);
    ASSERT_EQ(r.comparison.rows.size(), 3u);
    const ComparisonRow& first = row(r.comparison, 1);
    // Unmerged, quarter 1 would keep a payment of 800 against the fund's amounts and would not
    // agree.
    EXPECT_EQ(first.status, ComparisonStatus::Agrees); // the correction was merged
    EXPECT_EQ(first.szv[kStrUpl]->toFixed(2), "1000.00");
    // The folder side's total comes from the folder's report. The fund side's total comes from the
    // file's "Итого" line.
    ASSERT_TRUE(first.szv[kStrItog] && first.pfr[kStrItog]); // both sides' reports
    EXPECT_EQ(first.fioPfr, "ИВАНОВ ИВАН ИВАНОВИЧ");
    EXPECT_EQ(row(r.comparison, 2).status, ComparisonStatus::MissingInPfr);
    EXPECT_EQ(row(r.comparison, 3).status, ComparisonStatus::MissingInSzv);
    // No prompt means the correction found its initial record.
    EXPECT_TRUE(prompts.messages.empty());
}

// In category mode the folder keeps both records, which the comparison sums.
TEST_F(CompareRunTest, CategoriesOfTheFolderAreSummed) {
    // a keeps the default amounts; b adds 500 accrued and 500 paid in another category. Summed,
    // accrued is 1000 + 500 = 1500 and paid is 800 + 500 = 1300, and the funded 300 + 300 gives
    // 600. These are the numbers on the fund's line.
    SzvRec a, b;
    a.category = "НР";
    b.category = "ВЖНР";
    b.strNach = "500.00";
    b.strUpl = "500.00";
    const std::string folder = szvFolder({a, b});
    const std::string file =
        fundText({kSep, "Рег.№ 087-101-000001 СНИЛС: 012-345-678 05 ФИО: ИВАНОВ ИВАН ИВАНОВИЧ",
                  "2011 г. 1 кв. 1500,00; 600,00; 1300,00; 600,00",
                  "Итого: 1500,00; 600,00; 1300,00; 600,00", kSep});
    const CompareRunResult r = runComparison({folder, file, ftTxt, true}, prompts);
    ASSERT_EQ(r.comparison.rows.size(), 1u);
    EXPECT_EQ(r.comparison.rows[0].status, ComparisonStatus::Agrees);
    EXPECT_EQ(r.comparison.rows[0].szv[kStrNach]->toFixed(2), "1500.00");
    EXPECT_TRUE(prompts.messages.empty());
}

TEST_F(CompareRunTest, AWorkbookOfNoSupportedLayoutGivesNoComparison) {
    // One default record gives the folder side something to import, so the outcome depends only on
    // the workbook.
    const std::string folder = szvFolder({SzvRec{}});
    const CompareRunResult r = runComparison(
        {folder, std::string(QUARLEX_WORKBOOKS) + "/sums_other_title.xls", ftXls, false}, prompts);
    // The comparison is abandoned: no rows, and exactly one message goes to prompts.
    EXPECT_FALSE(r.imported);
    EXPECT_TRUE(r.comparison.rows.empty());
    EXPECT_EQ(prompts.messages.size(), 1u);
}

} // namespace
} // namespace quarlex::test
