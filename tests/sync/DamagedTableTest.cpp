// Damaged or foreign payroll tables: each refused before anything is
// written, the table and the reason named, the file left as it was.
#include <gtest/gtest.h>

#include <functional>

#include "GorvelFixture.h"
#include "OneEmployee.h"
#include "base/Error.h"
#include "sync/DbfTable.h"
#include "sync/GorvelSync.h"

namespace quarlex::test {
namespace {

namespace fs = std::filesystem;

using namespace one_employee;

// Where sumsSpec places each field.
enum SumsField { kCode = 0, kGod = 2, kPeriod = 3, kTar = 4, kUpls = 5, kZadsk = 6, kUpln = 7 };

// Runs the action and returns the text of the Error it throws, or an empty string when it returns
// normally. Exceptions of any other type pass through to the test, so an empty result is how the
// tests below assert that a run succeeded.
std::string errorOf(const std::function<void()>& action) {
    try {
        action();
    } catch (const Error& e) {
        return e.what();
    }
    return {};
}

TEST(DamagedTable, ALayoutThatDoesNotHoldTogetherIsRefusedWhenOpened) {
    DbfSpec layout;
    // Records of this layout are 1 + 3 + 12 + 10 = 26 bytes, and the header is 32 + 3 * 32 + 1 =
    // 129 bytes; the cases below damage exactly these numbers.
    layout.fields = {{"ID", 'N', 3}, {"NAME", 'C', 12}, {"SUM", 'N', 10, 2}};
    layout.rows = {{{"1", "Иванов", "1.00"}}, {{"2", "Петров", "2.00"}}};
    struct Case {
        const char* name;
        std::function<std::string()> bytes;
        const char* reason;
    };
    // The last case keeps only the 32-byte header and the three 32-byte descriptors, 128 bytes, so
    // the 0x0D terminator and every record are gone.
    const Case cases[] = {
        {"a whole record past the header's count",
         [&] {
             std::string b = dbfBytes(layout);
             // Byte 4 is the low byte of the little-endian record count: a count of 1 leaves the
             // second 26-byte record whole beyond what the header counts.
             b[4] = 1;
             return b;
         },
         "за 1 записями, которые насчитывает заголовок, стоят ещё целых записей: 1"},
        {"a header length ending inside the descriptors",
         [&] {
             std::string b = dbfBytes(layout);
             // Header length 129 - 32 = 97 points into the descriptors, which run from byte 32 to
             // byte 128.
             putLe(b, 8, static_cast<std::uint32_t>(headerLength(layout) - 32), 2);
             return b;
         },
         "кончается внутри описаний полей"},
        {"a Clipper-style long character field",
         [&] {
             DbfSpec wide = layout;
             // The width byte can hold only 300 mod 256 = 44, so a dBASE reading gives 1 + 3 + 44
             // + 10 = 58 bytes, while recordLength puts 1 + 3 + 300 + 10 = 314 into the header.
             wide.fields[1] = {"NAME", 'C', 300, 1}; // width 44 + 256 * 1
             return dbfBytes(wide);
         },
         "её поля занимают 58 байт с отметкой удаления, а заголовок даёт записи по 314"},
        {"descriptors without their end mark",
         [&] { return dbfBytes(layout).substr(0, 32 + 3 * 32); },
         "у описаний полей нет завершающего знака"},
    };
    ScratchDir dir;
    const fs::path table = dir.path() / "t.dbf";
    for (const Case& c : cases) {
        const std::string bytes = c.bytes();
        writeBytes(table, bytes);
        for (auto access : {DbfTable::Access::ReadWrite, DbfTable::Access::ReadOnly}) {
            // Constructing the table is the whole action; the open must refuse in both access
            // modes.
            const std::string error = errorOf([&] { DbfTable t(table.string(), access, '.'); });
            EXPECT_NE(error.find(c.reason), std::string::npos) << c.name << ": " << error;
            EXPECT_NE(error.find(table.string()), std::string::npos) << c.name << ": " << error;
        }
        // Equal bytes show that a refused open writes nothing to the file.
        EXPECT_EQ(readBytes(table), bytes) << c.name;
    }
}

// Each run builds a data folder with one staff member and a sums table of the given layout, fills
// the working tables, keeps the sums bytes in before and runs the sync in overwrite mode. Callers
// that run more than once remove DATA between runs.
class DamagedSumsTable : public ::testing::Test {
protected:
    // The run in overwrite mode over a sums table of `layout`; its error.
    std::string run(const DbfSpec& layout) {
        data = makeDataFolder(dir.path() / "DATA", staffSpec({{"101", "Иванов", kA}}), layout);
        fillTables(tables, reportRows(), paidRows());
        before = readBytes(data.sums());
        GorvelSyncOptions options;
        options.dataDir = data.root.string() + "/";
        options.overwrite = true;
        return errorOf([&] { runGorvelSync(tables, options, log); });
    }

    ScratchDir dir;
    DataFolder data;
    WorkingTables tables;
    LinesLog log;
    // The sums table as built, compared after a refused run to show nothing was written.
    std::string before;
};

TEST_F(DamagedSumsTable, AFieldOfATypeThatCannotHoldItsValueIsRefused) {
    struct Case {
        SumsField field;
        char type;
        int width;
    };
    const Case cases[] = {
        {kCode, 'N', 8},  {kTar, 'L', 10},   {kGod, 'D', 8},   {kPeriod, 'I', 4},
        {kUpls, 'Y', 12}, {kZadsk, 'B', 12}, {kUpln, 'M', 12},
    };
    // Each case gives one field a type letter and width that cannot carry that field's values; the
    // error must name the field, the type letter and the table path.
    for (const Case& c : cases) {
        DbfSpec layout = sumsSpec(sumsRows());
        DbfField& f = layout.fields[c.field];
        f.type = c.type;
        f.width = c.width;
        f.decimals = 0;
        const std::string error = run(layout);
        const std::string what = f.name + " имеет тип " + c.type;
        EXPECT_NE(error.find(what), std::string::npos) << what << ": " << error;
        EXPECT_NE(error.find(data.sums().string()), std::string::npos) << error;
        EXPECT_EQ(readBytes(data.sums()), before) << what;
    }
}

// Character fields that hold the numbers are the accounting program's own
// business: the run reads and writes them as it does numeric fields.
TEST_F(DamagedSumsTable, CharacterFieldsHoldingNumbersAreAccepted) {
    // A first run over the all-numeric layout gives the log that the character-typed run must
    // reproduce line for line.
    ASSERT_EQ(run(sumsSpec(sumsRows())), "");
    const std::vector<std::string> numericLog = log.lines;
    DbfSpec layout = sumsSpec(sumsRows());
    // Code and Tar stay as they are; widths are unchanged, so the stored texts still fit.
    for (SumsField f : {kGod, kPeriod, kUpls, kZadsk})
        layout.fields[f].type = 'C';
    // Without this the second run would work on the tables the first run left behind.
    fs::remove_all(dir.path() / "DATA");
    EXPECT_EQ(run(layout), "");
    EXPECT_EQ(log.lines, numericLog);
    const std::string after = readBytes(data.sums());
    EXPECT_EQ(headerCount(after), 3u);
    EXPECT_EQ(storedField(after, layout, 1, "ZADSK"), "1500.00");
    EXPECT_EQ(storedField(after, layout, 2, "God"), "2011");
}

TEST_F(DamagedSumsTable, AStoredNumberBeyondTheRangeOfMoneyIsAnErrorNotAZero) {
    struct Case {
        SumsField field;
        const char* name;
    };
    // ZADSK is read when the row is compared, Period when the lookup is built.
    for (const Case& c : {Case{kZadsk, "ZADSK"}, Case{kPeriod, "PERIOD"}}) {
        DbfSpec layout = sumsSpec(sumsRows());
        // Widened to at least four so the fixture can store the four characters of 9e99.
        layout.fields[c.field].width = std::max(layout.fields[c.field].width, 4);
        // Record index 1 is the second record, which the message names as record 2.
        layout.rows[1].values[static_cast<std::size_t>(c.field)] = "9e99";
        const std::string error = run(layout);
        EXPECT_NE(error.find("9e99 в поле " + std::string(c.name) + " таблицы " +
                             data.sums().string() + ", запись 2"),
                  std::string::npos)
            << error;
        EXPECT_EQ(readBytes(data.sums()), before) << c.name;
        fs::remove_all(dir.path() / "DATA");
    }
}

// A key cut to its field would never be found again: every run would append
// the row anew.
TEST_F(DamagedSumsTable, AKeyLongerThanItsFieldIsRefusedNotCut) {
    // Each case narrows a key field to width 2 and fills it with a two-character value in every
    // row; the three-character key of the run must then be refused, naming the value, field, width
    // and table, with the file unchanged.
    struct Case {
        SumsField field;
        const char* value;
        std::string what;
    };
    const Case cases[] = {
        {kTar, "ОС", "'ОСН' не помещается в поле Tar (ширина 2)"},
        {kCode, "10", "'101' не помещается в поле Code (ширина 2)"},
    };
    for (const Case& c : cases) {
        DbfSpec layout = sumsSpec(sumsRows());
        layout.fields[c.field].width = 2;
        for (DbfRow& row : layout.rows)
            row.values[static_cast<std::size_t>(c.field)] = c.value;
        const std::string error = run(layout);
        EXPECT_NE(error.find(c.what), std::string::npos) << error;
        EXPECT_NE(error.find(data.sums().string()), std::string::npos) << error;
        EXPECT_EQ(readBytes(data.sums()), before) << c.what;
        fs::remove_all(dir.path() / "DATA");
    }
}

// The sums of a missing row that leave the range of money: Money's own
// overflow, with the row it happened in.
TEST_F(DamagedSumsTable, SumsBeyondTheRangeOfMoneyAreAnOverflowNamingTheRow) {
    // Built by hand instead of through run() because the report row carries amounts large enough
    // that the sums for the missing row overflow Money, and the test catches MoneyOverflow rather
    // than Error.
    data = makeDataFolder(dir.path() / "DATA", staffSpec({{"101", "Иванов", kA}}),
                          sumsSpec(sumsRows()));
    fillTables(tables, {{kA, "ОСН", 2011, 3, "900000000000000", "900000000000000"}}, {});
    before = readBytes(data.sums());
    GorvelSyncOptions options;
    options.dataDir = data.root.string() + "/";
    options.overwrite = true;
    try {
        runGorvelSync(tables, options, log);
        FAIL() << "no error";
    } catch (const MoneyOverflow& e) {
        EXPECT_NE(std::string(e.what()).find("SNILS 111-111-111 11, 2011 quarter 3"),
                  std::string::npos)
            << e.what();
    }
    // Even an overflow leaves the sums table byte for byte as it was.
    EXPECT_EQ(readBytes(data.sums()), before);
}

} // namespace
} // namespace quarlex::test
