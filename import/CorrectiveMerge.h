#pragma once
// The corrective merge, one pass over CorrTable in its key order (so by the
// reporting period that carried each record). A corrective row replaces the
// six amounts of the ImpTable row it targets; a cancelling row removes that
// row. The target: same SNILS, Period = KPeriod, same Category. A missing
// target is reported through `prompts` and skipped.
#include <string_view>

#include "base/Prompts.h"
#include "tables/WorkingTables.h"

namespace quarlex {

// CorrTable's Kind of a row that withdraws what was reported for its
// corrected period; any other row is a correction.
inline constexpr std::string_view kCancellingKind = "ОТМЕНЯЮЩАЯ";

void applyCorrections(WorkingTables& tables, Prompts& prompts);

} // namespace quarlex
