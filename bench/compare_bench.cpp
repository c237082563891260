// The comparison as the user runs it (quarlex-cli compare): each run a fresh
// process that imports the SZV-6 folder with the corrective merge, reports it
// per period, imports the fund's text file and compares; set against the
// same steps without the comparison (the two imports and the report), each
// in a fresh process of the same run. Also the Excel workbook of the
// folder's report (ResTable per period), timed alone after the report.
//
// usage: compare_bench gen SZV_DIR FILE      writes the fund's text file of the
//                                            folder (made by szv6_gen) with
//                                            every 20th row changed or missing
//        compare_bench SZV_DIR FILE [RUNS]  measures
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <iostream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "FreshProcess.h"
#include "Measure.h"
#include "base/AtomicFile.h"
#include "base/CodePage.h"
#include "commands/CompareRun.h"
#include "commands/ImportRun.h"
#include "commands/ReportRun.h"
#include "report/ReportWorkbook.h"
#include "tables/RowWalk.h"

namespace {

using bench::Clock;
using bench::CountingPrompts;
using bench::secondsSince;
using quarlex::Money;

// CPU seconds of this process: on a loaded machine they move less than the
// clock, so each step is reported both ways.
double cpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

void importFolder(quarlex::WorkingTables& tables, const std::string& dir, CountingPrompts& p) {
    quarlex::runImport(tables, {dir, "", quarlex::ftNone}, {false, true}, p);
    quarlex::buildReport(tables, quarlex::ReportOptions{true});
}

// ---- the fund's file of the same data ---------------------------------------

std::string amountText(Money m) {
    return m.toFixed(2, ',');
}

struct PeriodSums {
    std::int64_t god = 0, kvartal = 0;
    Money nach[2], upl[2]; // insurance, funded
};

// The person's periods, every 20th of all the rows changed (a payment booked
// short, on odd turns) or left out (on even turns).
void writePerson(std::string& text, const std::string& snils, const std::string& name,
                 const std::vector<PeriodSums>& periods, long& row) {
    text += std::string(80, '-') + "\r\n";
    text += "Рег.№ 087-101-000001 СНИЛС: " + snils + " ФИО: " + name + "\r\n";
    Money total[4];
    for (PeriodSums p : periods) {
        ++row;
        if (row % 40 == 0)
            continue;
        if (row % 40 == 20 && p.upl[0] > Money::fromWhole(100))
            p.upl[0] -= Money::fromWhole(100);
        const Money amounts[4] = {p.nach[0], p.nach[1], p.upl[0], p.upl[1]};
        // Appended piece by piece: GCC 12 warns falsely on a literal prepended
        // to a temporary.
        std::string line = std::to_string(p.god);
        line += " г. ";
        line += std::to_string(p.kvartal);
        line += " кв. ";
        std::string totals = "Итого: ";
        for (int c = 0; c < 4; ++c) {
            total[c] += amounts[c];
            if (c) {
                line += "; ";
                totals += "; ";
            }
            line += amountText(amounts[c]);
            totals += amountText(total[c]);
        }
        text += line + "\r\n" + totals + "\r\n";
    }
}

int generate(const std::string& dir, const std::string& path) {
    quarlex::WorkingTables tables;
    CountingPrompts prompts;
    importFolder(tables, dir, prompts);
    const quarlex::Table& imp = tables.ImpTable;
    const std::size_t snilsAt = quarlex::columnAt(imp, "SNILS"),
                      lAt = quarlex::columnAt(imp, "LName"), fAt = quarlex::columnAt(imp, "FName"),
                      mAt = quarlex::columnAt(imp, "MName"), godAt = quarlex::columnAt(imp, "God"),
                      kvAt = quarlex::columnAt(imp, "Kvartal");
    const std::size_t amountAt[4] = {
        quarlex::columnAt(imp, "StrNach"), quarlex::columnAt(imp, "NakNach"),
        quarlex::columnAt(imp, "StrUpl"), quarlex::columnAt(imp, "NakUpl")};
    std::string text = "Сверка расчетов по страховым взносам\r\n";
    std::string snils, name;
    std::vector<PeriodSums> periods;
    long row = 0;
    quarlex::walkRows(imp, [&](const std::vector<quarlex::Value>& r) {
        if (quarlex::textAt(r, snilsAt) != snils) {
            if (!snils.empty())
                writePerson(text, snils, name, periods, row);
            snils = quarlex::textAt(r, snilsAt);
            name = quarlex::textAt(r, lAt) + " " + quarlex::textAt(r, fAt) + " " +
                   quarlex::textAt(r, mAt);
            periods.clear();
        }
        const std::int64_t god = quarlex::wholeAt(r, godAt), kvartal = quarlex::wholeAt(r, kvAt);
        if (periods.empty() || periods.back().god != god || periods.back().kvartal != kvartal)
            periods.push_back({god, kvartal, {}, {}});
        PeriodSums& p = periods.back();
        p.nach[0] += quarlex::moneyAt(r, amountAt[0]);
        p.nach[1] += quarlex::moneyAt(r, amountAt[1]);
        p.upl[0] += quarlex::moneyAt(r, amountAt[2]);
        p.upl[1] += quarlex::moneyAt(r, amountAt[3]);
    });
    if (!snils.empty())
        writePerson(text, snils, name, periods, row);
    text += std::string(80, '-') + "\r\n";
    quarlex::writeFileAtomically(path, quarlex::encodeCodePage(text, 1251));
    std::printf("%s: %ld person-periods, %ld changed, %ld left out\n", path.c_str(), row,
                (row + 20) / 40, row / 40);
    return 0;
}

// ---- the children -----------------------------------------------------------

int compareChild(const std::string& dir, const std::string& file) {
    CountingPrompts prompts;
    const auto start = Clock::now();
    const double cpu = cpuSeconds();
    const quarlex::CompareRunResult r =
        quarlex::runComparison({dir, file, quarlex::ftTxt, false}, prompts);
    const double seconds = secondsSince(start);
    std::printf("compareCpu %.6f\n", cpuSeconds() - cpu);
    if (!r.imported || prompts.count != 0)
        throw std::runtime_error("the imports refused rows");
    const auto& s = r.comparison.summary;
    std::printf("compare %.6f\nrows %zu\nagree %zu\n", seconds, s.rows,
                s.perStatus[static_cast<std::size_t>(quarlex::ComparisonStatus::Agrees)]);
    return 0;
}

// The same steps without the comparison, each side's tables freed as the
// comparison frees them; then, for where the time goes, the comparison of
// the two sides alone.
int partsChild(const std::string& dir, const std::string& file) {
    CountingPrompts prompts;
    const double cpu = cpuSeconds();
    auto start = Clock::now();
    auto szv = std::make_unique<quarlex::WorkingTables>();
    importFolder(*szv, dir, prompts);
    const double folder = secondsSince(start);
    start = Clock::now();
    auto pfr = std::make_unique<quarlex::WorkingTables>();
    quarlex::runImport(*pfr, {"", file, quarlex::ftTxt}, {false, true}, prompts);
    const double text = secondsSince(start);
    start = Clock::now();
    const double cpuBeforeStep = cpuSeconds();
    const quarlex::Comparison c = quarlex::compareTables(*szv, *pfr);
    const double step = secondsSince(start);
    const double cpuStep = cpuSeconds() - cpuBeforeStep;
    start = Clock::now();
    pfr.reset();
    szv.reset();
    std::printf("floorCpu %.6f\ncompareStepCpu %.6f\n", cpuSeconds() - cpu - cpuStep, cpuStep);
    std::printf("folder %.6f\ntext %.6f\ncompareStep %.6f\nfree %.6f\n", folder, text, step,
                secondsSince(start));
    return prompts.count == 0 && c.summary.rows > 0 ? 0 : 1;
}

int xlsxChild(const std::string& dir) {
    CountingPrompts prompts;
    quarlex::WorkingTables szv;
    importFolder(szv, dir, prompts);
    std::string name = "compare_bench-";
    name += std::to_string(::getpid());
    name += ".xlsx";
    const std::string path = (std::filesystem::temp_directory_path() / name).string();
    const auto start = Clock::now();
    const double cpu = cpuSeconds();
    quarlex::writeReportWorkbook(path, szv.ResTable, false);
    const double seconds = secondsSince(start);
    std::printf("xlsxCpu %.6f\n", cpuSeconds() - cpu);
    std::printf("xlsx %.6f\nresRows %d\nxlsxMiB %.3f\n", seconds, szv.ResTable.RecordCount(),
                double(std::filesystem::file_size(path)) / 1048576.0);
    std::filesystem::remove(path);
    return 0;
}

// ---- the driver -------------------------------------------------------------

void printLine(const char* what, const bench::Spread& s, const char* tail = "") {
    std::printf("%-30s %8.3f s  (%.3f-%.3f)%s\n", what, s.median, s.least, s.greatest, tail);
}

int driver(const std::string& dir, const std::string& file, int runs) {
    std::vector<std::map<std::string, double>> cmp, parts, xlsx;
    for (int run = 0; run < runs; ++run) {
        // Alternating the order spreads the machine's moods over both.
        if (run % 2 == 0) {
            cmp.push_back(bench::runFresh({"--compare", dir, file}));
            parts.push_back(bench::runFresh({"--parts", dir, file}));
        } else {
            parts.push_back(bench::runFresh({"--parts", dir, file}));
            cmp.push_back(bench::runFresh({"--compare", dir, file}));
        }
        xlsx.push_back(bench::runFresh({"--xlsx", dir}));
    }
    // The floor: each run's two imports, report and freeing added, then the median.
    std::vector<double> floors;
    for (const auto& p : parts)
        floors.push_back(p.at("folder") + p.at("text") + p.at("free"));
    const double floor = bench::median(floors);
    const double compare = bench::spreadOf(cmp, "compare").median;
    const double xlsxS = bench::spreadOf(xlsx, "xlsx").median;
    std::printf("fresh process per run, median (least-greatest) of %d runs\n", runs);
    std::printf("comparison rows               %.0f, agreeing %.0f\n",
                bench::spreadOf(cmp, "rows").median, bench::spreadOf(cmp, "agree").median);
    printLine("compare (whole command)", bench::spreadOf(cmp, "compare"));
    printLine("folder import + report", bench::spreadOf(parts, "folder"));
    printLine("text import", bench::spreadOf(parts, "text"));
    printLine("freeing the tables", bench::spreadOf(parts, "free"));
    std::printf("%-30s %8.3f s\n", "floor (the two + report)", floor);
    printLine("  the comparison step alone", bench::spreadOf(parts, "compareStep"));
    const double compareCpu = bench::spreadOf(cmp, "compareCpu").median;
    const double floorCpu = bench::spreadOf(parts, "floorCpu").median;
    std::printf("CPU seconds: compare %.3f, floor %.3f, ratio %.2f; comparison step %.3f; "
                ".xlsx %.3f\n",
                compareCpu, floorCpu, compareCpu / floorCpu,
                bench::spreadOf(parts, "compareStepCpu").median,
                bench::spreadOf(xlsx, "xlsxCpu").median);
    std::printf("compare / floor                %8.2f     goal <= 1.3: %s\n", compare / floor,
                compare <= 1.3 * floor ? "met" : "MISSED");
    std::printf("report workbook               %.0f rows, %.1f MiB\n",
                bench::spreadOf(xlsx, "resRows").median, bench::spreadOf(xlsx, "xlsxMiB").median);
    printLine("report .xlsx", bench::spreadOf(xlsx, "xlsx"),
              xlsxS < 1.0 ? "   goal < 1 s: met" : "   goal < 1 s: MISSED");
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> a(argv + 1, argv + argc);
    try {
        if (a.size() == 3 && a[0] == "gen")
            return generate(a[1], a[2]);
        if (a.size() == 3 && a[0] == "--compare")
            return compareChild(a[1], a[2]);
        if (a.size() == 3 && a[0] == "--parts")
            return partsChild(a[1], a[2]);
        if (a.size() == 2 && a[0] == "--xlsx")
            return xlsxChild(a[1]);
        if (a.size() < 2 || a.size() > 3 || a[0][0] == '-') {
            std::cerr << "usage: compare_bench gen SZV_DIR FILE | compare_bench SZV_DIR FILE "
                         "[RUNS]\n";
            return 2;
        }
        return driver(a[0], a[1], a.size() > 2 ? std::max(1, std::atoi(a[2].c_str())) : 5);
    } catch (const std::exception& e) {
        std::cerr << "compare_bench: " << e.what() << "\n";
        return 1;
    }
}
