// The reconciliation workbook import against its floor. Each run is a fresh
// process (this program started again with --import or --floor):
//   import: the table resets and the import of the workbook into ImpTable and
//           ResTable;
//   floor:  libgsf opening the compound file and reading the workbook
//           stream's bytes, and a walk over its records' headers: what any
//           reader of the file must do, and nothing else;
//   read:   the workbook reader opening the workbook (every cell of the first
//           sheet, formula results included) and reading, converted, the cells
//           that the import reads, without writing any table: what the import
//           adds to the floor before the tables.
// Prints the median of each, the ratio and the goal (import within 3 x floor),
// and the peak memory of the import.
//
// usage: recon_xls_bench FILE.xls [RUNS]    (FILE made by recon_xls_gen.py; default 5 runs)
#include <gsf/gsf.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

#include "FreshProcess.h"
#include "Measure.h"
#include "commands/ImportRun.h"
#include "import/ReconWorkbook.h"
#include "import/XlsReader.h"

namespace {

using bench::Clock;
using bench::CountingPrompts;
using bench::secondsSince;

int runImport(const std::string& path) {
    auto start = Clock::now();
    quarlex::WorkingTables tables;
    quarlex::resetImportTables(tables);
    quarlex::TReconEntry entry;
    CountingPrompts prompts;
    quarlex::WorkbookImportResult r = quarlex::importWorkbook(tables, path, entry, prompts);
    double seconds = secondsSince(start);
    if (!r.imported || prompts.count > 0) {
        std::cerr << "the import did not read the workbook cleanly\n";
        return 1;
    }
    std::printf("%.6f %d %d\n", seconds, tables.ImpTable.RecordCount(),
                tables.ResTable.RecordCount());
    return 0;
}

int runFloor(const std::string& path) {
    auto start = Clock::now();
    gsf_init();
    GsfInput* file = gsf_input_mmap_new(path.c_str(), nullptr);
    GsfInfile* ole = file ? gsf_infile_msole_new(file, nullptr) : nullptr;
    GsfInput* stream = ole ? gsf_infile_child_by_name(ole, "Workbook") : nullptr;
    if (!stream) {
        std::cerr << "libgsf finds no workbook stream in " << path << "\n";
        return 1;
    }
    const std::size_t size = std::size_t(gsf_input_size(stream));
    const guint8* bytes = gsf_input_read(stream, size, nullptr);
    if (!bytes) {
        std::cerr << "libgsf cannot read the workbook stream of " << path << "\n";
        return 1;
    }
    std::size_t records = 0, touched = 0; // keeps the reads
    for (std::size_t pos = 0; pos + 4 <= size; ++records) {
        const std::size_t length = bytes[pos + 2] | (bytes[pos + 3] << 8);
        touched += bytes[pos];
        pos += 4 + length;
    }
    g_object_unref(stream);
    g_object_unref(ole);
    g_object_unref(file);
    double seconds = secondsSince(start);
    std::printf("%.6f %zu %zu\n", seconds, records, touched);
    return 0;
}

int runRead(const std::string& path) {
    auto start = Clock::now();
    quarlex::XlsSheet sheet(path);
    std::size_t touched = 0; // keeps the reads
    for (unsigned r = 2; r < sheet.rowCount(); ++r) {
        touched += sheet.text(r, 17).size();
        for (unsigned c : {13u, 15u, 14u, 16u, 11u, 12u})
            touched += std::size_t(sheet.money(r, c).units() & 1);
        for (unsigned c : {4u, 5u, 6u, 2u, 3u})
            touched += sheet.text(r, c).size();
    }
    double seconds = secondsSince(start);
    std::printf("%.6f %zu\n", seconds, touched);
    return 0;
}

struct Child {
    double seconds = 0;
    std::string output;
    long maxRssKiB = 0;
};

// Runs this program again with `mode` and reads the figure it prints.
Child spawn(const char* self, const char* mode, const std::string& path) {
    int fds[2];
    if (pipe(fds) != 0) {
        std::perror("pipe");
        std::exit(2);
    }
    pid_t pid = fork();
    if (pid == 0) {
        dup2(fds[1], STDOUT_FILENO);
        close(fds[0]);
        close(fds[1]);
        execl(self, self, mode, path.c_str(), static_cast<char*>(nullptr));
        std::perror("exec");
        _exit(2);
    }
    close(fds[1]);
    Child child;
    char buf[256];
    for (ssize_t n; (n = read(fds[0], buf, sizeof buf)) > 0;)
        child.output.append(buf, std::size_t(n));
    close(fds[0]);
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::cerr << mode << " run failed\n";
        std::exit(1);
    }
    child.seconds = std::strtod(child.output.c_str(), nullptr);
    child.maxRssKiB = usage.ru_maxrss;
    return child;
}

} // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::string(argv[1]) == "--import")
        return runImport(argv[2]);
    if (argc == 3 && std::string(argv[1]) == "--floor")
        return runFloor(argv[2]);
    if (argc == 3 && std::string(argv[1]) == "--read")
        return runRead(argv[2]);
    if (argc < 2 || argc > 3) {
        std::cerr << "usage: recon_xls_bench FILE.xls [RUNS]\n";
        return 2;
    }
    const std::string path = argv[1];
    const int runs = argc == 3 ? std::max(1, std::atoi(argv[2])) : 5;
    const char* self = "/proc/self/exe";

    std::vector<double> imports, floors, reads;
    long importRss = 0;
    std::string importOutput, floorOutput;
    for (int i = 0; i < runs; ++i) {
        // Alternate the order so that neither side always runs on a warm cache.
        Child a = spawn(self, i % 2 ? "--import" : "--floor", path);
        Child b = spawn(self, i % 2 ? "--floor" : "--import", path);
        const Child& imp = i % 2 ? a : b;
        const Child& floor = i % 2 ? b : a;
        imports.push_back(imp.seconds);
        floors.push_back(floor.seconds);
        importRss = std::max(importRss, imp.maxRssKiB);
        importOutput = imp.output;
        floorOutput = floor.output;
        reads.push_back(spawn(self, "--read", path).seconds);
    }
    double imp = bench::median(imports), floor = bench::median(floors);
    int impRows = 0, resRows = 0;
    std::sscanf(importOutput.c_str(), "%*f %d %d", &impRows, &resRows);
    std::size_t records = 0;
    std::sscanf(floorOutput.c_str(), "%*f %zu", &records);
    std::printf("workbook: %s, %zu records in its workbook stream\n", path.c_str(), records);
    std::printf("import into ImpTable (%d rows) and ResTable (%d rows): median %.3f s "
                "(min %.3f, max %.3f) of %d fresh processes\n",
                impRows, resRows, imp, *std::min_element(imports.begin(), imports.end()),
                *std::max_element(imports.begin(), imports.end()), runs);
    std::printf("floor, libgsf reading the workbook stream and walking its records: median %.3f s "
                "(min %.3f, max %.3f)\n",
                floor, *std::min_element(floors.begin(), floors.end()),
                *std::max_element(floors.begin(), floors.end()));
    const double read = bench::median(reads);
    std::printf("our reader reading every cell, and the import's cells converted, without "
                "tables: median %.3f s (%.1f x floor)\n",
                read, read / floor);
    std::printf("import / that read: %.2f\n", imp / read);
    std::printf("import / floor: %.2f (goal <= 3: %s)\n", imp / floor,
                imp / floor <= 3 ? "met" : "missed");
    std::printf("peak memory of an import process: %ld MiB\n", importRss / 1024);
    return 0;
}
