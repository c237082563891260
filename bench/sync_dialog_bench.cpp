// The synchronisation dialog's run against the command's: the same report of
// PERSONS x PERIODS rows against two identical fresh DATA folders, in
// overwrite mode, once through runGorvelSync with a log that only counts its
// lines (the floor) and once through the dialog's "Начать", offscreen, with
// its memo. Goal: the dialog within 1.5 times the floor. Also measured: the
// longest time the memo went unpainted during the dialog's run (goal: at
// most 0.2 s).
//
// usage: sync_dialog_bench DIR [RUNS [PERSONS [PERIODS]]]   (default 5, 5000, 20)
#include <fcntl.h>
#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

#include <QApplication>
#include <QCheckBox>
#include <QWindow>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <map>
#include <string>
#include <vector>

#include "FreshProcess.h"
#include "GorvelTables.h"
#include "Measure.h"
#include "app/LogView.h"
#include "app/ScriptedDialogs.h"
#include "app/UGorvelSync.h"
#include "app/UMain.h"
#include "sync/GorvelSync.h"

namespace {

namespace fs = std::filesystem;

// Processor time of the process: what the code costs on a shared machine.
double cpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    auto seconds = [](timeval t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// A log whose append only counts lines, so the floor run spends next to nothing on logging and its
// time is mostly the synchronisation's own. Its count is printed beside the memo's line count so
// the two runs' output can be compared.
class CountingLog : public quarlex::SyncLog {
public:
    void clear() override { lines = 0; }
    void append(const std::string&) override { ++lines; }
    long lines = 0;
};

// The thread's own processor time: on a loaded machine the wall clock also
// counts the time other processes had the processor.
double threadCpuSeconds() {
    // CLOCK_THREAD_CPUTIME_ID counts only the calling thread. Here that is the GUI thread, which
    // both carries out the dialog's run and paints the memo.
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

// The times the memo was painted, by the wall clock and by the thread's
// processor time.
class PaintClock : public QObject {
public:
    // paints and cpuPaints are appended in step, one entry each per paint event, so index i of
    // both describes the same paint.
    std::vector<bench::Clock::time_point> paints;
    std::vector<double> cpuPaints;

protected:
    // Only records the event. Returning the base class's answer lets each paint reach the viewport
    // unchanged.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint) {
            paints.push_back(bench::Clock::now());
            cpuPaints.push_back(threadCpuSeconds());
        }
        return QObject::eventFilter(watched, event);
    }
};

// Rebuilds a DATA folder from nothing in every process, so a run never sees rows that an earlier
// overwrite left behind.
void writeFresh(const fs::path& data, int persons, int periods) {
    fs::remove_all(data);
    quarlex::bench::writeTables(data, persons, periods);
    // fsync forces these two tables' written data to storage before either timing starts, so
    // neither measured run pays for writing the fresh tables back.
    for (const char* table : {"ZP/ZP_TAB/zp_tab03.dbf", "ZP/ZP_OPER/zp_sumPF.dbf"}) {
        const int fd = ::open((data / table).c_str(), O_RDONLY);
        ::fsync(fd);
        ::close(fd);
    }
}

// Runs both measurements in one process over the same WorkingTables, each into its own DATA
// folder, and prints one "name value" line per result. dialogFirst chooses which run goes first.
int single(int argc, char** argv, const fs::path& dir, int persons, int periods, bool dialogFirst) {
    // The dialog must be created and shown without a display, so the offscreen platform is chosen
    // unless the caller has set one.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // The process id keeps the folders of different processes apart in the shared DIR.
    const fs::path floorData = dir / ("DATA-floor-" + std::to_string(getpid()));
    const fs::path dialogData = dir / ("DATA-dialog-" + std::to_string(getpid()));
    writeFresh(floorData, persons, periods);
    writeFresh(dialogData, persons, periods);

    ScriptedDialogs dialogs;
    // The form owns the working tables that both runs read. The report is filled once, before
    // either run, and flushed so that neither run pays for it.
    TForm1 form(dialogs, quarlex::NumberFormat{'.'});
    quarlex::WorkingTables& tables = form.tables();
    quarlex::bench::fillImpTable(tables, persons, periods);
    quarlex::bench::fillReport(tables, persons, periods);
    tables.db.flush();

    // Every result is written by the two lambdas below and printed only after both have run.
    double floorSeconds = 0, dialogSeconds = 0, longestGap = 0, gapAt = 0, flowingGap = 0,
           cpuGap = 0, floorCpu = 0, dialogCpu = 0;
    long lines = 0, memoLines = 0, paints = 0;
    auto runFloor = [&] {
        CountingLog log;
        quarlex::GorvelSyncOptions options;
        options.dataDir = floorData.string() + "/";
        options.overwrite = true;
        const auto start = bench::Clock::now();
        const double cpuStart = cpuSeconds();
        quarlex::runGorvelSync(tables, options, log);
        floorSeconds = bench::secondsSince(start);
        floorCpu = cpuSeconds() - cpuStart;
        lines = log.lines;
    };
    auto runDialog = [&] {
        TGorvelSyncForm dialog(form);
        dialog.show();
        // Shown and exposed, as when the user clicks "Начать".
        const auto shown = bench::Clock::now();
        // Waits at most 5 s, handling events for up to 50 ms at a time, until the window is
        // exposed. Without this wait the paints of the run could be missing.
        while ((!dialog.windowHandle() || !dialog.windowHandle()->isExposed()) &&
               bench::secondsSince(shown) < 5)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        // ScriptedDialogs answers the folder chooser with dialogData and a later question with
        // yes. dialogs.verify() below reports any expectation left unmet.
        dialogs.expectSelectFolder(QString::fromStdString(dialogData.string()));
        dialog.GorvelPathButtonClick();
        dialog.findChild<QCheckBox*>(QStringLiteral("OverwriteCB"))->setChecked(true);
        dialogs.expectQuestion(true);
        auto* memo = dialog.findChild<LogView*>(QStringLiteral("LogMemo"));
        PaintClock clock;
        // Paint events go to the scroll area's viewport, not to the memo itself, so the filter
        // watches the viewport.
        memo->viewport()->installEventFilter(&clock);
        const auto start = bench::Clock::now();
        const double cpuStart = cpuSeconds();
        // Taken before the click, so the first processor-time gap runs from the start of the run
        // to the first paint.
        double cpuPrevious = threadCpuSeconds();
        dialog.StartButtonClick();
        const double cpuEnd = threadCpuSeconds();
        const auto end = bench::Clock::now();
        dialogCpu = cpuSeconds() - cpuStart;
        dialogSeconds = std::chrono::duration<double>(end - start).count();
        auto previous = start;
        // After the second paint the log's rows are flowing; before it the
        // run opens the payroll tables and reads the paid sums, logging nothing.
        for (std::size_t i = 2; i < clock.paints.size(); ++i)
            flowingGap = std::max(
                flowingGap,
                std::chrono::duration<double>(clock.paints[i] - clock.paints[i - 1]).count());
        // The same gaps measured in the thread's processor time, from before the click through
        // each paint to cpuEnd. Time the thread spent waiting for the processor is therefore left
        // out.
        for (const double paint : clock.cpuPaints) {
            cpuGap = std::max(cpuGap, paint - cpuPrevious);
            cpuPrevious = paint;
        }
        cpuGap = std::max(cpuGap, cpuEnd - cpuPrevious);
        // Gaps run from start to the first paint, then between paints, and below from the last
        // paint to end. For example, paints at 0.1, 0.3 and 0.35 s with the end at 0.4 s give gaps
        // of 0.1, 0.2, 0.05 and 0.05, so longestGap is 0.2 and gapAt is 0.1.
        for (const auto& paint : clock.paints) {
            const double gapSeconds = std::chrono::duration<double>(paint - previous).count();
            if (gapSeconds > longestGap) {
                longestGap = gapSeconds;
                gapAt = std::chrono::duration<double>(previous - start).count();
            }
            previous = paint;
        }
        // The tail after the last paint counts too. A run with no paint at all gives the whole run
        // as the gap.
        longestGap = std::max(longestGap, std::chrono::duration<double>(end - previous).count());
        paints = static_cast<long>(clock.paints.size());
        // With SYNC_DIALOG_BENCH_PAINTS set to any value, each paint's offset from the start also
        // goes to stderr.
        if (std::getenv("SYNC_DIALOG_BENCH_PAINTS"))
            for (const auto& paint : clock.paints)
                std::fprintf(stderr, "paint at %.3f\n",
                             std::chrono::duration<double>(paint - start).count());
        memoLines = memo->lineCount();
    };
    if (dialogFirst) {
        runDialog();
        runFloor();
    } else {
        runFloor();
        runDialog();
    }
    // verify runs after both runs, and the folders are removed before its result is checked, so a
    // failing process still leaves no DATA folder behind.
    const QString problems = dialogs.verify();
    fs::remove_all(floorData);
    fs::remove_all(dialogData);
    if (!problems.isEmpty()) {
        std::cerr << problems.toStdString() << "\n";
        return 1;
    }
    // Each line is a name and a value. The driver's spreadOf calls read the values back by these
    // names.
    std::printf("floor %f\ndialog %f\nratio %f\ncpu-ratio %f\ngap %f\nlines %ld\nmemo-lines "
                "%ld\npaints %ld\ngap-at %f\nflowing-gap %f\ncpu-gap %f\n",
                floorSeconds, dialogSeconds, dialogSeconds / floorSeconds, dialogCpu / floorCpu,
                longestGap, lines, memoLines, paints, gapAt, flowingGap, cpuGap);
    return 0;
}

} // namespace

// Without "--single", main is the driver: it runs one "--single" process per run and prints the
// median and range of each value over all of them.
int main(int argc, char** argv) {
    // Exactly seven arguments: "--single", DIR, PERSONS, PERIODS, the order, and one more that
    // single does not read.
    if (argc == 7 && std::string(argv[1]) == "--single")
        return single(argc, argv, argv[2], std::atoi(argv[3]), std::atoi(argv[4]),
                      std::string(argv[5]) == "dialog-first");
    if (argc < 2 || argc > 5) {
        std::cerr << "usage: sync_dialog_bench DIR [RUNS [PERSONS [PERIODS]]]\n";
        return 2;
    }
    const std::string dir = argv[1];
    // A RUNS below 1, or one that is not a number, gives one run, since atoi returns 0 for text.
    const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
    // PERSONS and PERIODS stay text and are passed unchanged to every --single run, where atoi
    // reads them.
    const std::string persons = argc > 3 ? argv[3] : "5000";
    const std::string periods = argc > 4 ? argv[4] : "20";
    fs::create_directories(dir);
    std::vector<std::map<std::string, double>> results;
    // An exception from any run ends the driver with status 1 and prints no summary.
    try {
        for (int i = 0; i < runs; ++i) // the order alternates: neither run always goes first
            results.push_back(bench::runFresh(
                {"--single", dir, persons, periods, i % 2 ? "dialog-first" : "floor-first", "x"}));
    } catch (const std::exception& e) {
        std::cerr << e.what() << "\n";
        return 1;
    }
    // Each spreadOf result is used for its median, least and greatest value of one named result
    // across the runs.
    const auto floor = bench::spreadOf(results, "floor");
    const auto dialog = bench::spreadOf(results, "dialog");
    const auto ratio = bench::spreadOf(results, "ratio");
    const auto gap = bench::spreadOf(results, "gap");
    std::printf("sync_dialog_bench: %s persons x %s periods, %.0f log lines (memo %.0f), median "
                "of %d fresh processes\n",
                persons.c_str(), periods.c_str(), bench::spreadOf(results, "lines").median,
                bench::spreadOf(results, "memo-lines").median, runs);
    std::printf("  runGorvelSync, counting log: %.3f s (%.3f..%.3f)\n", floor.median, floor.least,
                floor.greatest);
    std::printf("  the dialog's run:            %.3f s (%.3f..%.3f)\n", dialog.median, dialog.least,
                dialog.greatest);
    std::printf("  ratio %.2f (%.2f..%.2f); goal: at most 1.5; processor time ratio %.2f\n",
                ratio.median, ratio.least, ratio.greatest,
                bench::spreadOf(results, "cpu-ratio").median);
    std::printf("  longest time without a repaint of the memo: %.3f s (worst %.3f; %.0f "
                "repaints; it begins %.3f s into the run); goal: at most 0.2 s\n",
                gap.median, gap.greatest, bench::spreadOf(results, "paints").median,
                bench::spreadOf(results, "gap-at").median);
    const auto flowing = bench::spreadOf(results, "flowing-gap");
    std::printf("  longest time without a repaint once the rows' lines flow: %.3f s (worst %.3f)\n",
                flowing.median, flowing.greatest);
    const auto cpuGap = bench::spreadOf(results, "cpu-gap");
    std::printf("  the same in the run's own processor time, all of the run: %.3f s (worst %.3f)\n",
                cpuGap.median, cpuGap.greatest);
    return 0;
}
