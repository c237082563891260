#pragma once
// The synchronisation run: checks that the DATA folder holds the accounting
// program's tables, then compares every ResTable row with its row of the sums
// table zp_sumPF.dbf and logs each difference; in overwrite mode it rewrites
// the rows that differ and appends the rows that are missing.
#include <string>
#include <vector>

#include "base/NumberFormat.h"
#include "sync/SyncLog.h"
#include "tables/WorkingTables.h"

namespace quarlex {

struct GorvelSyncOptions {
    std::string dataDir;       // the DATA folder
    bool categoryMode = false; // CategoryCB: such a run is refused
    bool overwrite = false;    // OverwriteCB
    char separator = '.';      // SeparatorCB
};

// What a run did, for a line under its log (the log's lines stay as they are).
struct GorvelSyncCounts {
    int compared = 0;         // report rows looked up in zp_sumPF.dbf
    int equal = 0;            // found with the same sums
    int differing = 0;        // found with other sums
    int missing = 0;          // not found (with sums to write)
    int appended = 0;         // written as new rows (overwrite mode)
    int rewritten = 0;        // differing rows written over (overwrite mode)
    int withoutTabNumber = 0; // persons whose SNILS zp_tab03.dbf does not hold
};

// One run; lines reach `log` as they are produced (it is emptied first).
// The tables are read and written, and the log's amounts shown, with
// `options.separator`. An error with the tables ends the run with Error; the log keeps its
// lines, rows posted before stay, the tables are closed.
GorvelSyncCounts runGorvelSync(WorkingTables& tables, const GorvelSyncOptions& options,
                               SyncLog& log);

// The files a run over `dataDir` works on, as far as they stand there: the
// accounting program's tables. What a saved log must never replace.
std::vector<std::string> gorvelTableFiles(const std::string& dataDir);

// "%f" of the log: two decimals, the separator in force, '-' when negative.
std::string logAmount(Money amount, char separator);

// The period under which the sums table keeps a report quarter: in 2010 the
// first quarter is kept as 2 and the second as 4.
int targetPeriod(int year, int quarter);

} // namespace quarlex
