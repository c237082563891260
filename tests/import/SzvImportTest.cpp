/*
 * Exercises the SZV XML import from file to tables. ImportXmlFile reads one file: initial records
 * go to ImpTable, and corrective and cancelling ones go to CorrTable. A record whose key is
 * already held is refused with a message in prompts and the import goes on, while a conversion or
 * parse failure throws Error naming the file and stops the run. ListFiles and importFolder decide
 * which files are read and in what order. The ImportTest fixture supplies the tables, options,
 * prompts, format, test folder and write helpers shared by every case.
 */
#include "import/SzvImport.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iostream>

#include "ImportTestSupport.h"
#include "base/Error.h"

namespace quarlex::test {
namespace {

// Opening lines of a refusal message for the default SzvRec, with its SNILS, name lines and year
// 2011; the expected messages append the quarter and category lines.
const char* const kMessageIvanov2011 = "Стр.Номер: 012-345-678 05\r\nФамилия: ИВАНОВ\r\nИмя: "
                                       "ИВАН\r\nОтчество: ИВАНОВИЧ\r\nГод: 2011\r\n";

using SzvImportTest = ImportTest;

// Seven records, of which two reach ImpTable (the plain one and the quarter 7 one) and three reach
// CorrTable (corrective, without corrected period, cancelling); the ПРОЧАЯ record and the
// lower-case kind are dropped without a message.
TEST_F(SzvImportTest, StoresInitialAndCorrectiveRowsAndDropsOtherKinds) {
    SzvRec plain;
    plain.category = "НР"; // not taken outside category mode
    SzvRec unpaid;
    unpaid.quarter = "7";
    // Absent payments count as 0, so the whole accrual is debt: 1000 - 0 for the insurance part
    // and 300 - 0 for the funded part.
    unpaid.strUpl = unpaid.nakUpl = std::nullopt;
    SzvRec corrective;
    corrective.kind = "КОРРЕКТИРУЮЩАЯ";
    corrective.quarter = "2";
    corrective.corrYear = "2011";
    corrective.corrQuarter = "1";
    // Given its own SNILS so that its key does not clash with the corrective record; a corrected
    // year that is no number and a missing corrected quarter do not stop the import, unlike a bad
    // reporting year.
    SzvRec noCorrectedPeriod = corrective;
    noCorrectedPeriod.snils = "111-111-111 11";
    noCorrectedPeriod.corrYear = "abc";
    noCorrectedPeriod.corrQuarter = std::nullopt;
    SzvRec cancelling; // carries no amounts, and none is read
    cancelling.kind = "ОТМЕНЯЮЩАЯ";
    cancelling.snils = "222-222-222 22";
    cancelling.corrYear = "2010";
    cancelling.corrQuarter = "4";
    withoutAmounts(cancelling);
    SzvRec otherKind;
    otherKind.kind = "ПРОЧАЯ";
    otherKind.snils = "444-444-444 44";
    SzvRec lowerCase; // only Latin letters are compared without case
    lowerCase.kind = "исходная";
    lowerCase.snils = "333-333-333 33";
    std::string path = write(
        "a.xml", {plain, unpaid, corrective, noCorrectedPeriod, cancelling, otherKind, lowerCase});

    ImportXmlFile(tables, path, options, prompts);

    EXPECT_TRUE(prompts.messages.empty());
    Table& imp = tables.ImpTable;
    ASSERT_EQ(imp.RecordCount(), 2);
    ASSERT_TRUE(findImp("012-345-678 05", 20111));
    EXPECT_EQ(imp.asString("LName"), "ИВАНОВ");
    EXPECT_EQ(imp.asString("FName"), "ИВАН");
    EXPECT_EQ(imp.asString("MName"), "ИВАНОВИЧ");
    EXPECT_EQ(imp.asInteger("God"), 2011);
    EXPECT_EQ(imp.asInteger("Kvartal"), 1);
    // From SzvRec's defaults: 1000 accrued less 800 paid leaves 200, and 300 less 300 leaves 0.
    EXPECT_EQ(imp.asMoney("StrNach"), money("1000"));
    EXPECT_EQ(imp.asMoney("StrUpl"), money("800"));
    EXPECT_EQ(imp.asMoney("StrDolg"), money("200"));
    EXPECT_EQ(imp.asMoney("NakNach"), money("300"));
    EXPECT_EQ(imp.asMoney("NakUpl"), money("300"));
    EXPECT_EQ(imp.asMoney("NakDolg"), money("0"));

    ASSERT_TRUE(findImp("012-345-678 05", 20117)) << "a quarter outside 1 to 4 is kept";
    EXPECT_EQ(imp.asInteger("Kvartal"), 7);
    EXPECT_EQ(imp.asMoney("StrUpl"), money("0"));
    EXPECT_EQ(imp.asMoney("StrDolg"), money("1000"));
    EXPECT_EQ(imp.asMoney("NakDolg"), money("300"));

    Table& corr = tables.CorrTable;
    ASSERT_EQ(corr.RecordCount(), 3);
    ASSERT_TRUE(corr.Locate("SNILS", {Value(std::string("012-345-678 05"))}));
    EXPECT_EQ(corr.asString("Kind"), "КОРРЕКТИРУЮЩАЯ");
    // Period is the reporting period (2011 Q2) and KPeriod the corrected one (2011 Q1), both
    // encoded as year*10+quarter.
    EXPECT_EQ(corr.asInteger("Period"), 20112);
    EXPECT_EQ(corr.asInteger("KPeriod"), 20111);
    EXPECT_EQ(corr.asInteger("Kvartal"), 2);
    EXPECT_EQ(corr.asMoney("StrDolg"), money("200"));
    ASSERT_TRUE(corr.Locate("SNILS", {Value(std::string("111-111-111 11"))}));
    EXPECT_EQ(corr.asInteger("KPeriod"), 0) << "a corrected period that is no number counts 0";
    ASSERT_TRUE(corr.Locate("SNILS", {Value(std::string("222-222-222 22"))}));
    EXPECT_EQ(corr.asString("Kind"), "ОТМЕНЯЮЩАЯ");
    EXPECT_EQ(corr.asInteger("KPeriod"), 20104);
    EXPECT_EQ(corr.asMoney("StrNach"), money("0"));
    EXPECT_EQ(corr.asMoney("NakDolg"), money("0"));
}

TEST_F(SzvImportTest, RefusedRowsAreReportedAndTheFirstStays) {
    // again repeats first's key with another amount and is refused; the corrective record written
    // twice is refused the second time; other has a fresh SNILS and is stored.
    SzvRec first;
    SzvRec again = first;
    again.strNach = "2000.00";
    SzvRec corrective;
    corrective.kind = "КОРРЕКТИРУЮЩАЯ";
    corrective.quarter = "2";
    corrective.corrYear = "2011";
    corrective.corrQuarter = "1";
    SzvRec other;
    other.snils = "999-999-999 99";
    std::string path = write("a.xml", {first, again, corrective, corrective, other});

    ImportXmlFile(tables, path, options, prompts);

    using Messages = std::vector<std::pair<std::string, std::string>>;
    // One message per refusal, in file order, each ending with the quarter and category lines;
    // outside category mode the category is ОСН.
    EXPECT_EQ(
        prompts.messages,
        (Messages{
            {"Ошибка в данных", std::string(kMessageIvanov2011) + "Квартал: 1\r\nКатегория: ОСН"},
            // The reporting period, not the corrected one.
            {"Ошибка в корректирующих данных",
             std::string(kMessageIvanov2011) + "Квартал: 2\r\nКатегория: ОСН"},
        }));
    EXPECT_EQ(tables.ImpTable.RecordCount(), 2) << "the import goes on after a refusal";
    ASSERT_TRUE(findImp("012-345-678 05", 20111));
    EXPECT_EQ(tables.ImpTable.asMoney("StrNach"), money("1000"));
    // Only the first of the two identical corrective records is kept.
    EXPECT_EQ(tables.CorrTable.RecordCount(), 1);
}

// Outside category mode every row gets ОСН whatever the record holds; in category mode the
// record's code is taken as is, and an absent code gives an empty string.
TEST_F(SzvImportTest, CategoryComesFromTheRecordOnlyInCategoryMode) {
    struct Case {
        bool categoryMode;
        std::optional<std::string> code;
        std::string expected;
    };
    const Case cases[] = {
        {false, "НР", "ОСН"},
        {true, "НР", "НР"},
        {true, std::nullopt, ""},
    };
    for (const Case& c : cases) {
        // Reset each pass, so that the single record is not refused as a repeat of the previous
        // pass and the table holds exactly one row.
        resetImportTables(tables);
        SzvRec r;
        r.category = c.code;
        options.categoryMode = c.categoryMode;
        ImportXmlFile(tables, write("a.xml", {r}), options, prompts);
        ASSERT_EQ(tables.ImpTable.RecordCount(), 1);
        tables.ImpTable.First();
        EXPECT_EQ(tables.ImpTable.asString("Category"), c.expected)
            << "mode " << c.categoryMode << " code " << c.code.value_or("(absent)");
    }
}

// The spoiled record is always third. The error names it as record 3 of a.xml, the good record
// before it stays, and neither the later record nor b.xml, which sorts after a.xml, adds a row.
TEST_F(SzvImportTest, ConversionErrorStopsTheRunAndNamesFileAndRecord) {
    struct Case {
        const char* name;
        void (*spoil)(SzvRec&);
        std::string error;
    };
    const Case cases[] = {
        {"year no number", [](SzvRec& r) { r.year = "20x1"; },
         "'20x1' is not a valid integer value"},
        {"quarter absent", [](SzvRec& r) { r.quarter = std::nullopt; },
         "'' is not a valid integer value"},
        {"accrued with comma", [](SzvRec& r) { r.strNach = "1000,00"; },
         "'1000,00' is not a valid floating point value"},
        {"funded accrued absent", [](SzvRec& r) { r.nakNach = std::nullopt; },
         "'' is not a valid floating point value"},
        {"paid with comma", [](SzvRec& r) { r.strUpl = "800,00"; },
         "'800,00' is not a valid floating point value"},
        {"funded paid no number", [](SzvRec& r) { r.nakUpl = "abc"; },
         "'abc' is not a valid floating point value"},
        {"record of another kind",
         [](SzvRec& r) {
             r.kind = "ПРОЧАЯ";
             r.strNach = std::nullopt;
         },
         "'' is not a valid floating point value"},
    };
    for (const Case& c : cases) {
        resetImportTables(tables);
        prompts.messages.clear();
        // Set to a comma on each pass and checked after the failed run, showing that the separator
        // is the same afterwards even though the import threw.
        format.decimalSeparator = ',';
        SzvRec good;
        // Without a target: the merge would report it, had it run.
        SzvRec orphanCorrection = good;
        orphanCorrection.kind = "КОРРЕКТИРУЮЩАЯ";
        orphanCorrection.corrYear = "2005";
        orphanCorrection.corrQuarter = "1";
        SzvRec bad;
        bad.snils = "444-444-444 44";
        c.spoil(bad);
        SzvRec later;
        later.snils = "555-555-555 55";
        std::string path = write("a.xml", {good, orphanCorrection, bad, later});
        SzvRec nextFile;
        nextFile.snils = "666-666-666 66";
        write("b.xml", {nextFile});

        // runError gives the run's error text: the conversion message, then the file path and the
        // record's ordinal within the file.
        EXPECT_EQ(runError(), c.error + "\r\nФайл: " + path + ", запись 3") << c.name;
        EXPECT_EQ(tables.ImpTable.RecordCount(), 1) << c.name << ": rows before stay, none after";
        EXPECT_TRUE(prompts.messages.empty()) << c.name << ": the merge does not run";
        EXPECT_EQ(format.decimalSeparator, ',') << c.name;
    }
}

// Each case must fail with an Error whose text starts with the opener's or parser's message and
// ends with the file's path.
TEST_F(SzvImportTest, UnreadableOrMalformedFileNamesTheFile) {
    struct Case {
        const char* name;
        std::optional<std::string> bytes; // nullopt: no such file
        std::string errorStart;
    };
    const Case cases[] = {
        {"bad.xml", toCp1251("<ФайлПФР>\r\n<Имя>x</ФайлПФР>"),
         "Error while parsing XML document:\r\n\r\nStart-end tags mismatch (line 2, column 9)"},
        {"missing.xml", std::nullopt, "Не удалось открыть файл \""},
        // A NUL once ended the text silently, losing what followed it.
        {"nul.xml",
         toCp1251(szvDocument({SzvRec{}})) + std::string(1, '\0') +
             toCp1251(szvDocument({SzvRec{}})),
         "Error while parsing XML document:\r\n\r\nNUL character in the document (line 13, column "
         "1)"},
        {"entity.xml", toCp1251("<ФайлПФР><Имя>&nbsp;</Имя></ФайлПФР>"),
         "Error while parsing XML document:\r\n\r\nUndefined entity reference '&nbsp;' (line 1, "
         "column 15)"},
    };
    for (const Case& c : cases) {
        format.decimalSeparator = ',';
        // For the missing case the path is only built; no file is written.
        std::string path = c.bytes ? writeRaw(c.name, *c.bytes) : dir + "/" + c.name;
        std::string error;
        try {
            ImportXmlFile(tables, path, options, prompts);
        } catch (const Error& e) {
            error = e.what();
        }
        // rfind from position 0 returning 0 is a starts-with test; the next check is an ends-with
        // test that also requires some text before the suffix.
        EXPECT_EQ(error.rfind(c.errorStart, 0), 0u) << error;
        std::string suffix = "\r\nФайл: " + path;
        EXPECT_TRUE(error.size() > suffix.size() &&
                    error.compare(error.size() - suffix.size(), suffix.size(), suffix) == 0)
            << error;
        EXPECT_EQ(format.decimalSeparator, ',') << c.name;
    }
}

// A file of gigabytes is no SZV-6 pack: refused by its size before a byte
// is read (the file is sparse, so the test costs nothing).
TEST_F(SzvImportTest, OversizedFileIsRefusedBeforeItIsRead) {
    // writeRaw creates an empty file and resize_file extends it, first to 2 GiB + 1 = 2147483649
    // bytes and then to 256 MiB + 1 = 268435457, so even one byte over the limit is refused.
    const std::string path = writeRaw("a.xml", "");
    std::filesystem::resize_file(path, (std::uintmax_t(2) << 30) + 1);
    EXPECT_EQ(runError(), "Файл длиной 2147483649 байт не читается: файлы больше 256 МиБ "
                          "(268435456 байт) программа не читает\r\nФайл: " +
                              path);
    std::filesystem::resize_file(path, (std::uintmax_t(256) << 20) + 1);
    EXPECT_EQ(runError().rfind("Файл длиной 268435457 байт не читается:", 0), 0u);
}

#if defined(__SANITIZE_ADDRESS__)
// GCC defines __SANITIZE_ADDRESS__ under AddressSanitizer, while Clang reports it through
// __has_feature.
#define QUARLEX_UNDER_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QUARLEX_UNDER_ASAN 1
#endif
#endif

// Under a memory limit the import says which file it could not hold. (The
// sanitizer build reserves its shadow memory up front and cannot run under
// an address-space limit.)
TEST_F(SzvImportTest, RunningOutOfMemoryNamesTheFile) {
#ifdef QUARLEX_UNDER_ASAN
    GTEST_SKIP() << "no address-space limit under AddressSanitizer";
#else
    const std::string path = writeRaw("big.xml", "");
    // A sparse 200 MiB file that the import would have to hold in memory.
    std::filesystem::resize_file(path, std::uintmax_t(200) << 20);
    // In a child process: the limit, the import, its error on standard error.
    auto importUnderLimit = [&] {
        // The first field of /proc/self/statm is the process's virtual size in pages; the limit
        // allows that plus 64 MiB, which is too little for the file's 200 MiB.
        long pages = 0;
        std::ifstream("/proc/self/statm") >> pages;
        const rlim_t limit = rlim_t(pages) * rlim_t(sysconf(_SC_PAGESIZE)) + (rlim_t(64) << 20);
        const rlimit rl = {limit, limit};
        // EXPECT_EXIT runs the lambda in a child process, so only the child gets the limit; the
        // error text goes to standard error, is matched against the anchored pattern, and exit(0)
        // gives the expected status.
        setrlimit(RLIMIT_AS, &rl);
        std::cerr << runError();
        std::exit(0);
    };
    EXPECT_EXIT(importUnderLimit(), ::testing::ExitedWithCode(0),
                "^Not enough memory to import the file\r\nФайл: .*/big\\.xml$");
#endif
}

TEST_F(SzvImportTest, AmountsAreReadWithAPointWhateverTheFormatSays) {
    // With the format's separator a comma, the points in the file are still read: 1000.55 accrued
    // less 0.5 paid leaves a debt of 1000.05.
    format.decimalSeparator = ',';
    SzvRec r;
    r.strNach = "1000.55";
    r.strUpl = "0.5";
    ImportXmlFile(tables, write("a.xml", {r}), options, prompts);
    ASSERT_TRUE(findImp("012-345-678 05", 20111));
    EXPECT_EQ(tables.ImpTable.asMoney("StrDolg"), money("1000.05"));
    EXPECT_EQ(format.decimalSeparator, ',');
}

// Names differ in case and alphabet; the directory x.xml, notes.txt and a.xml.bak are never
// returned, and the extension matches without regard to Latin case.
TEST_F(SzvImportTest, ListFilesTakesMatchingFilesInNameOrder) {
    for (const char* name :
         {"b.XML", "a.xml", "C.Xml", "Я.xml", "ab.xml", "notes.txt", "a.xml.bak"})
        writeRaw(name, "");
    std::filesystem::create_directory(dir + "/x.xml");
    writeRaw("x.xml/inner.xml", "");

    // Expected order is by bytes: upper-case C comes before a and b, and the Cyrillic Я, whose
    // UTF-8 bytes exceed ASCII, comes last. '?' matches Я as one character even though it takes
    // two bytes.
    const std::vector<std::string> oneChar = {dir + "/C.Xml", dir + "/a.xml", dir + "/b.XML",
                                              dir + "/Я.xml"};
    std::vector<std::string> all = oneChar;
    // ab.xml sorts between a.xml and b.XML, at index 2.
    all.insert(all.begin() + 2, dir + "/ab.xml");
    EXPECT_EQ(ListFiles(dir, "*.xml"), all);
    // A trailing slash on the folder and an upper-case pattern give the same list.
    EXPECT_EQ(ListFiles(dir + "/", "*.XML"), all);
    EXPECT_EQ(ListFiles(dir, "?.xml"), oneChar);

    std::string gone = dir + "/gone";
    // A missing folder must throw an Error whose text contains the folder's path.
    try {
        ListFiles(gone, "*.xml");
        ADD_FAILURE() << "no error for a missing folder";
    } catch (const Error& e) {
        EXPECT_NE(std::string(e.what()).find(gone), std::string::npos) << e.what();
    }
}

// B.XML is read before a.xml, so its 2000 is stored and a.xml's record with the same key is the
// one refused; the sub.xml folder is not entered, so its record never appears.
TEST_F(SzvImportTest, FolderImportReadsFilesInNameOrder) {
    SzvRec first;
    SzvRec second = first;
    second.strNach = "2000.00";
    write("B.XML", {second}); // byte order: "B.XML" before "a.xml"
    write("a.xml", {first});
    std::filesystem::create_directory(dir + "/sub.xml");
    SzvRec hidden;
    hidden.snils = "777-777-777 77";
    write("sub.xml/c.xml", {hidden});

    importFolder(tables, dir, options, prompts);

    ASSERT_EQ(tables.ImpTable.RecordCount(), 1);
    ASSERT_TRUE(findImp("012-345-678 05", 20111));
    EXPECT_EQ(tables.ImpTable.asMoney("StrNach"), money("2000"));
    ASSERT_EQ(prompts.messages.size(), 1u);
    EXPECT_EQ(prompts.messages[0].first, "Ошибка в данных");
}

TEST_F(SzvImportTest, FolderWithoutXmlFilesCompletes) {
    // With only a non-XML file in the folder, runError returns an empty text.
    writeRaw("readme.txt", "nothing here");
    EXPECT_EQ(runError(), "");
    EXPECT_EQ(tables.ImpTable.RecordCount(), 0);
    EXPECT_TRUE(prompts.messages.empty());
}

} // namespace
} // namespace quarlex::test
