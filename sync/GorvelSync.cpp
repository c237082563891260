/*
 * Checks the layout of the data folder, then walks the report table row by row. For each row it
 * finds the tab number by SNILS in the staff table and compares the report's four sums with the
 * sums table's record keyed by tab number, period, year and category, logging every difference.
 * With overwrite on, differing records are rewritten and missing records with a nonzero total are
 * appended. Paid sums come from ImpTable, read into a map once before the walk. The counts of what
 * happened are returned, and the log holds one run only.
 */
#include "sync/GorvelSync.h"

#include <algorithm>
#include <unordered_map>
#include <variant>
#include <vector>

#include "base/CodePage.h"
#include "base/Error.h"
#include "sync/DbfTable.h"
#include "sync/GorvelPaths.h"
#include "tables/RowWalk.h"

namespace quarlex {

namespace {

// Logged instead of any check when the category mode is set; nothing is opened and all counts stay
// zero.
const char* const kRefusal = "  Автоматическая синхронизация для нескольких налоговых режимов в "
                             "настоящее время не поддерживается!";

// One check of the DATA folder: the path, its kind and the two lines.
struct FolderCheck {
    const char* path;
    EntryKind kind;
    const char* found;
    const char* missing;
};

// Checked in order: the first one missing is logged and ends the run, so the later lines never
// appear.
const FolderCheck kFolderChecks[] = {
    {"ZP/ZP_TAB", EntryKind::Folder, "  1.1 папка ZP_TAB: обнаружена",
     "  1.1 папка ZP_TAB: не обнаружена!"},
    {"ZP/ZP_OPER", EntryKind::Folder, "  1.2 папка ZP_OPER: обнаружена",
     "  1.2 папка ZP_OPER: не обнаружена!"},
};
const FolderCheck kTableChecks[] = {
    {"ZP/ZP_TAB/zp_tab03.dbf", EntryKind::File,
     "  1.3 таблица с данными ПФ(zp_tab03.dbf): обнаружена",
     "  1.3 таблица с данными ПФ(zp_tab03.dbf): не обнаружена!"},
    {"ZP/ZP_OPER/zp_sumPF.dbf", EntryKind::File,
     "  1.4 таблица с суммами ПФ(zp_sumPF.dbf): обнаружена",
     "  1.4 таблица с суммами ПФ(zp_sumPF.dbf): не обнаружена!"},
};

// The checks of the DATA folder, logged; the two tables' paths when all passed.
bool checkDataFolder(const std::string& data, SyncLog& log, std::string& staffPath,
                     std::string& sumsPath) {
    log.append("1. Проверка наличия БД в папке:");
    for (const FolderCheck& check : kFolderChecks) {
        const bool present = findPath(data, check.path, check.kind).has_value();
        log.append(present ? check.found : check.missing);
        if (!present)
            return false;
    }
    // A debts table of any kind stops the run; it is looked for only after both folders are found
    // and before the two tables.
    if (findPath(data, "ZP/ZP_TAB/zp_tab52.dbf", EntryKind::Any)) {
        log.append("  -- обнаружена таблица задолженностей в ПФ (zp_tab52.dbf). Требуется "
                   "выполнить перенос (бланк 7.30)");
        return false;
    }
    // In the order of kTableChecks: the staff table first, the sums table second.
    std::string* paths[] = {&staffPath, &sumsPath};
    for (std::size_t i = 0; i < std::size(kTableChecks); ++i) {
        const auto found = findPath(data, kTableChecks[i].path, kTableChecks[i].kind);
        log.append(found ? kTableChecks[i].found : kTableChecks[i].missing);
        if (!found)
            return false;
        *paths[i] = *found;
    }
    return true;
}

// The accounting program keeps index files that this program does not
// maintain: the user must have it rebuild them after rows were written.
void warnOfIndex(const DbfTable& sums, SyncLog& log) {
    const std::vector<std::string> files = indexFilesBeside(sums.path());
    // Warned of when index files lie beside the table or the header's index mark is set. With the
    // mark alone the generic word is logged; otherwise the names are joined in sorted byte order,
    // e.g. "ZP_SUMPF.CDX, zp_sumPF.mdx".
    if (files.empty() && !sums.hasIndexMark())
        return;
    std::string what = "индексный файл";
    if (!files.empty()) {
        what.clear();
        for (const std::string& f : files)
            what += (what.empty() ? "" : ", ") + f;
    }
    log.append("  ! у таблицы zp_sumPF.dbf есть " + what +
               ": после записи переиндексируйте базу в Gorvel");
}

struct ReportRow {
    std::string snils;
    int year = 0;
    int quarter = 0;
    std::string category;
    Money debtStr, debtNak, paidStr, paidNak;
};

// The four sums of a row, whose zero spares a missing row.
Money sumOf(const ReportRow& row) {
    try {
        // An Error raised while adding gets the row's SNILS, year and quarter appended before it
        // travels on.
        return (row.paidStr + row.paidNak) + (row.debtStr + row.debtNak);
    } catch (Error& e) {
        e.addPlace(" (the sums of SNILS " + row.snils + ", " + std::to_string(row.year) +
                   " quarter " + std::to_string(row.quarter) + ")");
        throw;
    }
}

// The paid sums of ImpTable by (SNILS, year, quarter, category), read in one
// pass instead of one Locate per report row; the first row in index order
// wins, as Locate's would.
class PaidSums {
public:
    // An inactive or empty ImpTable leaves the map empty: every read then leaves the paid sums as
    // they were, and leaveCursor moves nothing.
    explicit PaidSums(Table& imports) : m_imports(imports) {
        if (!imports.Active() || imports.RecordCount() == 0)
            return;
        m_sums.reserve(static_cast<std::size_t>(imports.RecordCount()));
        const std::size_t snils = columnAt(imports, "SNILS"), god = columnAt(imports, "God"),
                          kvartal = columnAt(imports, "Kvartal"),
                          category = columnAt(imports, "Category"),
                          strUpl = columnAt(imports, "StrUpl"),
                          nakUpl = columnAt(imports, "NakUpl");
        walkRows(imports, [&](const std::vector<Value>& row) {
            keyOf(m_key, textAt(row, snils), wholeAt(row, god), wholeAt(row, kvartal),
                  textAt(row, category));
            // try_emplace keeps the first row of each key in walk order, the row a Locate would
            // have found.
            m_sums.try_emplace(m_key, Paid{moneyAt(row, strUpl), moneyAt(row, nakUpl)});
        });
    }

    void read(ReportRow& row) {
        keyOf(m_key, row.snils, row.year, row.quarter, row.category);
        const auto found = m_sums.find(m_key);
        if (found == m_sums.end())
            return;
        row.paidStr = found->second.str;
        row.paidNak = found->second.nak;
        // Only keys actually found are remembered, so the cursor ends on the last row that
        // supplied sums.
        m_lastFound = {Value(row.snils), Value(std::int64_t(row.year)),
                       Value(std::int64_t(row.quarter)), Value(row.category)};
    }

    // ImpTable's current row: the last one found, as after a Locate for each row.
    void leaveCursor() {
        if (!m_lastFound.empty())
            m_imports.Locate(kFields, m_lastFound);
    }

private:
    static constexpr const char* kFields = "SNILS;God;Kvartal;Category";
    struct Paid {
        Money str, nak;
    };
    static void keyOf(std::string& key, const std::string& snils, std::int64_t year,
                      std::int64_t quarter, const std::string& category) {
        // SNILS carries its length so that its bytes cannot run into the year's. Category needs
        // none, since nothing follows it.
        const auto snilsSize = static_cast<std::uint32_t>(snils.size());
        key.clear();
        key.append(reinterpret_cast<const char*>(&snilsSize), sizeof snilsSize);
        key += snils;
        key.append(reinterpret_cast<const char*>(&year), sizeof year);
        key.append(reinterpret_cast<const char*>(&quarter), sizeof quarter);
        key += category;
    }

    Table& m_imports;
    std::unordered_map<std::string, Paid> m_sums;
    std::vector<Value> m_lastFound;
    std::string m_key; // reused: no allocation per row
};

class RowSync {
public:
    RowSync(DbfTable& sums, const GorvelSyncOptions& options, SyncLog& log,
            GorvelSyncCounts& counts)
        : m_sums(sums), m_options(options), m_log(log), m_counts(counts) {}

    void run(const ReportRow& row, const std::string& tabNumber) {
        // The sums table's period, not the report's quarter; see targetPeriod.
        const int period = targetPeriod(row.year, row.quarter);
        bool changed = false;
        const bool exists = m_sums.Locate("CODE;Period;God;TAR",
                                          {Value(tabNumber), Value(std::int64_t(period)),
                                           Value(std::int64_t(row.year)), Value(row.category)});
        // Every row that reaches here counts as compared, including a missing row later skipped
        // for its zero total.
        ++m_counts.compared;
        if (exists) {
            m_log.append("     запись обнаружена, проверка соответствия...");
            const Pair pairs[] = {
                {row.debtStr, "ZADSK", "стр. часть задолженность"},
                {row.debtNak, "ZADNK", "нак. часть задолженность"},
                {row.paidStr, "UPLS", "стр. часть оплата"},
                {row.paidNak, "UPLN", "нак. часть оплата"},
            };
            for (const Pair& p : pairs) {
                // A stored number beyond the range of money raises Error naming the table, field
                // and record, ending the run.
                const Money stored = m_sums.asMoney(p.field);
                if (stored == p.report)
                    continue;
                changed = true;
                m_log.append(std::string("     ! расхождение ") + p.what + ": " + amount(p.report) +
                             " по отчету, " + amount(stored) + " по данным Gorvel");
            }
            if (!changed) {
                m_log.append("      + данные идентичны.");
                ++m_counts.equal;
            } else {
                ++m_counts.differing;
                // The record is only opened for editing here; write sets every field and posts it.
                if (m_options.overwrite)
                    m_sums.Edit();
            }
        } else {
            // A missing row whose four sums total zero is left out: it is neither counted as
            // missing nor logged nor appended.
            const Money total = sumOf(row);
            if (total == Money())
                return;
            ++m_counts.missing;
            m_log.append("     ! запись не обнаружена, добавляем. Код:" + tabNumber + " год:" +
                         std::to_string(row.year) + " квартал:" + std::to_string(row.quarter) +
                         " страховая(уплачено:" + amount(row.paidStr) + " задолженность:" +
                         amount(row.debtStr) + ") накопительная(уплачено:" + amount(row.paidNak) +
                         " задолженность:" + amount(row.debtNak) + ")");
            if (m_options.overwrite) {
                changed = true;
                // A new record with every field blank, filled in by write.
                m_sums.Insert();
            }
        }
        // For an existing record, changed is set by any difference even without overwrite, so both
        // conditions are needed before writing.
        if (changed && m_options.overwrite) {
            write(row, tabNumber, period);
            ++(exists ? m_counts.rewritten : m_counts.appended);
        }
    }

private:
    struct Pair {
        Money report;
        const char* field;
        const char* what;
    };

    std::string amount(Money m) const { return logAmount(m, m_options.separator); }

    void write(const ReportRow& row, const std::string& tabNumber, int period) {
        // CODE and TAR are fields of the lookup key, so text too wide for them raises Error
        // instead of being cut. Post re-checks the file under a lock and raises Error when another
        // program has changed it.
        m_sums.setField("CODE", tabNumber);
        m_sums.setField("TAR", row.category);
        m_sums.setField("Period", period);
        m_sums.setField("God", row.year);
        m_sums.setField("UPLS", row.paidStr);
        m_sums.setField("ZADSK", row.debtStr);
        m_sums.setField("UPLN", row.paidNak);
        m_sums.setField("ZADNK", row.debtNak);
        m_sums.Post();
    }

    DbfTable& m_sums;
    const GorvelSyncOptions& m_options;
    SyncLog& m_log;
    GorvelSyncCounts& m_counts;
};

void syncRows(WorkingTables& tables, DbfTable& staff, DbfTable& sums,
              const GorvelSyncOptions& options, SyncLog& log, GorvelSyncCounts& counts) {
    Table& report = tables.ResTable;
    RowSync rowSync(sums, options, log, counts);
    PaidSums paid(tables.ImpTable);
    std::string lastSnils;
    std::string tabNumber;
    const std::size_t snils = columnAt(report, "SNILS"), god = columnAt(report, "God"),
                      period = columnAt(report, "Period"), cat = columnAt(report, "Cat"),
                      strItog = columnAt(report, "StrItog"), nakItog = columnAt(report, "NakItog");
    // Row i of the index order, walked forward: what RecNo := i gives.
    walkRows(report, [&](const std::vector<Value>& values) {
        ReportRow row;
        row.snils = textAt(values, snils);
        // The staff table is searched only when SNILS differs from the previous row's. Rows of one
        // SNILS that follow each other share one lookup and, on failure, one count in
        // withoutTabNumber.
        if (row.snils != lastSnils) {
            lastSnils = row.snils;
            log.append("  - определяем таб.номер для СНИЛС:" + row.snils);
            if (staff.Locate("ATTR01", {Value(row.snils)})) {
                tabNumber = staff.asString("CODE");
                log.append("   - таб.номер найден: " + tabNumber);
            } else {
                tabNumber.clear();
                log.append("   ! таб.номер не найден");
                ++counts.withoutTabNumber;
            }
        }
        // Rows of a SNILS without a tab number are skipped entirely, not even counted as compared.
        if (tabNumber.empty())
            return;
        row.year = static_cast<int>(wholeAt(values, god));
        row.quarter = static_cast<int>(wholeAt(values, period));
        row.category = textAt(values, cat);
        row.debtStr = moneyAt(values, strItog);
        row.debtNak = moneyAt(values, nakItog);
        log.append("    Обрабатывается период:" + std::to_string(row.year) + " год " +
                   std::to_string(row.quarter) + " квартал");
        paid.read(row);
        rowSync.run(row, tabNumber);
    });
    // The report's cursor where stepping through every row leaves it.
    if (report.RecordCount() > 0)
        report.Last();
    paid.leaveCursor();
}

} // namespace

std::vector<std::string> gorvelTableFiles(const std::string& dataDir) {
    std::vector<std::string> files;
    for (const char* table :
         {"ZP/ZP_TAB/zp_tab03.dbf", "ZP/ZP_OPER/zp_sumPF.dbf", "ZP/ZP_TAB/zp_tab52.dbf"})
        if (auto found = findPath(dataDir, table, EntryKind::Any))
            files.push_back(std::move(*found));
    return files;
}

std::string logAmount(Money amount, char separator) {
    return amount.toFixed(2, separator);
}

int targetPeriod(int year, int quarter) {
    // 2010's first quarter maps to period 2 and its second to period 4; any other pair keeps its
    // quarter, e.g. (2011, 3) gives 3.
    if (year == 2010 && quarter == 1)
        return 2;
    if (year == 2010 && quarter == 2)
        return 4;
    return quarter;
}

GorvelSyncCounts runGorvelSync(WorkingTables& tables, const GorvelSyncOptions& options,
                               SyncLog& log) {
    GorvelSyncCounts counts;
    log.clear();
    if (options.categoryMode) {
        log.append(kRefusal);
        return counts;
    }
    std::string staffPath, sumsPath;
    if (!checkDataFolder(options.dataDir, log, staffPath, sumsPath))
        return counts;
    log.append("2. Синхронизация данных");
    // An empty report stops the run before either table is opened.
    if (tables.ResTable.RecordCount() < 1) {
        log.append("  отчет пуст!");
        return counts;
    }
    if (cp866Available())
        log.append(" cp installed");
    // Declared in this order, closed in the reverse one: the staff table first.
    // A comparison only reads: it works on a read-only file or mount too.
    DbfTable sums(sumsPath,
                  options.overwrite ? DbfTable::Access::ReadWrite : DbfTable::Access::ReadOnly,
                  options.separator);
    using Use = DbfTable::Use;
    // Every field the run reads or writes is checked before any row is touched, so a table of
    // another layout fails at once with an Error naming the field.
    sums.requireFields({{"CODE", Use::Text},
                        {"TAR", Use::Text},
                        {"Period", Use::Number},
                        {"God", Use::Number},
                        {"UPLS", Use::Number},
                        {"ZADSK", Use::Number},
                        {"UPLN", Use::Number},
                        {"ZADNK", Use::Number}});
    if (options.overwrite)
        warnOfIndex(sums, log);
    // Opened read-only and after the sums table, so on an exception the destructors close it
    // first, dropping any pending row without raising.
    DbfTable staff(staffPath, DbfTable::Access::ReadOnly, options.separator);
    syncRows(tables, staff, sums, options, log, counts);
    // Closed explicitly so that a failure to write back the sums table raises Error here instead
    // of being lost in a destructor.
    staff.Close();
    sums.Close();
    return counts;
}

} // namespace quarlex
