// The reconciliation text import as the user runs it: each run a fresh
// process (this program starting itself), the median of several runs, set
// against its floor measured in the same run: reading the file's bytes,
// decoding them and searching every line with the three patterns.
//
// usage: recon_txt_bench gen FILE [PERSONS] [PERIODS]   writes a file
//        recon_txt_bench FILE [RUNS]                     measures

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "FreshProcess.h"
#include "Measure.h"
#include "base/CodePage.h"
#include "base/FileBytes.h"
#include "commands/ImportRun.h"
#include "import/Pcre2Pattern.h"
#include "import/ReconText.h"

namespace {

using bench::Clock;
using bench::CountingPrompts;
using bench::secondsSince;

// The fund's layout: a separator, the person, a period line and a total
// line per period; amounts with ',' and blanks before them. Windows-1251.
int generate(const std::string& path, int persons, int periods) {
    // The whole file is built in memory as UTF-8 text with CRLF line ends, and is converted to the
    // fund's code page only when it is written out.
    std::string text = "Сверка расчетов по страховым взносам\r\n";
    const std::string separator(80, '-');
    char line[200];
    for (int p = 0; p < persons; ++p) {
        text += separator + "\r\n";
        // The fields come from the person's index. For p = 1234 the line reads "100-001-234 34",
        // then Фамилия1234 Имя34 Отчество44, since 1234 % 50 = 34 and 1234 % 70 = 44.
        std::snprintf(line, sizeof line,
                      "Рег.№ 087-101-000001 СНИЛС: %03d-%03d-%03d %02d ФИО: Фамилия%d Имя%d "
                      "Отчество%d\r\n",
                      100 + p / 1000000 % 900, p / 1000 % 1000, p % 1000, p % 100, p, p % 50,
                      p % 70);
        text += line;
        // Running sums for one person, set to zero for each person, so each "Итого:" line shows
        // the sum of that person's periods so far.
        long long totals[4] = {0, 0, 0, 0};
        for (int k = 0; k < periods; ++k) {
            const int year = 2010 + k / 4, quarter = k % 4 + 1;
            // Amounts are in hundredths. In one period out of ten, when (k + p) % 10 == 0, the
            // third column drops to 400000. For p = 0, k = 0 that gives 800000, 300000, 400000,
            // 300000.
            const long long amounts[4] = {800000 + p % 997 * 100, 300000 + p % 89 * 100,
                                          (k + p) % 10 == 0 ? 400000 : 800000 + p % 997 * 100,
                                          300000 + p % 89 * 100};
            std::string row;
            for (int c = 0; c < 4; ++c) {
                totals[c] += amounts[c];
                // Whole units are right-aligned in 12 places, followed by a comma and two digits.
                // So 800000 becomes eight blanks, then "8000,00". Every column after the first is
                // preceded by ';'.
                std::snprintf(line, sizeof line, "%s%12lld,%02lld", c ? ";" : "", amounts[c] / 100,
                              amounts[c] % 100);
                row += line;
            }
            // For k = 5 this gives "2011 г. 2 кв."; the amounts follow with no blank, and the
            // pattern's [\s\d,]* absorbs the leading blanks.
            std::snprintf(line, sizeof line, "%d г. %d кв.", year, quarter);
            text += line + row + "\r\n";
            // The buffer is reused for the totals row.
            row.clear();
            for (int c = 0; c < 4; ++c) {
                std::snprintf(line, sizeof line, "%s%12lld,%02lld", c ? ";" : "", totals[c] / 100,
                              totals[c] % 100);
                row += line;
            }
            text += "Итого:     " + row + "\r\n";
        }
    }
    text += separator + "\r\n";
    // The generator's text is UTF-8; the fund writes Windows-1251.
    std::FILE* iconv = ::popen(("iconv -f UTF-8 -t CP1251 > '" + path + "'").c_str(), "w");
    // Failure is reported if the pipe cannot be opened, the write is short, or iconv or the shell
    // exits nonzero.
    if (!iconv || std::fwrite(text.data(), 1, text.size(), iconv) != text.size() ||
        ::pclose(iconv) != 0) {
        std::cerr << "cannot write " << path << "\n";
        return 1;
    }
    return 0;
}

// One measured step in this process; prints "seconds rows".
int child(const std::string& step, const std::string& path) {
    // The clock starts before the file is read, so the floor's time includes reading the file.
    const auto start = Clock::now();
    long rows = 0;
    if (step == "floor") {
        const std::string text = quarlex::decodeCp1251(quarlex::readWholeFile(path));
        quarlex::Pcre2Pattern patterns[] = {
            quarlex::Pcre2Pattern(
                R"(Рег.№\s(\d{3}-\d{3}-\d{6})\sСНИЛС:\s(\d{3}-\d{3}-\d{3}\s\d{2})\sФИО:\s(\S*)\s(\S*)\s(\S*))"),
            quarlex::Pcre2Pattern(
                R"((\d{4})\sг.\s(\d{1})\sкв.([\s\d,]*);([\s\d,]*);([\s\d,]*);([\s\d,]*))"),
            quarlex::Pcre2Pattern(R"(Итого:([\s\d,]*);([\s\d,]*);([\s\d,]*);([\s\d,]*))")};
        // The figure is the sum of every pattern's search result over every line, which makes it a
        // count of matches rather than of rows.
        quarlex::forEachLine(text, [&](std::string_view line, int) {
            for (auto& pattern : patterns)
                rows += pattern.search(line);
        });
    } else {
        quarlex::WorkingTables tables;
        CountingPrompts prompts;
        const auto r = quarlex::runImport(tables, {"", path, quarlex::ftTxt}, {}, prompts);
        // A single prompt counts as a failed run, so the timing always covers an import that read
        // every line.
        if (!r.imported || prompts.count != 0) {
            std::cerr << "import refused rows: " << prompts.count << "\n";
            return 1;
        }
        // The row figure is the sum of the records in both tables.
        rows = tables.ImpTable.RecordCount() + tables.ResTable.RecordCount();
    }
    // The parent reads these "name value" lines back by name.
    std::printf("seconds %.6f\nrows %ld\n", secondsSince(start), rows);
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    try {
        // Missing counts default to 5000 persons and 20 periods.
        if (args.size() >= 2 && args[0] == "gen")
            return generate(args[1], args.size() > 2 ? std::atoi(args[2].c_str()) : 5000,
                            args.size() > 3 ? std::atoi(args[3].c_str()) : 20);
        // runFresh starts this program again in this form.
        if (args.size() == 3 && args[0] == "child")
            return child(args[1], args[2]);
        if (args.empty() || args.size() > 2) {
            std::cerr << "usage: recon_txt_bench gen FILE [PERSONS] [PERIODS]\n"
                         "       recon_txt_bench FILE [RUNS]\n";
            return 2;
        }
        // A value of zero or a non-number gives one run.
        const int runs = args.size() > 1 ? std::max(1, std::atoi(args[1].c_str())) : 5;
        std::vector<double> import, floor;
        long importRows = 0, matches = 0;
        // Interleaved, so that a busy spell of the shared machine hits both.
        for (int i = 0; i < runs; ++i) {
            // Import and floor alternate within each round. The row and match figures kept are
            // those of the last run.
            auto figures = bench::runFresh({"child", "import", args[0]});
            import.push_back(figures["seconds"]);
            importRows = static_cast<long>(figures["rows"]);
            figures = bench::runFresh({"child", "floor", args[0]});
            floor.push_back(figures["seconds"]);
            matches = static_cast<long>(figures["rows"]);
        }
        // The ratio is taken of the two medians, not as the median of per-run ratios.
        const double ratio = bench::median(import) / bench::median(floor);
        std::printf("reconciliation text import, %d fresh processes each (median)\n", runs);
        std::printf("  import into ImpTable and ResTable: %.3f s (%ld rows)\n",
                    bench::median(import), importRows);
        std::printf("  floor: read, decode, three patterns on every line: %.3f s (%ld matches)\n",
                    bench::median(floor), matches);
        std::printf("  import / floor: %.2f (goal <= 3)\n", ratio);
        // Exit status 3 marks a missed goal, which keeps it apart from 2 for usage and 1 for
        // errors.
        return ratio <= 3 ? 0 : 3;
    } catch (const std::exception& e) {
        std::cerr << "error: " << e.what() << "\n";
        return 1;
    }
}
