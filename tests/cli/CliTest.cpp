/*
 * Runs quarlex-cli in process through run() on the sample folders and on scratch copies, checking
 * the exit status, standard output and standard error of report, sync, usage, help and message
 * formatting. Status 2 with the usage text means bad arguments. Status 1 means an error that ends
 * the run with one "error: " line. Status 0 is success, even when rows are refused with message
 * lines. Tests that write files get their own ScratchDir, and the sync tests work on a copied DATA
 * folder because overwrite mode changes it.
 */
#include "cli/CliApp.h"
#include "tests/cli/CliRun.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

#include <unistd.h>

namespace quarlex::cli {
namespace {

namespace fs = std::filesystem;

const std::string kSamples = std::string(QUARLEX_SAMPLES) + "/szv6";

using test::lines;
using test::Result;
using test::run;

// A scratch folder, removed with the test.
class ScratchDir {
public:
    // The name joins the process id and the running test's name, and any folder already there is
    // removed, so each test starts empty.
    ScratchDir() {
        m_path = fs::temp_directory_path() /
                 ("quarlex-cli-" + std::to_string(getpid()) + "-" +
                  ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(m_path);
        fs::create_directories(m_path);
    }
    // Removal in the destructor also runs when an ASSERT leaves the test early.
    ~ScratchDir() { fs::remove_all(m_path); }
    std::string str() const { return m_path.string(); }
    const fs::path& path() const { return m_path; }

private:
    fs::path m_path;
};

TEST(CliUsage, UsageErrorsExitWithTwoAndPrintTheUsage) {
    ScratchDir dir;
    // The cases are: no arguments, an unknown command, no source, an unknown option, a second
    // source, --format without a value or with an unknown one, a .csv source, --categories with a
    // .TXT file, --latest with a .xls file, sync without --data or with --latest, the separator
    // ";", and sync with --html. None of the named files exist, yet the status is 2 and not 1.
    const std::vector<std::vector<std::string>> cases = {
        {},
        {"frobnicate", dir.str()},
        {"report"},
        {"report", dir.str(), "--bogus"},
        {"report", dir.str(), dir.str()},
        {"report", dir.str(), "--format"},
        {"report", dir.str(), "--format", "xml"},
        {"report", dir.str() + "/recon.csv"},
        {"report", dir.str() + "/svod.TXT", "--categories"},
        {"report", dir.str() + "/svod.xls", "--latest"},
        {"sync", dir.str()},
        {"sync", dir.str(), "--data", dir.str(), "--latest"},
        {"sync", dir.str(), "--data", dir.str(), "--separator", ";"},
        {"sync", dir.str(), "--data", dir.str(), "--html"},
    };
    for (const auto& args : cases) {
        std::string joined;
        for (const auto& a : args)
            joined += a + " ";
        SCOPED_TRACE(joined);
        const Result r = run(args);
        EXPECT_EQ(r.status, 2);
        EXPECT_NE(r.err.find("Usage:"), std::string::npos) << r.err;
        EXPECT_EQ(r.out, "");
    }
}

TEST(CliUsage, HelpAndVersion) {
    Result r = run({"--help"});
    EXPECT_EQ(r.status, 0);
    // --help names the report form, and --version prints one line that starts with the program
    // name.
    EXPECT_NE(r.out.find("quarlex-cli report SOURCE"), std::string::npos);
    r = run({"--version"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out.rfind("quarlex-cli ", 0), 0u) << r.out;
    EXPECT_EQ(lines(r.out).size(), 1u);
}

// For a missing .txt or .XLS source the run ends with status 1 and one error line naming the path,
// and --html writes no page.
TEST(CliRun, MissingReconciliationFileIsAnErrorNamingIt) {
    ScratchDir dir;
    for (const std::string name : {"svod.txt", "svod.XLS"}) {
        SCOPED_TRACE(name);
        const Result r = run({"report", dir.str() + "/" + name, "--html"});
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, "");
        ASSERT_EQ(lines(r.err).size(), 1u) << r.err;
        EXPECT_EQ(r.err.rfind("error: ", 0), 0u) << r.err;
        EXPECT_NE(r.err.find(dir.str() + "/" + name), std::string::npos) << r.err;
        EXPECT_FALSE(fs::exists(dir.path() / "pf_report.html"));
    }
}

// The fund's text file gives both tables; the page goes beside the file.
TEST(CliRun, ReconciliationTextFile) {
    ScratchDir dir;
    const fs::path file = dir.path() / "sverka.txt";
    // The sample is copied so that the page written beside it lands in the scratch folder and not
    // among the samples.
    fs::copy_file(std::string(QUARLEX_SAMPLES) + "/recon/sverka.txt", file);
    Result r = run({"report", file.string(), "--format", "csv", "--html"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    const auto res = lines(r.out);
    // The header plus 52 rows.
    ASSERT_EQ(res.size(), 53u);
    EXPECT_EQ(res[0], "SNILS,FIO,Cat,God,Period,StrItog,NakItog");
    EXPECT_EQ(res[1], "112-233-445 95,Иванов Сергей Петрович,ОСН,2010,3,0.0000,0.0000");
    EXPECT_TRUE(fs::is_regular_file(dir.path() / "pf_report.html"));

    // --imports lists the imported records instead, with the name split into its parts.
    r = run({"report", file.string(), "--imports", "--format", "csv"});
    EXPECT_EQ(r.status, 0) << r.err;
    const auto imp = lines(r.out);
    ASSERT_EQ(imp.size(), 53u);
    EXPECT_EQ(imp[1], "112-233-445 95,Сергей,Петрович,Иванов,2010,3,20103,ОСН,9000.0000,"
                      "9000.0000,0.0000,3000.0000,3000.0000,0.0000");
}

// Each \r\n, \n and \r becomes " | ", so an empty line between two breaks leaves two spaces
// between bars. The escape byte is written as the text \x1B.
TEST(CliMessages, LineBreaksBecomeBars) {
    EXPECT_EQ(oneLine("a\r\nb\nc\rd"), "a | b | c | d");
    EXPECT_EQ(oneLine("a\r\n\r\nb"), "a |  | b");
    EXPECT_EQ(oneLine("plain"), "plain");
    EXPECT_EQ(oneLine("file \x1b[2J.xml\r\nnext"), "file \\x1B[2J.xml | next");

    // Each message is written as the title, a colon and the text made into one line, ending in \n.
    // An empty title still leaves the colon.
    std::ostringstream err;
    StreamPrompts prompts(err);
    prompts.message("Внесение корректировок", "Стр.Номер: 1\r\nГод: 2010");
    prompts.message("", "без заголовка");
    EXPECT_EQ(err.str(), "Внесение корректировок: Стр.Номер: 1 | Год: 2010\n: без заголовка\n");
}

// --latest gives only each person's last period, here 2013-4 for all six people.
TEST(CliRun, SampleFolderLatestReport) {
    const Result r = run({"report", kSamples, "--latest", "--format", "csv"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out, "SNILS,FIO,Cat,God,Period,StrItog,NakItog\n"
                     "112-233-445 95,Иванов Сергей Петрович,ОСН,2013,4,4500.0000,1500.0000\n"
                     "123-456-789 64,Белова Анна Викторовна,ОСН,2013,4,3200.0000,1200.0000\n"
                     "134-578-901 85,Смирнов Алексей Николаевич,ОСН,2013,4,0.0000,0.0000\n"
                     "145-690-123 66,Кузнецова Ольга Игоревна,ОСН,2013,4,-600.0000,0.0000\n"
                     "156-702-345 62,Соколов Дмитрий Андреевич,ОСН,2013,4,0.0000,0.0000\n"
                     "167-813-567 03,Попова Елена Сергеевна,ОСН,2013,4,0.0000,0.0000\n");
}

// Per period and by category: the corrections of 2010-4 (Иванов), 2011-3
// (Смирнов, ПНЭД) and 2013-2 (Белова, on SZV-6-4) are applied, Соколов's
// 2013-2 is cancelled, and Смирнов has rows in both categories.
TEST(CliRun, SampleFolderPerPeriodByCategory) {
    // Rows are looked up by value, so this test checks which rows are present, not their order.
    const Result r = run({"report", kSamples, "--categories", "--format", "csv"});
    ASSERT_EQ(r.status, 0) << r.err;
    const auto rows = lines(r.out);
    auto has = [&rows](const std::string& row) {
        return std::find(rows.begin(), rows.end(), row) != rows.end();
    };
    for (const char* row : {
             "112-233-445 95,Иванов Сергей Петрович,НР,2010,4,0.0000,0.0000",
             "123-456-789 64,Петрова Анна Викторовна,НР,2011,2,3200.0000,1200.0000",
             "134-578-901 85,Смирнов Алексей Николаевич,НР,2011,4,0.0000,0.0000",
             "134-578-901 85,Смирнов Алексей Николаевич,ПНЭД,2011,3,0.0000,0.0000",
             "145-690-123 66,Кузнецова Ольга Игоревна,ПНЭД,2011,2,-1200.0000,-600.0000",
             "156-702-345 62,Соколов Дмитрий Андреевич,НР,2010,3,8000.0000,3000.0000",
             "123-456-789 64,Белова Анна Викторовна,НР,2013,2,3200.0000,1200.0000",
             "156-702-345 62,Соколов Дмитрий Андреевич,НР,2013,2,0.0000,0.0000",
             "145-690-123 66,Кузнецова Ольга Игоревна,ПНЭД,2013,4,-600.0000,0.0000",
         })
        EXPECT_TRUE(has(row)) << row << "\n" << r.out;
    // Иванов 10, Петрова 8, Смирнов 10 + 7, Кузнецова 10, Соколов 10, Попова 10, and the header.
    EXPECT_EQ(rows.size(), 66u) << r.out;
}

TEST(CliRun, SampleImportsAsTableWithCategoryColumn) {
    // Without --format the output is a table. With ',' as the separator, 9000 prints as 9000,00.
    // The 54 lines are the header, the rule beneath it and 52 records.
    const Result r = run({"report", kSamples, "--imports", "--categories"}, ',');
    ASSERT_EQ(r.status, 0) << r.err;
    const auto rows = lines(r.out);
    ASSERT_GE(rows.size(), 3u);
    EXPECT_NE(rows[0].find("Категория"), std::string::npos) << rows[0];
    EXPECT_NE(rows[0].find("Стр.долг"), std::string::npos) << rows[0];
    // Header, rule and the 52 initial records that stay.
    EXPECT_EQ(rows.size(), 54u) << r.out;
    EXPECT_NE(r.out.find("9000,00"), std::string::npos);
}

// --html writes the page into the source folder; a refused row is a message
// line on stderr and the run still succeeds.
TEST(CliRun, HtmlBesideTheFilesAndRowMessages) {
    ScratchDir dir;
    const std::string first =
        "PFR-700-Y-2010-ORG-087-101-000001-DCK-00001-DPT-000000-DCK-00000.XML";
    fs::copy_file(fs::path(kSamples) / first, dir.path() / first);
    fs::copy_file(fs::path(kSamples) / first, dir.path() / "copy.xml");
    // The same sample file is copied under two names, so its records come twice and give five
    // message lines. The run still ends with status 0 and writes the page.
    const Result r = run({"report", dir.str(), "--html"}, ',');
    EXPECT_EQ(r.status, 0) << r.err;
    const auto messages = lines(r.err);
    ASSERT_EQ(messages.size(), 5u) << r.err; // the five records of 2010-3, read twice
    // Each message starts with its title, followed by the record's fields joined by bars.
    EXPECT_EQ(messages[0].rfind("Ошибка в данных: Стр.Номер: ", 0), 0u) << messages[0];
    EXPECT_NE(messages[0].find(" | Фамилия: "), std::string::npos) << messages[0];
    EXPECT_TRUE(fs::exists(dir.path() / "pf_report.html"));
    EXPECT_NE(r.out.find("8000,00"), std::string::npos) << r.out;
}

// A SNILS whose check number does not match is a message line on stderr,
// once per person however many rows the person has; the rows are imported.
TEST(CliRun, WrongSnilsCheckNumberIsOneLinePerPerson) {
    ScratchDir dir;
    // Every .XML sample is copied with 112-233-445 95 replaced by 112-233-445 59, whose check
    // digits are swapped. Files with other extensions are not copied.
    for (const auto& entry : fs::directory_iterator(kSamples)) {
        if (entry.path().extension() != ".XML")
            continue;
        std::ifstream in(entry.path(), std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // The search resumes at the replaced spot, which no longer matches. The replacement has
        // the same 14 characters, so the offsets after it stay valid.
        for (std::size_t at = bytes.find("112-233-445 95"); at != std::string::npos;
             at = bytes.find("112-233-445 95", at))
            bytes.replace(at, 14, "112-233-445 59");
        std::ofstream(dir.path() / entry.path().filename(), std::ios::binary) << bytes;
    }
    const Result r = run({"report", dir.str(), "--imports"});
    EXPECT_EQ(r.status, 0) << r.err;
    const auto messages = lines(r.err);
    // There is one message line for the person, though the SNILS appears in many rows, and the
    // rows still reach the output.
    ASSERT_EQ(messages.size(), 1u) << r.err;
    EXPECT_EQ(messages[0].rfind("Неверное контрольное число СНИЛС: 112-233-445 59 ", 0), 0u)
        << messages[0];
    EXPECT_NE(r.out.find("112-233-445 59"), std::string::npos);
}

TEST(CliRun, ImportErrorIsOneErrorLineAndNoRows) {
    ScratchDir dir;
    // An unclosed element makes the import fail: status 1, no rows, and one error line naming the
    // file.
    std::ofstream(dir.path() / "broken.xml") << "<ФайлПФР><unclosed>";
    const Result r = run({"report", dir.str()});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    ASSERT_EQ(lines(r.err).size(), 1u) << r.err;
    EXPECT_EQ(r.err.rfind("error: ", 0), 0u) << r.err;
    EXPECT_NE(r.err.find("broken.xml"), std::string::npos) << r.err;
}

} // namespace
} // namespace quarlex::cli

namespace quarlex::cli {
namespace {

// The sample DATA folder, copied: a run in overwrite mode changes it.
fs::path copyGorvelData(const ScratchDir& dir) {
    // A recursive copy, so that runs write into the scratch folder.
    const fs::path data = dir.path() / "DATA";
    fs::copy(std::string(QUARLEX_SAMPLES) + "/gorvel/DATA", data, fs::copy_options::recursive);
    return data;
}

std::size_t countLinesWith(const std::string& text, const std::string& part) {
    std::size_t n = 0;
    // A bool adds as 0 or 1, so n counts the lines that contain part.
    for (const std::string& line : lines(text))
        n += line.find(part) != std::string::npos;
    return n;
}

TEST(CliSync, ReportsTheDifferencesOfTheSampleAndWritesThemInOverwriteMode) {
    ScratchDir dir;
    const fs::path data = copyGorvelData(dir);
    const fs::path sums = data / "ZP" / "ZP_OPER" / "zp_sumPF.dbf";
    // The table's bytes before any run, kept to check that a run without --overwrite leaves it
    // unchanged.
    const std::string before = [&] {
        std::ifstream in(sums, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }();

    // The first run is without --overwrite. The log opens with step 1 and reaches step 2 on its
    // sixth line. It reports three differences, three missing records and one person without a tab
    // number, and it changes nothing.
    Result r = run({"sync", kSamples, "--data", data.string()});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    const std::vector<std::string> log = lines(r.out);
    ASSERT_GE(log.size(), 8u);
    EXPECT_EQ(log[0], "1. Проверка наличия БД в папке:");
    EXPECT_EQ(log[5], "2. Синхронизация данных");
    EXPECT_EQ(countLinesWith(r.out, "! расхождение"), 3u);
    EXPECT_EQ(countLinesWith(r.out, "! запись не обнаружена"), 3u);
    EXPECT_EQ(countLinesWith(r.out, "! таб.номер не найден"), 1u);
    std::ifstream unchanged(sums, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(unchanged), {}), before);

    const fs::path logFile = dir.path() / "sync log.txt";
    // The second run uses --overwrite, ',' as the separator, and a log file whose name has a
    // space. Amounts appear with commas.
    r = run({"sync", kSamples, "--data", data.string(), "--overwrite", "--separator", ",", "--log",
             logFile.string()});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("4500,00 по отчету, 0,00 по данным Gorvel"), std::string::npos);
    std::ifstream saved(logFile, std::ios::binary);
    const std::string content(std::istreambuf_iterator<char>(saved), {});
    // The log file holds the UTF-8 byte order mark, then each line of standard output ended with
    // \r\n.
    std::string expected = "\xEF\xBB\xBF";
    for (const std::string& line : lines(r.out))
        expected += line + "\r\n";
    EXPECT_EQ(content, expected);

    // After the overwrite, a third run finds only the person without a tab number.
    r = run({"sync", kSamples, "--data", data.string(), "--separator", ","});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(countLinesWith(r.out, "!"), 1u) << r.out; // only the person without a tab number
}

// An empty data folder stops the run after the first check, with status 0 and the missing ZP_TAB
// folder logged. --categories stops it at once with its own message.
TEST(CliSync, StopsAfterTheLoggedChecksWithStatusZero) {
    ScratchDir dir;
    Result r = run({"sync", kSamples, "--data", dir.str()});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "1. Проверка наличия БД в папке:\n  1.1 папка ZP_TAB: не обнаружена!\n");
    r = run({"sync", kSamples, "--data", dir.str(), "--categories"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "  Автоматическая синхронизация для нескольких налоговых режимов в настоящее "
                     "время не поддерживается!\n");
}

TEST(CliSync, ADamagedTableEndsTheRunWithAnErrorAndTheLogIsStillSaved) {
    ScratchDir dir;
    const fs::path data = copyGorvelData(dir);
    // zp_sumPF.dbf is overwritten with text that is not a table.
    std::ofstream(data / "ZP" / "ZP_OPER" / "zp_sumPF.dbf", std::ios::trunc) << "not a table";
    const fs::path logFile = dir.path() / "log.txt";
    const Result r = run({"sync", kSamples, "--data", data.string(), "--log", logFile.string()});
    // The run ends with status 1 and an error naming the table. Standard output keeps the log
    // lines written up to that point, and the log file is still saved.
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err.rfind("error: Не удалось открыть таблицу ", 0), 0u) << r.err;
    EXPECT_EQ(lines(r.out).back(), " cp installed");
    EXPECT_TRUE(fs::exists(logFile));
}

} // namespace
} // namespace quarlex::cli
