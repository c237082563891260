/*
 * These tests cover the merging of corrective and cancelling SZV-6 records into ImpTable. Each
 * test writes XML files with the ImportTest fixture, runs the folder import through runError, and
 * inspects the tables, the prompts and findImp, whose key packs year and quarter (20104 is quarter
 * 4 of 2010). A correction replaces the amounts of the initial row with the same SNILS and target
 * period, and in category mode also the same category. When several corrections target one period,
 * the one with the latest reporting period wins, whatever the order of the files. A record that
 * finds no target leaves the tables as they are and shows one message under the caption "Внесение
 * корректировок". A cancellation deletes its target row.
 */
#include "import/CorrectiveMerge.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "ImportTestSupport.h"

namespace quarlex::test {
namespace {

using CorrectiveMergeTest = ImportTest;

// Builds a record filed in year and quarter that targets corrYear and corrQuarter. Passing nullopt
// leaves the target unset, which the messages show as year 0 and quarter 0.
SzvRec correction(const char* year, const char* quarter, std::optional<std::string> corrYear,
                  std::optional<std::string> corrQuarter) {
    SzvRec r;
    r.kind = "КОРРЕКТИРУЮЩАЯ";
    r.year = year;
    r.quarter = quarter;
    r.corrYear = std::move(corrYear);
    r.corrQuarter = std::move(corrQuarter);
    return r;
}

// The row keeps the target period 2011-1, not the filing period. The debts are recomputed: StrDolg
// = 1000 - 1000 = 0 and NakDolg = 350 - 100 = 250.
TEST_F(CorrectiveMergeTest, CorrectionReplacesTheAmounts) {
    SzvRec initial; // accrued 1000, paid 800
    SzvRec fix = correction("2011", "2", "2011", "1");
    fix.strUpl = "1000.00";
    fix.nakNach = "350.00";
    fix.nakUpl = "100.00";
    write("a.xml", {initial, fix});

    ASSERT_EQ(runError(), "");

    EXPECT_TRUE(prompts.messages.empty());
    ASSERT_EQ(tables.ImpTable.RecordCount(), 1);
    ASSERT_TRUE(findImp("012-345-678 05", 20111));
    Table& imp = tables.ImpTable;
    EXPECT_EQ(imp.asMoney("StrNach"), money("1000"));
    EXPECT_EQ(imp.asMoney("StrUpl"), money("1000")) << "replaced, not added";
    EXPECT_EQ(imp.asMoney("StrDolg"), money("0"));
    EXPECT_EQ(imp.asMoney("NakNach"), money("350"));
    EXPECT_EQ(imp.asMoney("NakUpl"), money("100"));
    EXPECT_EQ(imp.asMoney("NakDolg"), money("250"));
    EXPECT_EQ(imp.asInteger("God"), 2011);
    EXPECT_EQ(imp.asInteger("Kvartal"), 1);
    EXPECT_EQ(imp.asString("LName"), "ИВАНОВ");
}

TEST_F(CorrectiveMergeTest, CorrectionSubmittedLastWins) {
    SzvRec initial;
    initial.year = "2010";
    initial.quarter = "4";
    SzvRec withFirst = correction("2011", "1", "2010", "4");
    withFirst.strUpl = "900.00";
    SzvRec withSecond = correction("2011", "2", "2010", "4");
    withSecond.strUpl = "950.00";
    // The files are read in the opposite order: only the reporting period counts.
    write("a-2011-2.xml", {withSecond});
    write("b-2011-1.xml", {withFirst});
    write("c-2010-4.xml", {initial});

    ASSERT_EQ(runError(), "");

    EXPECT_TRUE(prompts.messages.empty());
    ASSERT_TRUE(findImp("012-345-678 05", 20104));
    EXPECT_EQ(tables.ImpTable.asMoney("StrUpl"), money("950"));
    EXPECT_EQ(tables.ImpTable.asMoney("StrDolg"), money("50"));
    EXPECT_EQ(tables.CorrTable.RecordCount(), 2) << "the corrections are kept";
}

TEST_F(CorrectiveMergeTest, CorrectionWithoutInitialRowIsReported) {
    SzvRec initial;
    // elsewhere targets 2010-3, where there is no initial row. noPeriod has no target at all. Each
    // gives one message, in file order, and outside category mode the category is shown as ОСН.
    SzvRec elsewhere = correction("2011", "2", "2010", "3");
    SzvRec noPeriod = correction("2011", "2", std::nullopt, std::nullopt);
    noPeriod.snils = "111-111-111 11";
    write("a.xml", {initial, elsewhere, noPeriod});

    ASSERT_EQ(runError(), "");

    using Messages = std::vector<std::pair<std::string, std::string>>;
    EXPECT_EQ(prompts.messages,
              (Messages{
                  {"Внесение корректировок", "Не обнаружены ИСХОДНЫЕ сведения для\r\nСтр.Номер: "
                                             "012-345-678 05\r\nГод: 2010\r\nКвартал: "
                                             "3\r\nКатегория: ОСН"},
                  {"Внесение корректировок", "Не обнаружены ИСХОДНЫЕ сведения для\r\nСтр.Номер: "
                                             "111-111-111 11\r\nГод: 0\r\nКвартал: "
                                             "0\r\nКатегория: ОСН"},
              }));
    ASSERT_TRUE(findImp("012-345-678 05", 20111));
    EXPECT_EQ(tables.ImpTable.asMoney("StrUpl"), money("800")) << "unchanged";
}

// In category mode the correction's ЕНВД does not match the initial НР. The message names the
// correction's category, and the НР row keeps its payment of 800.
TEST_F(CorrectiveMergeTest, CategoryMustMatchInCategoryMode) {
    options.categoryMode = true;
    SzvRec initial;
    initial.category = "НР";
    SzvRec fix = correction("2011", "2", "2011", "1");
    fix.category = "ЕНВД";
    fix.strUpl = "1000.00";
    write("a.xml", {initial, fix});

    ASSERT_EQ(runError(), "");

    ASSERT_EQ(prompts.messages.size(), 1u);
    EXPECT_EQ(prompts.messages[0].second, "Не обнаружены ИСХОДНЫЕ сведения для\r\nСтр.Номер: "
                                          "012-345-678 05\r\nГод: 2011\r\nКвартал: "
                                          "1\r\nКатегория: ЕНВД");
    ASSERT_TRUE(findImp("012-345-678 05", 20111, "НР"));
    EXPECT_EQ(tables.ImpTable.asMoney("StrUpl"), money("800"));
}

// A cancellation removes its target from the reporting period that carries
// it on: a correction filed before it is undone with the row, one filed
// after it finds no target.
TEST_F(CorrectiveMergeTest, CancellingRecordRemovesItsTarget) {
    // Builds the expected message for a given quarter of 2010.
    auto missing = [](const char* quarter) {
        return std::string("Не обнаружены ИСХОДНЫЕ сведения для\r\nСтр.Номер: "
                           "012-345-678 05\r\nГод: 2010\r\nКвартал: ") +
               quarter + "\r\nКатегория: ОСН";
    };
    // Each filed record targets 2010 and the quarter in corrected. Its reporting period decides
    // the order in which it is applied.
    struct Filed {
        const char* kind;
        const char* year;
        const char* quarter;
        const char* corrected = "4"; // the quarter of 2010 it targets
    };
    struct Case {
        const char* name;
        std::vector<Filed> filed;
        bool rowStays;
        std::vector<std::string> messages;
    } cases[] = {
        {"applied", {{"ОТМЕНЯЮЩАЯ", "2011", "1"}}, false, {}},
        {"after a correction",
         {{"ОТМЕНЯЮЩАЯ", "2011", "2"}, {"КОРРЕКТИРУЮЩАЯ", "2011", "1"}},
         false,
         {}},
        {"before a correction",
         {{"КОРРЕКТИРУЮЩАЯ", "2011", "2"}, {"ОТМЕНЯЮЩАЯ", "2011", "1"}},
         false,
         {missing("4")}},
        {"missing target", {{"ОТМЕНЯЮЩАЯ", "2011", "1", "3"}}, true, {missing("3")}},
        {"cancelled twice",
         {{"ОТМЕНЯЮЩАЯ", "2011", "1"}, {"ОТМЕНЯЮЩАЯ", "2011", "2"}},
         false,
         {missing("4")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from empty tables, no messages and an empty folder.
        resetImportTables(tables);
        prompts.messages.clear();
        std::filesystem::remove_all(dir);
        std::filesystem::create_directory(dir);
        SzvRec target;
        target.year = "2010";
        target.quarter = "4";
        // neighbour keeps the default period 2011-1, which the findImp check for 20111 expects to
        // survive.
        SzvRec neighbour; // same person, another period: untouched
        SzvRec other = target;
        other.snils = "111-111-111 11";
        std::vector<SzvRec> records{target, neighbour, other};
        for (const Filed& f : c.filed) {
            SzvRec r = correction(f.year, f.quarter, "2010", f.corrected);
            r.kind = f.kind;
            // 9000 would show up in StrUpl if a correction landed on a row the checks read.
            r.strUpl = "9000.00";
            if (r.kind == std::string("ОТМЕНЯЮЩАЯ"))
                withoutAmounts(r);
            records.push_back(r);
        }
        write("a.xml", records);

        ASSERT_EQ(runError(), "");

        std::vector<std::string> texts;
        for (const auto& [caption, text] : prompts.messages) {
            EXPECT_EQ(caption, "Внесение корректировок");
            texts.push_back(text);
        }
        EXPECT_EQ(texts, c.messages);
        EXPECT_EQ(findImp("012-345-678 05", 20104), c.rowStays);
        EXPECT_TRUE(findImp("012-345-678 05", 20111));
        ASSERT_TRUE(findImp("111-111-111 11", 20104));
        // The other person's 2010-4 row keeps 800, because cancellation and correction match on
        // SNILS.
        EXPECT_EQ(tables.ImpTable.asMoney("StrUpl"), money("800"));
        // 3 rows if the target stays, otherwise 2: the neighbour and the other person.
        EXPECT_EQ(tables.ImpTable.RecordCount(), c.rowStays ? 3 : 2);
        if (c.rowStays && findImp("012-345-678 05", 20104)) {
            EXPECT_EQ(tables.ImpTable.asMoney("StrUpl"), money("800"));
        }
    }
}

// A single initial record with no corrections leaves the imported amounts as they are.
TEST_F(CorrectiveMergeTest, EmptyCorrectionTableChangesNothing) {
    write("a.xml", {SzvRec()});
    ASSERT_EQ(runError(), "");
    EXPECT_TRUE(prompts.messages.empty());
    ASSERT_TRUE(findImp("012-345-678 05", 20111));
    EXPECT_EQ(tables.ImpTable.asMoney("StrUpl"), money("800"));
}

TEST_F(CorrectiveMergeTest, FolderRunLeavesTheReportClosedAndShowsCategoriesInCategoryMode) {
    write("a.xml", {SzvRec()});
    // The file is written once and reused, and only the tables are reset between modes. ResTable
    // ends closed and ImpTable open. The category columns are visible only in category mode.
    for (bool mode : {true, false}) {
        resetImportTables(tables);
        options.categoryMode = mode;
        ASSERT_EQ(runError(), "");
        EXPECT_FALSE(tables.ResTable.Active());
        EXPECT_TRUE(tables.ImpTable.Active());
        EXPECT_EQ(tables.ImpTable.isVisible("Category"), mode);
        EXPECT_EQ(tables.ResTable.isVisible("Cat"), mode);
    }
}

} // namespace
} // namespace quarlex::test
