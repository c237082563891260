// quarlex-cli compare on the samples: the CSV, the exit status of each
// outcome, the usage errors of its options, and report --xlsx.
#include "cli/CliApp.h"
#include "tests/cli/CliRun.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

#include <unistd.h>

namespace quarlex::cli {
namespace {

namespace fs = std::filesystem;

// The samples: the SZV-6 folder, the fund's reconciliation text file, and the insurer data
// workbook compared against it.
const std::string kSzv = std::string(QUARLEX_SAMPLES) + "/szv6";
const std::string kText = std::string(QUARLEX_SAMPLES) + "/recon/sverka.txt";
const std::string kInsurer = std::string(QUARLEX_SAMPLES) + "/recon/sverka_insurer.xls";
// Each amount column comes in a pair, the employer's value and the fund's value with the Pfr
// suffix, and the names come in a pair the same way.
const std::string kHeader = "SNILS,FIO,FIOPfr,God,Kvartal,Status,StrNach,StrNachPfr,StrUpl,"
                            "StrUplPfr,NakNach,NakNachPfr,NakUpl,NakUplPfr,StrItog,StrItogPfr,"
                            "NakItog,NakItogPfr";

using test::lines;
using test::Result;
using test::run;

// A fresh folder for each process and test name, emptied first. The tests remove it themselves at
// the end.
fs::path scratch() {
    const fs::path p = fs::temp_directory_path() /
                       ("quarlex-cli-compare-" + std::to_string(getpid()) + "-" +
                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(p);
    fs::create_directories(p);
    return p;
}

// Each case must end with status 2, the usage text on standard error and nothing on standard
// output. sverka.txt is never created, so the status shows each case is refused before any
// comparison is made.
TEST(CliCompare, UsageErrors) {
    const fs::path dir = scratch();
    const std::string txt = (dir / "sverka.txt").string();
    const std::vector<std::vector<std::string>> cases = {
        {"compare"},
        {"compare", dir.string()},
        {"compare", dir.string(), txt, txt},
        {"compare", txt, txt},                   // FOLDER is no folder
        {"compare", dir.string(), dir.string()}, // FILE is a folder
        {"compare", dir.string(), (dir / "s.csv").string()},
        {"compare", dir.string(), txt, "--html"}, // --html takes a file here
        {"compare", dir.string(), txt, "--xlsx", ""},
        {"compare", dir.string(), txt, "--latest"},
        {"compare", dir.string(), txt, "--imports"},
        {"compare", dir.string(), txt, "--format", "xml"},
        {"report", dir.string(), "--all"},
        {"report", dir.string(), "--xlsx"},
        {"sync", dir.string(), "--data", dir.string(), "--xlsx", txt},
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
    // --help lists the compare form with its FOLDER and FILE arguments.
    EXPECT_NE(run({"--help"}).out.find("quarlex-cli compare FOLDER FILE"), std::string::npos);
    fs::remove_all(dir);
}

// The fund's text file of the samples has one person under her new name for
// two quarters, which the employer reported under the old one.
TEST(CliCompare, DifferencesGiveStatusThreeAfterTheRows) {
    // Differences give status 3, with the rows on standard output and nothing on standard error.
    // By default only the two differing quarters are listed, each showing the name under both
    // spellings.
    Result r = run({"compare", kSzv, kText, "--format", "csv"});
    EXPECT_EQ(r.status, 3) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(lines(r.out),
              (std::vector<std::string>{
                  kHeader,
                  "123-456-789 64,Петрова Анна Викторовна,Белова Анна Викторовна,2011,1,"
                  "расхождение,6400.0000,6400.0000,6400.0000,6400.0000,2400.0000,2400.0000,"
                  "2400.0000,2400.0000,0.0000,0.0000,0.0000,0.0000",
                  "123-456-789 64,Петрова Анна Викторовна,Белова Анна Викторовна,2011,2,"
                  "расхождение,6400.0000,6400.0000,3200.0000,3200.0000,2400.0000,2400.0000,"
                  "1200.0000,1200.0000,3200.0000,3200.0000,1200.0000,1200.0000"}));

    // --all lists every person and quarter: the 53 lines are the header and 52 rows.
    r = run({"compare", kSzv, kText, "--all", "--format", "csv"});
    EXPECT_EQ(r.status, 3);
    const auto all = lines(r.out);
    ASSERT_EQ(all.size(), 53u);
    EXPECT_EQ(all[1], "112-233-445 95,Иванов Сергей Петрович,Иванов Сергей Петрович,2010,3,"
                      "совпадает,9000.0000,9000.0000,9000.0000,9000.0000,3000.0000,3000.0000,"
                      "3000.0000,3000.0000,0.0000,0.0000,0.0000,0.0000");

    // The table format ends with the summary.
    r = run({"compare", kSzv, kText});
    // Counted from the end of the table, the person count is 13 lines back, and the 2 differing
    // and 50 agreeing rows add up to the 52.
    EXPECT_EQ(r.status, 3);
    const auto table = lines(r.out);
    ASSERT_GE(table.size(), 13u);
    EXPECT_EQ(table[table.size() - 13], "Лиц: 6");
    EXPECT_EQ(table[table.size() - 8], "расхождение: 2");
    EXPECT_EQ(table[table.size() - 7], "совпадает: 50");
}

// The insurer data workbook carries no names: the name change is not seen,
// and everything agrees.
TEST(CliCompare, AgreementGivesStatusZero) {
    // With no differences the CSV is the header alone and the status is 0.
    Result r = run({"compare", kSzv, kInsurer, "--format", "csv"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(lines(r.out), std::vector<std::string>{kHeader});
    r = run({"compare", kSzv, kInsurer, "--format", "csv", "--all"});
    const auto all = lines(r.out);
    ASSERT_EQ(all.size(), 53u);
    // The FIOPfr field is empty.
    EXPECT_EQ(all[1].find("112-233-445 95,Иванов Сергей Петрович,,2010,3,совпадает,"), 0u)
        << all[1];
}

TEST(CliCompare, UnsupportedWorkbookGivesStatusOneAfterItsMessage) {
    const Result r =
        run({"compare", kSzv, std::string(QUARLEX_WORKBOOKS) + "/sums_other_title.xls"});
    // An unsupported workbook gives status 1, no rows and one error line.
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(lines(r.err).size(), 1u) << r.err;
}

TEST(CliCompare, AnErrorOfTheFundsFileEndsTheRunWithStatusOne) {
    const fs::path dir = scratch();
    // missing.txt is never created. The error line starts with "error: " and names the file.
    const Result r = run({"compare", kSzv, (dir / "missing.txt").string()});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err.rfind("error: ", 0), 0u) << r.err;
    EXPECT_NE(r.err.find("missing.txt"), std::string::npos) << r.err;
    fs::remove_all(dir);
}

TEST(CliCompare, PageAndWorkbooksAreWritten) {
    const fs::path dir = scratch();
    const std::string html = (dir / "sverka.html").string();
    const std::string xlsx = (dir / "sverka.xlsx").string();
    // compare writes both the page and the workbook and still reports its differences with status
    // 3.
    Result r = run({"compare", kSzv, kText, "--html", html, "--xlsx", xlsx});
    EXPECT_EQ(r.status, 3) << r.err;
    EXPECT_TRUE(fs::is_regular_file(html));
    EXPECT_TRUE(fs::is_regular_file(xlsx));
    const std::string report = (dir / "report.xlsx").string();
    // report --xlsx writes its workbook while the CSV goes to standard output.
    r = run({"report", kSzv, "--xlsx", report, "--format", "csv"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(fs::is_regular_file(report));
    // A workbook that cannot be written ends the run, naming it.
    r = run({"report", kSzv, "--xlsx", (dir / "none" / "r.xlsx").string()});
    // The folder none is never made, so the workbook cannot be written and the run ends with
    // status 1, naming its path.
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("none/r.xlsx"), std::string::npos) << r.err;
    fs::remove_all(dir);
}

} // namespace
} // namespace quarlex::cli
