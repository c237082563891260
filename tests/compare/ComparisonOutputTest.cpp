// The comparison's page and the workbooks as files: escaping, the summary
// first, the grouping by person, the marks, and writing whole.
#include "report/ComparisonPage.h"
#include "report/ComparisonWorkbook.h"
#include "report/HtmlExport.h"
#include "report/ReportWorkbook.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include <unistd.h>

#include "base/AtomicFile.h"
#include "base/Error.h"
#include "base/FileBytes.h"

namespace quarlex {
namespace {

namespace fs = std::filesystem;

// Builds a 2011 row whose StrNach is 10 on both sides and whose status is left at its default.
ComparisonRow rowOf(std::string snils, std::int64_t kvartal, std::string fio, std::string fioPfr) {
    ComparisonRow r;
    r.snils = std::move(snils);
    r.god = 2011;
    r.kvartal = kvartal;
    r.fio = std::move(fio);
    r.fioPfr = std::move(fioPfr);
    r.szv[kStrNach] = Money::fromWhole(10);
    r.pfr[kStrNach] = Money::fromWhole(10);
    return r;
}

// The search restarts one byte past each hit, so overlapping occurrences are counted too.
std::size_t count(const std::string& text, const std::string& what) {
    std::size_t n = 0;
    for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

TEST(ComparisonPage, SummaryFirstTextEscapedRowsGroupedByPersonDifferencesMarked) {
    ComparisonRow a1 = rowOf("A", 1, "<b>Smith & \"Sons\"</b>", "Smith");
    a1.status = ComparisonStatus::Differs;
    a1.nameDiffers = true;
    ComparisonRow a2 = rowOf("A", 2, "<b>Smith & \"Sons\"</b>", "");
    a2.status = ComparisonStatus::MissingInPfr;
    a2.pfr[kStrNach].reset();
    ComparisonRow b1 = rowOf("B", 1, "Б", "Б");
    ComparisonSummary summary;
    summary.difference[kStrUpl] = Money::parse("-2.5").value();
    NumberFormat format;
    format.decimalSeparator = ',';

    const std::vector<std::string> lines = buildComparisonPage({&a1, &a2, &b1}, summary, format);
    std::string page;
    for (const std::string& l : lines)
        page += l + "\n";
    // Raw markup from the data must not reach the page.
    EXPECT_EQ(page.find("<b>Smith"), std::string::npos);
    EXPECT_NE(page.find("&lt;b&gt;Smith &amp; &quot;Sons&quot;&lt;/b&gt;"), std::string::npos);
    // The summary's difference must appear before the first silver row of the table.
    EXPECT_LT(page.find("-2,50"), page.find("<tr bgcolor=\"silver\">")); // the summary on top
    // One person row per SNILS, then its periods: 2 + 3 lines.
    EXPECT_EQ(count(page, "<tr><td><b>"), 2u);
    EXPECT_EQ(count(page, "<tr><td></td>"), 3u);
    // The two names of a1 and the status cells of a1 and a2.
    EXPECT_EQ(count(page, "bgcolor=\"#ffc7ce\""), 4u);
    // The amount of 10 is rendered with two decimals and a comma.
    EXPECT_NE(page.find(">10,00<"), std::string::npos);
}

// Each test gets a fresh folder under the system temp path, which is removed again afterwards.
// ResTable is reset so the report workbook writer has an empty table.
class WrittenWhole : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id in the name keeps concurrent test processes out of each other's folders.
        dir = fs::temp_directory_path() / ("quarlex-cmpout-" + std::to_string(getpid()));
        fs::remove_all(dir);
        fs::create_directories(dir);
        resetTable(tables.ResTable);
    }
    void TearDown() override { fs::remove_all(dir); }
    // The names are sorted, so the expected lists do not depend on directory order.
    std::vector<std::string> entries() const {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(dir))
            names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
    fs::path dir;
    WorkingTables tables;
};

// Each writer is run against "out", a symlink to "target". Writing must replace the link with a
// real file and leave the target's text and the folder's contents as they were. The page must open
// with a UTF-8 byte order mark, and each workbook with the "PK" of a zip archive.
TEST_F(WrittenWhole, EveryWriterReplacesALinkAndLeavesNothingOnError) {
    const ComparisonRow row = rowOf("A", 1, "A", "A");
    const ComparisonSummary summary;
    using Writer = std::function<void(const std::string&)>;
    const std::vector<std::pair<const char*, Writer>> writers = {
        {"page",
         [&](const std::string& p) {
             writeHtmlFile(p, buildComparisonPage({&row}, summary, NumberFormat{}));
         }},
        {"comparison workbook",
         [&](const std::string& p) { writeComparisonWorkbook(p, {&row}, summary); }},
        {"report workbook",
         [&](const std::string& p) { writeReportWorkbook(p, tables.ResTable, false); }},
    };
    for (const auto& [what, write] : writers) {
        SCOPED_TRACE(what);
        // Each writer starts from an empty folder, so the entry lists below hold only what this
        // writer left.
        fs::remove_all(dir);
        fs::create_directories(dir);
        const std::string target = (dir / "target").string();
        std::ofstream(target) << "untouched";
        const std::string out = (dir / "out").string();
        fs::create_symlink(target, out);
        write(out);
        EXPECT_FALSE(fs::is_symlink(out));
        EXPECT_EQ(readWholeFile(target), "untouched");
        EXPECT_EQ(entries(), (std::vector<std::string>{"out", "target"}));
        const std::string bytes = readWholeFile(out);
        if (std::string(what) == "page")
            EXPECT_EQ(bytes.substr(0, 3), "\xEF\xBB\xBF");
        else
            EXPECT_EQ(bytes.substr(0, 2), "PK");

        // A folder at the name is refused, naming it; no temporary file stays.
        const std::string folder = (dir / "folder.out").string();
        // An existing folder at the target name must make the writer throw an Error whose text
        // contains the path.
        fs::create_directory(folder);
        try {
            write(folder);
            ADD_FAILURE() << "a folder was written over";
        } catch (const Error& e) {
            EXPECT_NE(std::string(e.what()).find(folder), std::string::npos) << e.what();
        }
        // The entries are unchanged after the refusal, so no temporary file was left behind.
        EXPECT_EQ(entries(), (std::vector<std::string>{"folder.out", "out", "target"}));
    }
}

TEST_F(WrittenWhole, AWriterThatFailsLeavesNoTemporaryFile) {
    const std::string path = (dir / "book.xlsx").string();
    // The callback writes part of a temporary file and then throws. The Error must pass through,
    // and the folder must end up empty.
    EXPECT_THROW(writeFileAtomicallyBy(path,
                                       [](const std::string& temp) {
                                           std::ofstream(temp) << "half";
                                           throw Error("refused");
                                       }),
                 Error);
    EXPECT_TRUE(entries().empty());
    try {
        // A path whose parent folder does not exist must fail with an Error naming the path's last
        // two components.
        writeReportWorkbook((dir / "no-such-folder" / "r.xlsx").string(), tables.ResTable, false);
        FAIL() << "written into a missing folder";
    } catch (const Error& e) {
        EXPECT_NE(std::string(e.what()).find("no-such-folder/r.xlsx"), std::string::npos);
    }
}

} // namespace
} // namespace quarlex
