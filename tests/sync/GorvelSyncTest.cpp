/*
 * Tests a synchronisation run that checks a data folder, matches report rows to staff by insurance
 * number, and compares each quarter with the sums table. The fixture writes a DATA folder with a
 * staff table and a sums table and fills the working tables with report and paid rows. Each run
 * builds options pointing at that folder and collects the log lines. Comparison runs must leave
 * both files byte for byte unchanged. Overwrite runs must rewrite the differing records, append
 * the missing ones, and restore the separator in force afterwards, including after a failed check
 * or a thrown error.
 */
#include "sync/GorvelSync.h"

#include <gtest/gtest.h>

#include <ctime>
#include <regex>

#include "GorvelFixture.h"
#include "base/Error.h"

namespace quarlex::test {
namespace {

namespace fs = std::filesystem;
using Lines = std::vector<std::string>;

// Log lines of the folder check and of the start of the sync stage. A failed check ends the log on
// its own line in place of the matching "found" line.
const char* const kCheckHead = "1. Проверка наличия БД в папке:";
const char* const kTabFound = "  1.1 папка ZP_TAB: обнаружена";
const char* const kOperFound = "  1.2 папка ZP_OPER: обнаружена";
const char* const kStaffFound = "  1.3 таблица с данными ПФ(zp_tab03.dbf): обнаружена";
const char* const kSumsFound = "  1.4 таблица с суммами ПФ(zp_sumPF.dbf): обнаружена";
const char* const kSyncHead = "2. Синхронизация данных";
const char* const kCp = " cp installed";

// Insurance numbers used as keys. kA matches, kB only belongs to a flagged staff row, kC has a
// padded tab number, and kD has an empty one.
const std::string kA = "111-111-111 11";
const std::string kB = "222-222-222 22";
const std::string kC = "333-333-333 33";
const std::string kD = "444-444-444 44";

// The flagged row is not matched: kB is logged as "not found" although the row carries its number.
std::vector<StaffRow> staffRows() {
    return {
        {"  7", "Смирнов", kC},       {"101", "Иванов", kA},
        {"999", "Иванов второй", kA}, // the same SNILS again: never used
        {"", "Без номера", kD},       {"555", "Уволен", kB, true},
    };
}

// Fields run year, quarter, category, then paid and debt for the insurance part and paid and debt
// for the funded part, then a note. The two equal quarter-2 rows show that only the first match is
// compared and rewritten. The deleted quarter-3 row counts as absent.
std::vector<SumsRow> sumsRows() {
    return {
        {"101", "2011", "1", "ОСН", "800.00", "1000.00", "200.00", "300.00", "первая"},
        {"101", "2011", "2", "ОСН", "500.00", "1400.00", "0.00", "450.00", "дубль 1"},
        {"101", "2011", "2", "ОСН", "500.00", "1400.00", "0.00", "450.00", "дубль 2"},
        {"101", "2011", "3", "ОСН", "1.00", "1.00", "1.00", "1.00", "удалена", true},
        {"  7", "2010", "4", "ОСН", "0.00", "100.00", "0.00", "0.00", "чужая"},
        {"102", "2011", "1", "ОСН", "1.00", "2.00", "3.00", "4.00", "другой"},
    };
}

// Debts per quarter. For kC in 2010, quarters 1 and 2 map to periods 2 and 4 through targetPeriod.
std::vector<ReportRowSpec> reportRows() {
    return {
        {"", "ОСН", 2011, 1, "5", "0"}, // no SNILS, at the very start: skipped silently
        {kA, "ОСН", 2011, 1, "1000", "300"},
        {kA, "ОСН", 2011, 2, "1500", "450"},
        {kA, "ОСН", 2011, 3, "2000", "600"},
        {kA, "ОСН", 2011, 4, "100", "-100"}, // missing, sums to 0: nothing at all
        {kB, "ОСН", 2011, 1, "1", "1"},
        {kB, "ОСН", 2011, 2, "1", "1"},
        {kC, "ОСН", 2010, 1, "10", "5"},
        {kC, "ОСН", 2010, 2, "100.0001", "0"},
        {kD, "ОСН", 2011, 1, "1", "1"},
    };
}

// Paid amounts per quarter. With none for kA quarter 3, the appended record shows 0.00 paid.
std::vector<PaidSpec> paidRows() {
    return {
        {kA, "ОСН", 2011, 1, "800", "200"},
        {kA, "ОСН", 2011, 2, "500", "200"},
        {kA, "НР", 2011, 3, "77", "77"}, // another category: not this row's
    };
}

// Traced from the tables: kA quarter 1 has report 1000/300 against sums 1000/300 and paid 800/200,
// so it is identical. Quarter 2 has debt 1500 against 1400 and funded paid 200 against 0, giving
// two differences. The kC 2010 quarter 2 line prints 100.00 on both sides because the report holds
// 100.0001.
Lines expectedLog() {
    return {
        kCheckHead,
        kTabFound,
        kOperFound,
        kStaffFound,
        kSumsFound,
        kSyncHead,
        kCp,
        "  - определяем таб.номер для СНИЛС:111-111-111 11",
        "   - таб.номер найден: 101",
        "    Обрабатывается период:2011 год 1 квартал",
        "     запись обнаружена, проверка соответствия...",
        "      + данные идентичны.",
        "    Обрабатывается период:2011 год 2 квартал",
        "     запись обнаружена, проверка соответствия...",
        "     ! расхождение стр. часть задолженность: 1500.00 по отчету, 1400.00 по данным Gorvel",
        "     ! расхождение нак. часть оплата: 200.00 по отчету, 0.00 по данным Gorvel",
        "    Обрабатывается период:2011 год 3 квартал",
        "     ! запись не обнаружена, добавляем. Код:101 год:2011 квартал:3 "
        "страховая(уплачено:0.00 задолженность:2000.00) накопительная(уплачено:0.00 "
        "задолженность:600.00)",
        "    Обрабатывается период:2011 год 4 квартал",
        "  - определяем таб.номер для СНИЛС:222-222-222 22",
        "   ! таб.номер не найден",
        "  - определяем таб.номер для СНИЛС:333-333-333 33",
        "   - таб.номер найден:   7",
        "    Обрабатывается период:2010 год 1 квартал",
        "     ! запись не обнаружена, добавляем. Код:  7 год:2010 квартал:1 "
        "страховая(уплачено:0.00 задолженность:10.00) накопительная(уплачено:0.00 "
        "задолженность:5.00)",
        "    Обрабатывается период:2010 год 2 квартал",
        "     запись обнаружена, проверка соответствия...",
        "     ! расхождение стр. часть задолженность: 100.00 по отчету, 100.00 по данным Gorvel",
        "  - определяем таб.номер для СНИЛС:444-444-444 44",
        "   - таб.номер найден: ",
    };
}

// Amounts of the log with another separator.
Lines withSeparator(Lines lines, char separator) {
    // Only a dot between a digit and exactly two digits is replaced. So "1500.00" becomes
    // "1500,00", while "стр." and "zp_tab03.dbf" stay unchanged.
    const std::regex amount(R"((\d)\.(\d\d)\b)");
    for (std::string& line : lines)
        line = std::regex_replace(line, amount, std::string("$1") + separator + "$2");
    return lines;
}

// Builds the three header bytes the run stamps as the last-update date: years since 1900, then
// month and day.
std::string today() {
    const std::time_t now = std::time(nullptr);
    std::tm t{};
    localtime_r(&now, &t);
    return std::string{char(t.tm_year), char(t.tm_mon + 1), char(t.tm_mday)};
}

class GorvelSyncTest : public ::testing::Test {
protected:
    // Each test starts with fresh tables. The overwrite tests also rely on SetUp to make the files
    // the expected bytes are built from.
    void SetUp() override {
        data = makeDataFolder(dir.path() / "DATA", staffSpec(staffRows()), sumsSpec(sumsRows()));
        fillTables(tables, reportRows(), paidRows());
    }
    // Returns every line the run logged. The run clears the log first, so a second run's lines do
    // not include the first run's.
    Lines run(bool overwrite, char separator = '.') {
        GorvelSyncOptions options;
        options.dataDir = data.root.string() + "/";
        options.overwrite = overwrite;
        options.separator = separator;
        runGorvelSync(tables, options, log);
        return log.lines;
    }

    ScratchDir dir;
    DataFolder data;
    WorkingTables tables;
    // The separator in force; the tests check that a run leaves it as they set it.
    NumberFormat format{'.'};
    LinesLog log;
};

// In comparison mode, both files must keep their exact bytes even though differences and missing
// records are logged.
TEST_F(GorvelSyncTest, WithoutOverwriteTheRunLogsEveryDifferenceAndWritesNothing) {
    const std::string staffBefore = readBytes(data.staff());
    const std::string sumsBefore = readBytes(data.sums());
    EXPECT_EQ(run(false), expectedLog());
    EXPECT_EQ(readBytes(data.staff()), staffBefore);
    EXPECT_EQ(readBytes(data.sums()), sumsBefore);
    EXPECT_EQ(format.decimalSeparator, '.');
}

// The rewritten and appended records, and nothing else, differ from before;
// with each separator of the dialog.
class GorvelSyncOverwrite : public GorvelSyncTest, public ::testing::WithParamInterface<char> {};

TEST_P(GorvelSyncOverwrite, RewritesTheDifferingRowsAndAppendsTheMissingOnes) {
    const char separator = GetParam();
    bool dbfreadMissing = false;
    {
        // Set to a value no run uses, so restoring it can be told apart from resetting to a
        // default.
        format.decimalSeparator = ';'; // whatever was in force comes back
        const std::string staffBefore = readBytes(data.staff());
        // The log prints amounts with the run's separator, so the expected lines get the same
        // replacement.
        EXPECT_EQ(run(true, separator), withSeparator(expectedLog(), separator));
        EXPECT_EQ(format.decimalSeparator, ';');
        EXPECT_EQ(readBytes(data.staff()), staffBefore);

        auto n = [separator](std::string text) {
            std::replace(text.begin(), text.end(), '.', separator);
            return text;
        };
        std::vector<SumsRow> rows = sumsRows();
        // The first of the two equal rows is rewritten with the report's debt and paid amounts;
        // the second stays as it was.
        rows[1] = {"101",        "2011",      "2",         "ОСН",    n("500.00"),
                   n("1500.00"), n("200.00"), n("450.00"), "дубль 1"};
        // The kC period-4 record differs only by the hundredth of a cent, which two decimals
        // cannot hold. It is rewritten with equal values, so its bytes change only when the
        // separator is a comma.
        if (separator != '.') // all eight fields are written, the equal ones too
            rows[4] = {"  7", "2010", "4", "ОСН", "0,00", "100,00", "0,00", "0,00", "чужая"};
        // Appended records come after all existing ones, the deleted one included, with empty note
        // and date. kC's is stored under period 2 even though its log line says quarter 1.
        rows.push_back(
            {"101", "2011", "3", "ОСН", n("0.00"), n("2000.00"), n("0.00"), n("600.00"), ""});
        rows.push_back(
            {"  7", "2010", "2", "ОСН", n("0.00"), n("10.00"), n("0.00"), n("5.00"), ""});
        std::string expected = dbfBytes(sumsSpec(rows));
        // The header date is the only byte range outside the records that changes. It is replaced
        // with today's date before comparing.
        expected.replace(1, 3, today());
        EXPECT_EQ(readBytes(data.sums()), expected) << "separator " << separator;

        const std::string written = readBytes(data.sums());
        // Six existing records plus two appended; the deleted record still counts.
        EXPECT_EQ(headerCount(written), 8u);
        // Record index 7 is the last appended, kC's, whose insurance debt is 10.
        EXPECT_EQ(storedField(written, sumsSpec(rows), 7, "ZADSK"), n("10.00"));
        const auto read = readWithDbfread(data.sums());
        dbfreadMissing = !read;
        // An independent reader checks the file when it is installed. Otherwise the test skips
        // only after all other checks have run.
        if (read) {
            const std::string dot = separator == '.' ? "." : ",";
            EXPECT_EQ(*read,
                      "count=8 read=8\n"
                      "Code=101|NOTE=первая|God=2011|PERIOD=1|Tar=ОСН|UplS=800.00|ZADSK=1000.00|"
                      "UPLN=200.00|ZADNK=300.00|DT=20110101\n"
                      "Code=101|NOTE=дубль 1|God=2011|PERIOD=2|Tar=ОСН|UplS=500" +
                          dot + "00|ZADSK=1500" + dot + "00|UPLN=200" + dot + "00|ZADNK=450" + dot +
                          "00|DT=20110101\n"
                          "Code=101|NOTE=дубль 2|God=2011|PERIOD=2|Tar=ОСН|UplS=500.00|ZADSK="
                          "1400.00|UPLN=0.00|ZADNK=450.00|DT=20110101\n"
                          "Code=  7|NOTE=чужая|God=2010|PERIOD=4|Tar=ОСН|UplS=0" +
                          dot + "00|ZADSK=100" + dot + "00|UPLN=0" + dot + "00|ZADNK=0" + dot +
                          "00|DT=20110101\n"
                          "Code=102|NOTE=другой|God=2011|PERIOD=1|Tar=ОСН|UplS=1.00|ZADSK=2.00|"
                          "UPLN=3.00|ZADNK=4.00|DT=20110101\n"
                          "Code=101|NOTE=|God=2011|PERIOD=3|Tar=ОСН|UplS=0" +
                          dot + "00|ZADSK=2000" + dot + "00|UPLN=0" + dot + "00|ZADNK=600" + dot +
                          "00|DT=\n"
                          "Code=  7|NOTE=|God=2010|PERIOD=2|Tar=ОСН|UplS=0" +
                          dot + "00|ZADSK=10" + dot + "00|UPLN=0" + dot + "00|ZADNK=5" + dot +
                          "00|DT=\n");
        }
        // A second run finds everything in line, stored with the run's separator,
        // but for the hundredth of a cent that a field of two decimals cannot hold.
        Lines again = run(true, separator);
        // Four quarters now match: kA 1, 2 and 3, and kC's 2010 quarter 1.
        EXPECT_EQ(std::count(again.begin(), again.end(), "      + данные идентичны."), 4);
        Lines differences;
        // Difference lines have "!" at column five; lines about tab numbers or missing records
        // have it elsewhere.
        std::copy_if(again.begin(), again.end(), std::back_inserter(differences),
                     [](const std::string& l) { return l.find('!') == 5; });
        EXPECT_EQ(differences, withSeparator({"     ! расхождение стр. часть задолженность: "
                                              "100.00 по отчету, 100.00 по данным Gorvel"},
                                             separator));
    }
    // Skipping after the block lets every assertion inside it count before the result is marked
    // skipped.
    if (dbfreadMissing)
        GTEST_SKIP() << "python3-dbfread is not installed: the independent reader did not check";
}

// Each test runs with the dot and the comma as separator.
INSTANTIATE_TEST_SUITE_P(Separators, GorvelSyncOverwrite, ::testing::Values('.', ','));

struct FailedCheck {
    const char* remove; // below the DATA folder
    const char* plant;  // a file to put there
    Lines log;
};

class GorvelSyncFailedCheck : public GorvelSyncTest,
                              public ::testing::WithParamInterface<FailedCheck> {};

TEST_P(GorvelSyncFailedCheck, EndsTheRunAfterItsLine) {
    const FailedCheck& c = GetParam();
    // Removing a folder or file, or planting an extra table, breaks one step of the check. Every
    // step before it is still logged as passed.
    if (c.remove)
        fs::remove_all(data.root / c.remove);
    if (c.plant)
        writeBytes(data.root / c.plant, "");
    format.decimalSeparator = ';';
    // Overwrite mode with a comma, so any leftover change to the separator would show.
    EXPECT_EQ(run(true, ','), c.log) << (c.remove ? c.remove : c.plant);
    EXPECT_EQ(format.decimalSeparator, ';');
}

const char* const kTab52 = "  -- обнаружена таблица задолженностей в ПФ (zp_tab52.dbf). "
                           "Требуется выполнить перенос (бланк 7.30)";

INSTANTIATE_TEST_SUITE_P(
    Checks, GorvelSyncFailedCheck,
    ::testing::Values(
        FailedCheck{"ZP/ZP_TAB", nullptr, {kCheckHead, "  1.1 папка ZP_TAB: не обнаружена!"}},
        FailedCheck{
            "ZP/ZP_OPER", nullptr, {kCheckHead, kTabFound, "  1.2 папка ZP_OPER: не обнаружена!"}},
        FailedCheck{nullptr, "ZP/ZP_TAB/ZP_TAB52.DBF", {kCheckHead, kTabFound, kOperFound, kTab52}},
        FailedCheck{"ZP/ZP_TAB/zp_tab03.dbf",
                    nullptr,
                    {kCheckHead, kTabFound, kOperFound,
                     "  1.3 таблица с данными ПФ(zp_tab03.dbf): не обнаружена!"}},
        FailedCheck{"ZP/ZP_OPER/zp_sumPF.dbf",
                    nullptr,
                    {kCheckHead, kTabFound, kOperFound, kStaffFound,
                     "  1.4 таблица с суммами ПФ(zp_sumPF.dbf): не обнаружена!"}}));

// Category mode ends the run before the folder is checked, so a nonexistent path gives no check
// lines. Clearing the log removes the line appended before the run.
TEST_F(GorvelSyncTest, CategoryModeAndAnEmptyReportStopTheRun) {
    GorvelSyncOptions options;
    options.dataDir = (dir.path() / "nowhere").string();
    options.categoryMode = true;
    log.append("a line of the run before");
    runGorvelSync(tables, options, log);
    EXPECT_EQ(log.lines, Lines{"  Автоматическая синхронизация для нескольких налоговых режимов в "
                               "настоящее время не поддерживается!"});

    // An empty report passes the whole folder check and stops at the start of the sync stage.
    fillTables(tables, {}, {});
    EXPECT_EQ(run(true), (Lines{kCheckHead, kTabFound, kOperFound, kStaffFound, kSumsFound,
                                kSyncHead, "  отчет пуст!"}));
}

TEST_F(GorvelSyncTest, PathsBelowTheDataFolderIgnoreLetterCase) {
    // File and folder names are changed in case at each level, yet the log must match exactly.
    fs::rename(data.root / "ZP" / "ZP_TAB" / "zp_tab03.dbf",
               data.root / "ZP" / "ZP_TAB" / "ZP_TAB03.DBF");
    fs::rename(data.root / "ZP" / "ZP_TAB", data.root / "ZP" / "zp_tab");
    fs::rename(data.root / "ZP" / "ZP_OPER" / "zp_sumPF.dbf",
               data.root / "ZP" / "ZP_OPER" / "ZP_SUMPF.Dbf");
    fs::rename(data.root / "ZP", data.root / "zp");
    EXPECT_EQ(run(false), expectedLog());
}

TEST_F(GorvelSyncTest, AnIndexOfTheSumsTableIsToldInOverwriteMode) {
    const Lines head = {kCheckHead, kTabFound, kOperFound, kStaffFound, kSumsFound, kSyncHead, kCp};
    // Returns only the first line after the seven head lines, where the index warning appears.
    auto linesAfterHead = [&](bool overwrite) {
        Lines lines = run(overwrite);
        return Lines(lines.begin() + static_cast<long>(head.size()),
                     lines.begin() + static_cast<long>(head.size()) + 1);
    };
    EXPECT_EQ(linesAfterHead(true)[0], "  - определяем таб.номер для СНИЛС:111-111-111 11");

    DbfSpec marked = sumsSpec(sumsRows());
    // An index mark in the header alone brings a warning that names no index file.
    marked.indexMark = 1;
    writeDbf(data.sums(), marked);
    EXPECT_EQ(linesAfterHead(true)[0], "  ! у таблицы zp_sumPF.dbf есть индексный файл: после "
                                       "записи переиндексируйте базу в Gorvel");
    // With an index file beside the table, the warning names that file.
    writeBytes(data.sums().parent_path() / "ZP_SUMPF.MDX", "index");
    EXPECT_EQ(linesAfterHead(true)[0], "  ! у таблицы zp_sumPF.dbf есть ZP_SUMPF.MDX: после "
                                       "записи переиндексируйте базу в Gorvel");
    // A comparison run never warns, even with the mark and the file in place.
    EXPECT_EQ(linesAfterHead(false)[0], "  - определяем таб.номер для СНИЛС:111-111-111 11");
}

// A value that does not fit its field ends the run: the rows posted before it
// stay whole, the header counts exactly what the file holds, and the next run
// starts afresh.
TEST_F(GorvelSyncTest, AFailureHalfWayLeavesTheRowsPostedSoFarAndASoundFile) {
    // An extra employee whose insurance debt is too wide for its field. The rows posted before it
    // must survive the throw.
    std::vector<ReportRowSpec> report = reportRows();
    report.push_back({"555-555-555 55", "ОСН", 2011, 1, "12345678901.00", "0"});
    std::vector<StaffRow> staff = staffRows();
    staff.push_back({"55", "Много", "555-555-555 55"});
    writeDbf(data.staff(), staffSpec(staff));
    fillTables(tables, report, paidRows());
    try {
        // The error text must give the amount as written with the comma, the field and the table.
        run(true, ',');
        FAIL() << "the run went through";
    } catch (const Error& e) {
        const std::string text = e.what();
        EXPECT_NE(text.find("12345678901,00"), std::string::npos) << text;
        EXPECT_NE(text.find("ZADSK"), std::string::npos) << text;
        EXPECT_NE(text.find("zp_sumPF.dbf"), std::string::npos) << text;
    }
    // After the throw, the separator is the fixture's '.', so the failing run restored it.
    EXPECT_EQ(format.decimalSeparator, '.');
    // The append of the failing row was logged before writing was tried.
    EXPECT_EQ(log.lines.back(), "     ! запись не обнаружена, добавляем. Код:55 год:2011 квартал:1 "
                                "страховая(уплачено:0,00 задолженность:12345678901,00) "
                                "накопительная(уплачено:0,00 задолженность:0,00)");
    const std::string bytes = readBytes(data.sums());
    const DbfSpec layout = sumsSpec(sumsRows());
    EXPECT_EQ(headerCount(bytes), 8u);
    // Eight whole records follow the header, then a single end mark, with no partial record.
    EXPECT_EQ(bytes.size(), recordOffset(layout, 8) + 1);
    EXPECT_EQ(bytes.back(), '\x1A');
    fillTables(tables, reportRows(), paidRows());
    // A comparison run on the same report finds the four posted quarters identical.
    const Lines again = run(false, ',');
    EXPECT_EQ(again.front(), kCheckHead);
    EXPECT_EQ(std::count(again.begin(), again.end(), "      + данные идентичны."), 4);
    const auto read = readWithDbfread(data.sums());
    if (!read)
        GTEST_SKIP() << "python3-dbfread is not installed: the independent reader did not check";
    EXPECT_EQ(read->substr(0, read->find('\n')), "count=8 read=8");
}

TEST(GorvelSyncPeriods, TheSecondAndFourthPeriodOf2010HoldItsFirstTwoQuarters) {
    // Per these assertions, 2010 quarters 1 and 2 map to periods 2 and 4, and other quarters keep
    // their number.
    EXPECT_EQ(targetPeriod(2010, 1), 2);
    EXPECT_EQ(targetPeriod(2010, 2), 4);
    EXPECT_EQ(targetPeriod(2010, 3), 3);
    EXPECT_EQ(targetPeriod(2010, 4), 4);
    EXPECT_EQ(targetPeriod(2011, 1), 1);
    // Money units are ten-thousandths: 12,345,000 units is 1234.5, printed with two decimals. The
    // negative 100.005 rounds to -100.01.
    EXPECT_EQ(logAmount(Money::fromUnits(12'345'000), ','), "1234,50");
    EXPECT_EQ(logAmount(Money::fromUnits(-1'000'050), '.'), "-100.01");
}

} // namespace
} // namespace quarlex::test
