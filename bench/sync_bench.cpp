// The synchronisation run against a large accounting DATA folder: a report of
// PERSONS x PERIODS rows against a zp_sumPF.dbf of the same size and a
// zp_tab03.dbf of PERSONS employees, in overwrite mode with 10% of the rows
// differing and 10% missing. The floor, measured in the same process: reading
// both tables' records once from start to end with plain reads.
//
// usage: sync_bench DIR [RUNS [PERSONS [PERIODS]]]
//   Runs RUNS fresh processes of itself (default 5), each on freshly written
//   tables below DIR, and prints each run and the medians: elapsed time, and
//   processor time, which tells more on a shared machine. With
//   SYNC_BENCH_CHECK_ONLY set, the run compares without writing.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "FillImpTable.h"
#include "FreshProcess.h"
#include "GorvelTables.h"
#include "Measure.h"
#include "sync/GorvelSync.h"

namespace {

using bench::Clock;
using bench::secondsSince;

namespace fs = std::filesystem;
using quarlex::bench::fillReport;
using quarlex::bench::writeTables;

// Processor time of the process, user and system: what the code costs even
// when the machine is shared.
double cpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    auto seconds = [](timeval t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// Every record of the table read once: the header's layout, then the
// records in blocks of 128 KiB, one byte of each record looked at.
long readWhole(const fs::path& table) {
    const int fd = ::open(table.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        throw std::runtime_error("cannot open " + table.string());
    unsigned char head[12] = {};
    if (::pread(fd, head, sizeof head, 0) != static_cast<ssize_t>(sizeof head))
        throw std::runtime_error("cannot read " + table.string());
    const long count = head[4] | head[5] << 8 | head[6] << 16 | long(head[7]) << 24;
    const long headerLength = head[8] | head[9] << 8;
    const long recordLength = head[10] | head[11] << 8;
    std::vector<char> block(static_cast<std::size_t>(128 * 1024 / recordLength * recordLength));
    long sum = 0;
    off_t at = headerLength;
    for (long left = count; left > 0;) {
        const long want = std::min<long>(left, static_cast<long>(block.size()) / recordLength);
        const ssize_t got =
            ::pread(fd, block.data(), static_cast<std::size_t>(want * recordLength), at);
        if (got <= 0)
            break;
        for (long r = 0; r < got / recordLength; ++r)
            sum += block[static_cast<std::size_t>(r * recordLength + 1)];
        left -= got / recordLength;
        at += got;
    }
    ::close(fd);
    return sum;
}

// The working tables walked once, reading what the run reads of them: a
// figure of what the run costs besides the payroll tables.
long walkWorkingTables(quarlex::WorkingTables& tables) {
    long sum = 0;
    quarlex::Table& res = tables.ResTable;
    for (res.First(); !res.Eof(); res.Next())
        sum += static_cast<long>(res.asString("SNILS").size() + res.asString("Cat").size()) +
               res.asInteger("God") + res.asInteger("Period") + res.asMoney("StrItog").units() % 7 +
               res.asMoney("NakItog").units() % 7;
    quarlex::Table& imp = tables.ImpTable;
    for (imp.First(); !imp.Eof(); imp.Next())
        sum += static_cast<long>(imp.asString("SNILS").size() + imp.asString("Category").size()) +
               imp.asInteger("God") + imp.asInteger("Kvartal") + imp.asMoney("StrUpl").units() % 7 +
               imp.asMoney("NakUpl").units() % 7;
    return sum;
}

int singleRun(const fs::path& dir, int persons, int periods) {
    const fs::path data = dir / ("DATA-" + std::to_string(getpid()));
    fs::remove_all(data);
    writeTables(data, persons, periods);
    // On disk, as the accounting program leaves them: the run's flush at the
    // end must not pay for writing the generated files.
    for (const char* table : {"ZP/ZP_TAB/zp_tab03.dbf", "ZP/ZP_OPER/zp_sumPF.dbf"}) {
        const int fd = ::open((data / table).c_str(), O_RDONLY);
        ::fsync(fd);
        ::close(fd);
    }
    quarlex::WorkingTables tables;
    quarlex::bench::fillImpTable(tables, persons, periods);
    fillReport(tables, persons, periods);
    tables.db.flush(); // as the import and report runs leave the tables: committed

    const fs::path staff = data / "ZP" / "ZP_TAB" / "zp_tab03.dbf";
    const fs::path sums = data / "ZP" / "ZP_OPER" / "zp_sumPF.dbf";
    auto start = Clock::now();
    double cpuStart = cpuSeconds();
    const long touched = readWhole(staff) + readWhole(sums);
    const double floorSeconds = secondsSince(start);
    const double floorCpu = cpuSeconds() - cpuStart;

    start = Clock::now();
    const long walked = walkWorkingTables(tables);
    const double walkSeconds = secondsSince(start);

    quarlex::LinesLog log;
    quarlex::GorvelSyncOptions options;
    options.dataDir = data.string();
    options.overwrite = std::getenv("SYNC_BENCH_CHECK_ONLY") == nullptr;
    start = Clock::now();
    cpuStart = cpuSeconds();
    quarlex::runGorvelSync(tables, options, log);
    const double runSeconds = secondsSince(start);
    const double runCpu = cpuSeconds() - cpuStart;

    const long differences = std::count_if(log.lines.begin(), log.lines.end(), [](auto& l) {
        return l.rfind("     ! расхождение", 0) == 0;
    });
    const long missing = std::count_if(log.lines.begin(), log.lines.end(), [](auto& l) {
        return l.rfind("     ! запись не обнаружена", 0) == 0;
    });
    std::cout << "run " << runSeconds << " floor " << floorSeconds << " cpu-run " << runCpu
              << " cpu-floor " << floorCpu << " walk " << walkSeconds << " lines "
              << log.lines.size() << " differences " << differences << " missing " << missing
              << " touched " << (touched + walked) % 10 << "\n";
    fs::remove_all(data);
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    if (argc >= 2 && std::string(argv[1]) == "--single" && argc == 5)
        return singleRun(argv[2], std::atoi(argv[3]), std::atoi(argv[4]));
    if (argc < 2 || argc > 5) {
        std::cerr << "usage: sync_bench DIR [RUNS [PERSONS [PERIODS]]]\n";
        return 2;
    }
    const std::string dir = argv[1];
    const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
    const std::string persons = argc > 3 ? argv[3] : "5000";
    const std::string periods = argc > 4 ? argv[4] : "20";
    fs::create_directories(dir);
    std::vector<double> runTimes, floorTimes, ratios, cpuRatios, walkTimes;
    for (int i = 0; i < runs; ++i) {
        const std::string command = "'/proc/" + std::to_string(getpid()) + "/exe' --single '" +
                                    dir + "' " + persons + " " + periods;
        FILE* pipe = popen(command.c_str(), "r");
        if (!pipe)
            return 1;
        std::string output;
        char buffer[512];
        while (std::fgets(buffer, sizeof buffer, pipe))
            output += buffer;
        if (pclose(pipe) != 0) {
            std::cerr << "run failed: " << output;
            return 1;
        }
        std::cout << output;
        std::istringstream in(output);
        std::string word;
        double run = 0, floor = 0, cpuRun = 0, cpuFloor = 0, walk = 0;
        in >> word >> run >> word >> floor >> word >> cpuRun >> word >> cpuFloor >> word >> walk;
        walkTimes.push_back(walk);
        runTimes.push_back(run);
        floorTimes.push_back(floor);
        ratios.push_back(run / floor);
        cpuRatios.push_back(cpuRun / cpuFloor);
    }
    std::printf("%s persons x %s periods, median of %d fresh processes: run %.3f s, floor "
                "(both tables' records read once) %.3f s, ratio %.2f (goal: at most 3); processor time "
                "ratio %.2f; walking ResTable and ImpTable once %.3f s\n",
                persons.c_str(), periods.c_str(), runs, bench::median(runTimes),
                bench::median(floorTimes), bench::median(ratios), bench::median(cpuRatios),
                bench::median(walkTimes));
    return 0;
}
