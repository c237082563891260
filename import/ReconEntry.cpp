/*
 * Turns the shared reconciliation entry into table rows. Each writer hands storeRowOrReport a
 * setter, which copies the entry's fields into a row, and a builder for the message naming the
 * person and period, which is used when the table refuses the row. ImpTable gets the three names,
 * year, quarter, the derived Period key and all six amounts. ResTable gets one combined name, the
 * year, the quarter and the two totals.
 */
#include "import/ReconEntry.h"

#include "import/RowMessage.h"
#include "import/StoreRow.h"
#include "tables/Period.h"

namespace quarlex {

namespace {

std::string entryMessage(const TReconEntry& e) {
    return rowMessage(
        RowMessageFields{e.SNILS, e.LName, e.FName, e.MName, e.God, e.Kvartal, e.Category});
}

} // namespace

// The debts are derived values, so this must run after the accrued and paid amounts are set and
// before the entry is written; for example, 1000.50 accrued and 400 paid give a debt of 600.50.
void TReconEntry::computeDebts() {
    StrDolg = StrNach - StrUpl;
    NakDolg = NakNach - NakUpl;
}

void AddImportRow(Table& impTable, const TReconEntry& e, Prompts& prompts) {
    storeRowOrReport(
        impTable, "Ошибка в данных", prompts,
        [&e](Table& t) {
            t.setField("SNILS", std::string_view(e.SNILS));
            t.setField("FName", std::string_view(e.FName));
            t.setField("MName", std::string_view(e.MName));
            t.setField("LName", std::string_view(e.LName));
            t.setField("God", e.God);
            t.setField("Kvartal", e.Kvartal);
            // Period is the combined year-and-quarter key that the corrective merge matches
            // against CorrTable's KPeriod.
            t.setField("Period", periodKey(e.God, e.Kvartal));
            t.setField("Category", std::string_view(e.Category));
            t.setField("StrNach", e.StrNach);
            t.setField("StrUpl", e.StrUpl);
            t.setField("StrDolg", e.StrDolg);
            t.setField("NakNach", e.NakNach);
            t.setField("NakUpl", e.NakUpl);
            t.setField("NakDolg", e.NakDolg);
        },
        [&e] { return entryMessage(e); });
}

void AddResultRow(Table& resTable, const TReconEntry& e, Prompts& prompts) {
    storeRowOrReport(
        resTable, "Ошибка в итоговых данных", prompts,
        [&e](Table& t) {
            t.setField("SNILS", std::string_view(e.SNILS));
            // The name is last, first and middle joined by single blanks, and an empty part still
            // keeps its blank: an entry with no names gives a text of two blanks.
            std::string fio;
            fio.reserve(e.LName.size() + e.FName.size() + e.MName.size() + 2);
            fio.append(e.LName).append(" ").append(e.FName).append(" ").append(e.MName);
            t.setField("FIO", std::string_view(fio));
            t.setField("Cat", std::string_view(e.Category));
            t.setField("God", e.God);
            // ResTable's Period column takes the quarter alone, not the combined key that ImpTable
            // stores.
            t.setField("Period", e.Kvartal);
            t.setField("StrItog", e.StrItog);
            t.setField("NakItog", e.NakItog);
        },
        [&e] { return entryMessage(e); });
}

} // namespace quarlex
