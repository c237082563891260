/*
 * Checks the cursor-based Table over the working database. It covers the Insert, Edit, Post and
 * Cancel states and key violations from the table's index. It also covers conversion and range
 * checks on field assignment, cut-off of long text, and cursor movement with RecNo, setRecNo and
 * Locate. The table life cycle, the generation counter and grid reads with readRows are tested
 * too. The last tests check that deep jumps and read-ahead in Next still reach the right row after
 * rows change through this object, another object over the same table, or SQL run directly on the
 * connection.
 */
#include <gtest/gtest.h>

#include <functional>

#include "base/Error.h"
#include "tables/WorkingTables.h"

using namespace quarlex;

namespace {

// Runs f and returns the caught Error's message, or "(no error)" when nothing is thrown, so tests
// can compare messages with EXPECT_EQ. Exceptions of other types pass through.
std::string errorOf(const std::function<void()>& f) {
    try {
        f();
    } catch (const Error& e) {
        return e.what();
    }
    return "(no error)";
}

class ImpTableTest : public ::testing::Test {
protected:
    // Every test starts from an empty ImpTable that is open, made by resetTable.
    void SetUp() override { resetTable(t.ImpTable); }

    // The period packs year and quarter, so 20114 stores God 2011 and Kvartal 4. The amount text
    // is parsed as Money and dereferenced, so it must be a valid amount.
    void add(const std::string& snils, int period, const std::string& category,
             const char* accrued = "0") {
        Table& imp = t.ImpTable;
        imp.Insert();
        imp.setField("SNILS", snils);
        imp.setField("God", period / 10);
        imp.setField("Kvartal", period % 10);
        imp.setField("Period", period);
        imp.setField("Category", category);
        imp.setField("StrNach", *Money::parse(accrued));
        imp.Post();
    }

    // (SNILS, Period, Category) of every row, in cursor order.
    std::vector<std::string> walk() {
        std::vector<std::string> out;
        for (t.ImpTable.First(); !t.ImpTable.Eof(); t.ImpTable.Next())
            out.push_back(t.ImpTable.asString("SNILS") + "/" + t.ImpTable.asString("Period") + "/" +
                          t.ImpTable.asString("Category"));
        return out;
    }

    WorkingTables t;
};

// The three rows that differ only in Category, and the row with another period, are all accepted.
// This shows the key is (SNILS, Period, Category).
TEST_F(ImpTableTest, DuplicateKeyIsRefusedAndLeavesTheTableAsItWas) {
    add("012-345-678 05", 20114, "ОСН", "100.00");
    add("012-345-678 05", 20114, "ХХХ"); // same person and period, other category
    add("012-345-678 05", 20114, "");    // the empty category is a value of its own
    add("012-345-678 05", 20111, "ОСН");
    ASSERT_EQ(t.ImpTable.RecordCount(), 4);

    Table& imp = t.ImpTable;
    imp.Insert();
    imp.setField("SNILS", "012-345-678 05");
    imp.setField("Period", 20114);
    imp.setField("Category", "ОСН");
    imp.setField("StrNach", *Money::parse("999"));
    // The refused Post throws a message that names the table and the key values, and it leaves the
    // table in Insert state.
    std::string message = errorOf([&] { imp.Post(); });
    EXPECT_NE(message.find("ImpTable"), std::string::npos) << message;
    EXPECT_NE(message.find("012-345-678 05"), std::string::npos) << message;
    EXPECT_NE(message.find("20114"), std::string::npos) << message;
    EXPECT_EQ(imp.state(), Table::State::Insert);
    // After a refused Post, Cancel is needed to return to Browse.
    imp.Cancel();
    EXPECT_EQ(imp.state(), Table::State::Browse);

    EXPECT_EQ(imp.RecordCount(), 4);
    ASSERT_TRUE(imp.Locate("SNILS;Period;Category", {std::string("012-345-678 05"),
                                                     std::int64_t(20114), std::string("ОСН")}));
    // The refused row did not replace the stored one, which keeps its 100.00.
    EXPECT_EQ(imp.asMoney("StrNach"), *Money::parse("100.00")); // the first row stays
    // rows posted after the refusal are stored normally
    add("111-222-333 44", 20114, "ОСН");
    t.db.flush();
    EXPECT_EQ(imp.RecordCount(), 5);
}

// Cancel on an insert adds no row and leaves the generation unchanged. Cancel on an edit restores
// the stored values.
TEST_F(ImpTableTest, CancelDiscardsInsertAndEdit) {
    add("012-345-678 05", 20114, "ОСН", "10");
    Table& imp = t.ImpTable;
    auto generation = imp.generation();
    imp.Insert();
    imp.setField("SNILS", "999-999-999 99");
    imp.Cancel();
    EXPECT_EQ(imp.RecordCount(), 1);
    EXPECT_EQ(imp.generation(), generation);

    imp.First();
    imp.Edit();
    imp.setField("StrNach", *Money::parse("55"));
    // An amount reads back as text with four decimals.
    EXPECT_EQ(imp.asString("StrNach"), "55.0000"); // the buffer is what a read sees while editing
    imp.Cancel();
    EXPECT_EQ(imp.asString("StrNach"), "10.0000");
    imp.First();
    EXPECT_EQ(imp.asString("StrNach"), "10.0000");
}

TEST_F(ImpTableTest, DeleteRemovesTheCurrentRowAndMovesToTheNext) {
    Table& imp = t.ImpTable;
    for (const char* snils : {"111", "222", "333"})
        add(snils, 20114, "ОСН");
    ASSERT_TRUE(imp.Locate("SNILS", {Value(std::string("222"))}));
    imp.Edit();
    imp.setField("StrNach", *Money::parse("5")); // a pending edit is dropped, not posted
    // Delete removes the row as stored, not with the pending 5.
    imp.Delete();
    EXPECT_EQ(imp.asString("SNILS"), "333") << "the next row";
    EXPECT_EQ(walk(), (std::vector<std::string>{"111/20114/ОСН", "333/20114/ОСН"}));
    imp.Last();
    // Deleting the last row moves the cursor back to the new last row, so Eof stays false while
    // rows remain.
    imp.Delete();
    EXPECT_EQ(imp.asString("SNILS"), "111") << "after the last row, the new last";
    EXPECT_FALSE(imp.Eof());
    imp.Delete();
    EXPECT_EQ(imp.RecordCount(), 0);
    EXPECT_TRUE(imp.Eof());
    // On an empty table, Delete throws this exact message.
    EXPECT_EQ(errorOf([&] { imp.Delete(); }),
              "ImpTable: Cannot delete: the table has no current row");
}

TEST_F(ImpTableTest, EditPostsTheCurrentRowAndRefusesAKeyThatIsTaken) {
    add("A", 20111, "ОСН");
    add("B", 20111, "ОСН");
    Table& imp = t.ImpTable;
    ASSERT_TRUE(imp.Locate("SNILS", {std::string("B")}));
    imp.Edit();
    imp.setField("StrUpl", *Money::parse("12.5"));
    imp.Post();
    // Money counts units of 1/10000, so 12.5 is 125000 units.
    EXPECT_EQ(imp.asMoney("StrUpl").units(), 125000);
    EXPECT_EQ(imp.RecordCount(), 2);

    imp.Edit();
    imp.setField("SNILS", "A");
    // Editing the key to a value another row holds is refused as a key violation, and Cancel then
    // leaves both rows as they were.
    EXPECT_NE(errorOf([&] { imp.Post(); }).find("Key violation"), std::string::npos);
    imp.Cancel();
    EXPECT_EQ(walk(), (std::vector<std::string>{"A/20111/ОСН", "B/20111/ОСН"}));

    // a key change moves the row to its new place in index order
    ASSERT_TRUE(imp.Locate("SNILS", {std::string("A")}));
    imp.Edit();
    imp.setField("SNILS", "C");
    imp.Post();
    EXPECT_EQ(imp.asString("SNILS"), "C");
    // C sorts after B, so after Post the edited row sits at RecNo 2 and the cursor follows it
    // there.
    EXPECT_EQ(imp.RecNo(), 2);
    EXPECT_EQ(walk(), (std::vector<std::string>{"B/20111/ОСН", "C/20111/ОСН"}));
}

// God and Kvartal accept only -32768 to 32767. Text is read as a number and may have spaces around
// it, but "12,5" is refused as an amount. Each case runs in its own Insert and ends with Cancel,
// so no case posts a row.
TEST_F(ImpTableTest, FieldAssignmentConvertsChecksRangesAndNamesTheField) {
    Table& imp = t.ImpTable;
    struct {
        const char* field;
        Value value;
        const char* error; // nullptr: accepted
    } cases[] = {
        {"God", std::int64_t(32767), nullptr},
        {"God", std::int64_t(-32768), nullptr},
        {"God", std::int64_t(70000),
         "ImpTable: 70000 is not a valid value for field 'God'. The allowed range is -32768 to "
         "32767"},
        {"Kvartal", std::int64_t(-32769),
         "ImpTable: -32769 is not a valid value for field 'Kvartal'. The allowed range is -32768 "
         "to 32767"},
        {"God", std::string(" 2011 "), nullptr},
        {"God", std::string("20x1"), "ImpTable: '20x1' is not a valid integer value"},
        {"God", std::string("99999"),
         "ImpTable: 99999 is not a valid value for field 'God'. The allowed range is -32768 to "
         "32767"},
        {"StrNach", std::string("12.5"), nullptr},
        {"StrNach", std::string("12,5"), "ImpTable: '12,5' is not a valid floating point value"},
        {"strnach", std::int64_t(3), nullptr}, // names in any letter case
        {"Nope", std::int64_t(1), "ImpTable: Field 'Nope' not found"},
    };
    for (const auto& c : cases) {
        imp.Insert();
        std::string got = errorOf([&] { imp.setFieldValue(c.field, c.value); });
        EXPECT_EQ(got, c.error ? c.error : "(no error)") << c.field << " " << valueToText(c.value);
        imp.Cancel();
    }

    imp.Insert();
    // The text "12.5" becomes 125000 units, and the integer 7 assigned to an amount field reads
    // back as "7.0000".
    imp.setField("StrNach", "12.5");
    imp.setField("God", "2011");
    imp.setField("NakNach", std::int64_t(7));
    imp.Post();
    EXPECT_EQ(imp.asMoney("StrNach").units(), 125000);
    EXPECT_EQ(imp.asInteger("God"), 2011);
    EXPECT_EQ(imp.asString("NakNach"), "7.0000");
    // fields left unset are stored as empty text and 0
    EXPECT_EQ(imp.asString("LName"), "");
    EXPECT_EQ(imp.value("StrUpl"), Value(Money()));
    EXPECT_EQ(imp.value("Category"), Value(std::string()));
    // After Post the table is back in Browse, so assigning a field throws.
    EXPECT_EQ(errorOf([&] { imp.setField("God", 1); }),
              "ImpTable: Dataset not in edit or insert mode");
}

// Text is cut by characters, not bytes. SNILS keeps 15 characters, the trailing space included.
// Category keeps 20: "ОСНОВНАЯ" is 8 letters, a dash makes 9, "КАТЕГОРИЯ" brings it to 18, another
// dash to 19, and "Д" to 20. LName keeps 100 characters.
TEST_F(ImpTableTest, LongTextIsCutToTheWidthInCharacters) {
    Table& imp = t.ImpTable;
    imp.Insert();
    imp.setField("SNILS", "012-345-678 05 and more");
    imp.setField("Category", "ОСНОВНАЯ-КАТЕГОРИЯ-ДЛЯ-ВСЕХ"); // 27 letters of two bytes each
    imp.setField("LName", std::string(150, 'x'));
    imp.Post();
    EXPECT_EQ(imp.asString("SNILS"), "012-345-678 05 ");
    EXPECT_EQ(imp.asString("Category"), "ОСНОВНАЯ-КАТЕГОРИЯ-Д");
    EXPECT_EQ(imp.asString("LName"), std::string(100, 'x'));

    resetTable(t.ResTable);
    t.ResTable.Insert();
    // ResTable's Cat keeps 10 characters.
    t.ResTable.setField("Cat", "ВЫСОКОКВАЛИФИЦИРОВАННЫЙ");
    // ResTable's Period takes a 32-bit integer: 3000000000 / 1000 = 3000000 fits, while 3000000000
    // itself is refused.
    t.ResTable.setField("Period", std::int64_t(3000000000LL) / 1000);
    t.ResTable.Post();
    EXPECT_EQ(t.ResTable.asString("Cat"), "ВЫСОКОКВАЛ");
    EXPECT_EQ(t.ResTable.asInteger("Period"), 3000000);
    t.ResTable.Insert();
    EXPECT_NE(errorOf([&] {
                  t.ResTable.setField("Period", std::int64_t(3000000000LL));
              }).find("The allowed range is -2147483648 to 2147483647"),
              std::string::npos);
    t.ResTable.Cancel();
}

// On an empty table, First gives Eof and RecNo 0, and reads give empty text and 0 instead of
// throwing.
TEST_F(ImpTableTest, CursorWalksInIndexOrderAndStaysOnTheLastRowAtTheEnd) {
    Table& imp = t.ImpTable;
    imp.First();
    EXPECT_TRUE(imp.Eof());
    EXPECT_EQ(imp.RecNo(), 0);
    EXPECT_EQ(imp.asString("SNILS"), ""); // nothing to read on an empty table
    EXPECT_EQ(imp.asInteger("Period"), 0);

    add("B", 20111, "ОСН");
    add("A", 20112, "ОСН");
    add("A", 20104, "ОСН");
    add("A", 20112, "");
    // Rows come in order of SNILS, then Period, then Category. The empty category sorts before
    // "ОСН".
    EXPECT_EQ(walk(),
              (std::vector<std::string>{"A/20104/ОСН", "A/20112/", "A/20112/ОСН", "B/20111/ОСН"}));
    // walk() ended with Next past the last row: the last row stays readable
    EXPECT_TRUE(imp.Eof());
    EXPECT_EQ(imp.asString("SNILS"), "B");
    EXPECT_EQ(imp.RecNo(), 4);
    // A further Next at Eof stays on the last row.
    imp.Next();
    EXPECT_TRUE(imp.Eof());
    EXPECT_EQ(imp.asString("SNILS"), "B");

    imp.First();
    EXPECT_EQ(imp.RecNo(), 1);
    imp.Next();
    EXPECT_EQ(imp.RecNo(), 2);
    // setRecNo is 1-based and only accepts 1 to RecordCount, so 0 and 5 are refused on four rows.
    imp.setRecNo(3);
    EXPECT_FALSE(imp.Eof());
    EXPECT_EQ(imp.asString("Category"), "ОСН");
    EXPECT_EQ(imp.asInteger("Period"), 20112);
    imp.Next();
    EXPECT_EQ(imp.RecNo(), 4);
    EXPECT_EQ(imp.asString("SNILS"), "B");
    imp.Last();
    EXPECT_EQ(imp.RecNo(), 4);
    EXPECT_NE(errorOf([&] { imp.setRecNo(5); }).find("out of range"), std::string::npos);
    EXPECT_NE(errorOf([&] { imp.setRecNo(0); }).find("out of range"), std::string::npos);
    // Locate moves the cursor and RecNo to the first matching row in index order.
    ASSERT_TRUE(imp.Locate("Period", {std::int64_t(20104)}));
    EXPECT_EQ(imp.RecNo(), 1);
    ASSERT_TRUE(imp.Locate("SNILS;Category", {std::string("A"), std::string("")}));
    EXPECT_EQ(imp.RecNo(), 2);
    imp.Next();
    EXPECT_EQ(imp.RecNo(), 3);
}

TEST_F(ImpTableTest, LocateMatchesWholeValuesExactlyAndKeepsTheCursorWhenNotFound) {
    add("012-345-678 05", 20114, "ОСН");
    add("012-345-678 06", 20111, "осн");
    add("012-345-678 07", 20111, "ОСН");
    Table& imp = t.ImpTable;
    // The cursor is still on the last row added, 012-345-678 07, so that row gets the LName.
    imp.Edit();
    imp.setField("LName", "Иванов");
    imp.Post();

    struct {
        const char* fields;
        std::vector<Value> values;
        const char* found; // SNILS of the row found, nullptr when none
    } cases[] = {
        {"Category", {std::string("осн")}, "012-345-678 06"},
        {"Category", {std::string("Осн")}, nullptr},
        {"Category", {std::string("ОС")}, nullptr},
        {"SNILS", {std::string("012-345-678")}, nullptr},
        {"SNILS", {std::string("012-345-678 05 ")}, nullptr},
        {"Category;Period", {std::string("ОСН"), std::int64_t(20111)}, "012-345-678 07"},
        {"Category", {std::string("ОСН")}, "012-345-678 05"}, // the first in index order
        {"lname", {std::string("Иванов")}, "012-345-678 07"}, // a column outside the index
        {"lname", {std::string("иванов")}, nullptr},
    };
    for (const auto& c : cases) {
        // Each case starts on row 2, 012-345-678 06, so a failed Locate can be seen to leave the
        // cursor there.
        imp.setRecNo(2);
        bool found = imp.Locate(c.fields, c.values);
        EXPECT_EQ(found, c.found != nullptr) << c.fields << " " << valueToText(c.values[0]);
        EXPECT_EQ(imp.asString("SNILS"), c.found ? c.found : "012-345-678 06")
            << c.fields << " " << valueToText(c.values[0]);
    }
    // An unknown field in the list throws instead of returning false.
    EXPECT_EQ(errorOf([&] {
                  imp.Locate("SNILS;Nope", {std::string("x"), std::int64_t(1)});
              }),
              "ImpTable: Field 'Nope' not found");
}

// Before resetTable the table has no storage and Open fails. The first resetTable creates the
// table and opens it, and later calls empty it and reopen it.
TEST(TableLifecycle, CreateEmptyDeleteAndReset) {
    WorkingTables t;
    Table& imp = t.ImpTable;
    EXPECT_FALSE(imp.Exists());
    EXPECT_NE(errorOf([&] { imp.Open(); }).find("does not exist"), std::string::npos);

    resetTable(imp); // first run: created and opened
    EXPECT_TRUE(imp.Active());
    // Layouts are found by table name in any letter case.
    ASSERT_NE(t.db.layout("IMPTABLE"), nullptr);
    EXPECT_EQ(t.db.layout("imptable")->fields.size(), imp.def().fields.size());
    imp.Insert();
    imp.setField("SNILS", "A");
    imp.Post();
    EXPECT_EQ(imp.RecordCount(), 1);

    resetTable(imp); // later runs: open, so closed, emptied, reopened
    EXPECT_TRUE(imp.Active());
    EXPECT_EQ(imp.RecordCount(), 0);
    EXPECT_TRUE(imp.Eof());

    imp.Insert();
    imp.setField("SNILS", "A");
    imp.Post();
    // CreateTable over an existing table leaves it empty and closed.
    imp.CreateTable(); // replaces the table: empty and closed
    EXPECT_FALSE(imp.Active());
    EXPECT_EQ(errorOf([&] { imp.First(); }),
              "ImpTable: Cannot perform this operation on a closed dataset");
    EXPECT_EQ(errorOf([&] { imp.Insert(); }),
              "ImpTable: Cannot perform this operation on a closed dataset");
    // Reading a closed table gives empty text, while moving or inserting on it throws.
    EXPECT_EQ(imp.asString("SNILS"), ""); // reading a closed table gives nothing
    EXPECT_TRUE(imp.readRows(0, 10).empty());
    imp.Open();
    EXPECT_EQ(imp.RecordCount(), 0);

    imp.Insert();
    imp.setField("SNILS", "A");
    imp.Post();
    imp.Close();
    // EmptyTable is called here while the table is closed, and the table opens again with no rows.
    imp.EmptyTable();
    imp.Open();
    EXPECT_EQ(imp.RecordCount(), 0);

    imp.DeleteTable();
    EXPECT_FALSE(imp.Active());
    EXPECT_FALSE(imp.Exists());
    EXPECT_EQ(t.db.layout("ImpTable"), nullptr);
    // A second DeleteTable on a table that is already gone does not throw.
    imp.DeleteTable(); // deleting what is gone is harmless (cleanup after a failed run)
}

// TmpTable has no index, so rows stay in the order they were posted, and duplicate periods such as
// 20111 are accepted.
TEST(TableLifecycle, TableWithoutIndexKeepsStorageOrder) {
    WorkingTables t;
    Table& tmp = t.TmpTable;
    tmp.CreateTable();
    tmp.Open();
    for (int period : {20114, 20111, 20112, 20111}) {
        tmp.Insert();
        tmp.setField("Period", period);
        tmp.Post();
    }
    std::vector<std::int64_t> order;
    for (tmp.First(); !tmp.Eof(); tmp.Next())
        order.push_back(tmp.asInteger("Period"));
    EXPECT_EQ(order, (std::vector<std::int64_t>{20114, 20111, 20112, 20111}));
    tmp.setRecNo(3);
    EXPECT_EQ(tmp.asInteger("Period"), 20112);
    tmp.Edit();
    tmp.setField("God", 2011);
    tmp.Post();
    // An Edit and Post leaves the row at the same storage position.
    EXPECT_EQ(tmp.RecNo(), 3);
    // readRows counts from 0, so readRows(2, 1) is the third row, the one setRecNo(3) reached.
    // Values follow TmpTable's field order: God, Kvartal, Period.
    EXPECT_EQ(tmp.readRows(2, 1), (std::vector<std::vector<Value>>{
                                      {std::int64_t(2011), std::int64_t(0), std::int64_t(20112)}}));
}

// readRows takes a 0-based start and a count, and stops at the end of the table. With four rows, a
// start of 3 gives one row and a start of 4 gives none.
TEST_F(ImpTableTest, GridReadsDoNotMoveTheCursorAndSeeChangesMadeBySql) {
    for (const char* s : {"D", "B", "A", "C"})
        add(s, 20111, "ОСН");
    Table& imp = t.ImpTable;
    imp.setRecNo(2);
    auto rows = imp.readRows(1, 2);
    ASSERT_EQ(rows.size(), 2u);
    int snils = imp.fieldIndex("SNILS");
    EXPECT_EQ(rows[0][static_cast<std::size_t>(snils)], Value(std::string("B")));
    EXPECT_EQ(rows[1][static_cast<std::size_t>(snils)], Value(std::string("C")));
    EXPECT_EQ(imp.readRows(3, 10).size(), 1u);
    EXPECT_TRUE(imp.readRows(4, 1).empty());
    EXPECT_EQ(imp.RecNo(), 2);
    EXPECT_EQ(imp.asString("SNILS"), "B");

    // statements run on the connection behind the table's back
    t.db.exec("UPDATE \"ImpTable\" SET \"StrNach\" = 70000 WHERE \"SNILS\" = 'B'");
    t.db.exec("DELETE FROM \"ImpTable\" WHERE \"SNILS\" = 'A'");
    // The cursor reads the current stored values: 70000 units is B's new StrNach.
    EXPECT_EQ(imp.asMoney("StrNach").units(), 70000);
    EXPECT_EQ(imp.RecordCount(), 3);
    // Deleting A, which sorted before B, leaves the cursor on B, now at RecNo 1.
    EXPECT_EQ(imp.RecNo(), 1);
    auto g = imp.generation();
    t.db.exec("UPDATE \"ImpTable\" SET \"StrUpl\" = 1");
    // An SQL update on the connection also changes the generation, so a grid can tell that what it
    // shows is out of date.
    EXPECT_NE(imp.generation(), g); // the grid must not keep showing the old amounts
}

// Period starts hidden and Category visible. Changing visibility, posting a row and closing each
// raise the generation. Visibility lookups take names in any letter case, and the setting outlasts
// Close.
TEST_F(ImpTableTest, GenerationAndVisibility) {
    Table& imp = t.ImpTable;
    EXPECT_FALSE(imp.isVisible("Period"));
    EXPECT_TRUE(imp.isVisible("Category"));
    auto g = imp.generation();
    imp.setVisible("category", false);
    EXPECT_FALSE(imp.isVisible("Category"));
    EXPECT_GT(imp.generation(), g);
    g = imp.generation();
    add("A", 20111, "ОСН");
    EXPECT_GT(imp.generation(), g);
    g = imp.generation();
    imp.Close();
    EXPECT_GT(imp.generation(), g);
    EXPECT_FALSE(imp.isVisible("Category")); // visibility survives closing
}

} // namespace

namespace {

// Rows that differ only in KPeriod are all accepted, and an unset KPeriod is stored as 0. A second
// row with KPeriod 20112 and the same other key values throws.
TEST(WorkingTableLayouts, CorrTableKeyIncludesTheCorrectedPeriod) {
    WorkingTables t;
    resetTable(t.CorrTable);
    Table& corr = t.CorrTable;
    for (int corrected : {0, 20111, 20112}) {
        corr.Insert();
        corr.setField("SNILS", "012-345-678 05");
        corr.setField("Period", 20114);
        if (corrected)
            corr.setField("KPeriod", corrected);
        corr.setField("Category", "ОСН");
        corr.Post();
    }
    EXPECT_EQ(corr.RecordCount(), 3);
    corr.First();
    EXPECT_EQ(corr.value("KPeriod"), Value(std::int64_t(0))); // no corrected period: 0
    corr.Insert();
    corr.setField("SNILS", "012-345-678 05");
    corr.setField("Period", 20114);
    corr.setField("KPeriod", 20112);
    corr.setField("Category", "ОСН");
    EXPECT_THROW(corr.Post(), Error);
    corr.Cancel();

    // The index names and key fields of the other working tables. TmpTable and CatTable have no
    // index.
    EXPECT_EQ(t.ImpTable.def().indexName, "ByDatesIdx");
    EXPECT_EQ(t.ResTable.def().indexName, "ResTableByDate");
    EXPECT_EQ(t.ResTable.def().indexFields,
              (std::vector<std::string>{"SNILS", "Cat", "God", "Period"}));
    EXPECT_TRUE(t.TmpTable.def().indexFields.empty());
    EXPECT_TRUE(t.CatTable.def().indexFields.empty());
}

} // namespace

namespace {

// Deep jumps seek from remembered keys: the row reached must still be exactly
// the n-th, for a composite key and for storage order, and after rows change.
TEST(TableJumps, DeepRecNoAndGridReadsHitTheRightRow) {
    WorkingTables t;
    resetTable(t.ImpTable);
    resetTable(t.TmpTable);
    Table& imp = t.ImpTable;
    // 5600 rows; 7 periods a person put the seek points inside a person's rows
    const int persons = 800, periods = 7;
    // Persons are posted from the highest number down, seven periods each, so ImpTable's index
    // order and TmpTable's storage order run opposite ways across persons.
    for (int p = persons - 1; p >= 0; --p)
        for (int q = 0; q < periods; ++q) {
            imp.Insert();
            imp.setField("SNILS", "P" + std::to_string(10000 + p));
            imp.setField("Period", 20000 + q);
            imp.Post();
            t.TmpTable.Insert();
            t.TmpTable.setField("Period", p * periods + q);
            t.TmpTable.Post();
        }
    // In index order, row n is person (n - 1) / 7 and period (n - 1) % 7. For example, n = 4097
    // gives person 585 and period 20001.
    auto impRow = [&](int n) { // 1-based row n in index order
        int p = (n - 1) / periods, q = (n - 1) % periods;
        return "P" + std::to_string(10000 + p) + "/" + std::to_string(20000 + q);
    };
    const int total = persons * periods;
    // The row numbers sit on both sides of 2048 and 4096 and at both ends of the table, so jumps
    // land on each side of those boundaries.
    for (int n : {1, 2048, 2049, 4096, 4097, 4100, total - 1, total}) {
        imp.setRecNo(n);
        EXPECT_EQ(imp.asString("SNILS") + "/" + imp.asString("Period"), impRow(n)) << n;
        EXPECT_EQ(imp.RecNo(), n);
        // TmpTable keeps storage order: persons were stored from the last one down
        t.TmpTable.setRecNo(n);
        // In storage order, row n is person 799 - (n - 1) / 7. For example, n = 1 gives person
        // 799, period 0, stored Period 5593.
        int p = persons - 1 - (n - 1) / periods, q = (n - 1) % periods;
        EXPECT_EQ(t.TmpTable.asInteger("Period"), p * periods + q) << n;
    }
    auto rows = imp.readRows(4090, 10);
    ASSERT_EQ(rows.size(), 10u);
    // Rows 4090 to 4099, counted from 0, are fetched, and column 0 is SNILS. The last of them,
    // 4099, belongs to person 4099 / 7 = 585, so it reads "P10585".
    EXPECT_EQ(std::get<std::string>(rows[9][0]), "P" + std::to_string(10000 + 4099 / periods));

    // a row stored at the front shifts every later row by one
    imp.Insert();
    imp.setField("SNILS", "A");
    imp.Post();
    imp.setRecNo(4097);
    EXPECT_EQ(imp.asString("SNILS") + "/" + imp.asString("Period"), impRow(4096));
    EXPECT_EQ(imp.readRows(total, 5).size(), 1u);
}

// Next serves rows read ahead in chunks: whatever changes the rows in between
// (through this table, another object over the same table, or SQL on the
// connection) must show on the following Next, and a jump must not be
// followed by the rows that came after the old position.
TEST(TableReadAhead, NextSeesChangesMadeMidWalkAndFollowsJumps) {
    WorkingTables t;
    resetTable(t.ImpTable);
    resetTable(t.TmpTable);
    Table& imp = t.ImpTable;
    // Names are zero-padded to four digits, so their text order matches their numbers, and StrNach
    // holds i units, so each row can be told apart by its amount.
    const int rows = 700; // more than one chunk of the walk
    auto name = [](int i) {
        std::string n = std::to_string(i);
        return "P" + std::string(4 - n.size(), '0') + n;
    };
    for (int i = rows - 1; i >= 0; --i) {
        imp.Insert();
        imp.setField("SNILS", name(i));
        imp.setField("Period", 20111);
        imp.setField("StrNach", Money::fromUnits(i));
        imp.Post();
    }
    // Reaches row n only through Next, so every step goes through the read-ahead path instead of a
    // jump.
    auto walkTo = [&](int n) { // 0-based row n, reached by Next from the first
        imp.First();
        for (int i = 0; i < n; ++i)
            imp.Next();
        ASSERT_EQ(imp.asString("SNILS"), name(n));
    };

    // a plain walk: every row once, in order, with its number; the last stays
    imp.First();
    for (int i = 0; i < rows; ++i) {
        ASSERT_FALSE(imp.Eof()) << i;
        ASSERT_EQ(imp.asString("SNILS"), name(i));
        ASSERT_EQ(imp.RecNo(), i + 1);
        imp.Next();
    }
    EXPECT_TRUE(imp.Eof());
    EXPECT_EQ(imp.asString("SNILS"), name(rows - 1));

    // A second object opened over the same stored table, whose writes ImpTable does not make
    // itself.
    Table other(t.db, t.ImpTable.def()); // a second object over the same table
    other.Open();
    struct Case {
        const char* what;
        std::function<void()> change;
        std::string nextSnils;
        std::int64_t nextUnits;
    } cases[] = {
        {"SQL updates the next row",
         [&] { t.db.exec("UPDATE \"ImpTable\" SET \"StrNach\" = 5 WHERE \"SNILS\" = 'P0301'"); },
         "P0301", 5},
        {"SQL deletes the next row",
         [&] { t.db.exec("DELETE FROM \"ImpTable\" WHERE \"SNILS\" = 'P0301'"); }, "P0302", 302},
        {"another object inserts a row just ahead",
         [&] {
             other.Insert();
             other.setField("SNILS", "P0300a");
             other.Post();
         },
         "P0300a", 0},
        {"another object edits the next row",
         [&] {
             ASSERT_TRUE(other.Locate("SNILS", {std::string("P0300a")}));
             other.Edit();
             other.setField("StrNach", Money::fromUnits(7));
             other.Post();
         },
         "P0300a", 7},
        {"a write to another table",
         [&] {
             t.TmpTable.Insert();
             t.TmpTable.setField("Period", 1);
             t.TmpTable.Post();
         },
         "P0300a", 7},
    };
    // the cases build on one another: each looks at the row after P0300
    for (const Case& c : cases) {
        walkTo(300);
        c.change();
        imp.Next();
        EXPECT_EQ(imp.asString("SNILS"), c.nextSnils) << c.what;
        EXPECT_EQ(imp.asMoney("StrNach").units(), c.nextUnits) << c.what;
    }

    // Posting through the walking table itself moves the cursor to the new row
    walkTo(10);
    imp.Insert();
    imp.setField("SNILS", "P0500a");
    // Post moves the cursor to the new row P0500a, so Next goes on to P0501, not to row 11.
    imp.Post();
    imp.Next();
    EXPECT_EQ(imp.asString("SNILS"), name(501));

    // jumps in the middle of a walk: Next goes on from where the cursor landed
    walkTo(20);
    ASSERT_TRUE(imp.Locate("SNILS", {std::string("P0600")}));
    imp.Next();
    EXPECT_EQ(imp.asString("SNILS"), "P0601");
    // setRecNo(5) lands on name(4), so Next must give name(5) at RecNo 6, not a row read ahead
    // near P0600.
    imp.setRecNo(5);
    imp.Next();
    EXPECT_EQ(imp.asString("SNILS"), name(5));
    EXPECT_EQ(imp.RecNo(), 6);

    // the walked rows emptied behind the cursor's back: the walk ends
    walkTo(30);
    // Another object over the same table closes it and empties it while ImpTable is halfway
    // through its walk. The following Next must then report Eof.
    other.Close();
    other.EmptyTable();
    imp.Next();
    EXPECT_TRUE(imp.Eof());
}

} // namespace
