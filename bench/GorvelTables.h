/*
 * Writes a staff table and a sums table as dBASE III files into a DATA folder, and fills ResTable
 * with the report they are compared against. Both hold persons times periods rows, and person p
 * gets code 10000+p and benchSnils(100000+p*7) in both. Each row index follows planOf: debts
 * equal, the insurance debt 100 units higher, or the sums row left out. writeTables and fillReport
 * must get the same persons and periods, or their row indices stop lining up.
 */
#pragma once
// The accounting program's DATA folder of the synchronisation benchmarks, and
// the report it is compared with: PERSONS employees with PERIODS quarters
// each; every tenth report row differs from the sums table, the one four
// rows later is missing from it.
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "FillImpTable.h"
#include "tables/WorkingTables.h"

namespace quarlex::bench {

namespace fs = std::filesystem;

struct Field {
    const char* name;
    char type;
    int width, decimals;
};

// A dBASE III table written byte by byte; the rows' fields already formatted.
class DbfWriter {
public:
    DbfWriter(const fs::path& path, std::vector<Field> fields, int rows)
        : m_out(path, std::ios::binary), m_fields(std::move(fields)) {
        // Each record starts with one deletion-flag byte. For the staff table the length is
        // 1+6+40+14+8 = 69.
        int length = 1;
        for (const Field& f : m_fields)
            length += f.width;
        std::string header(32, '\0');
        header[0] = 0x03;
        header[1] = 126;
        header[2] = 1;
        header[3] = 1;
        // The header holds the row count, the header length and the record length; those two
        // lengths take two bytes each. The header length counts 32 bytes, 32 more per field, and
        // the 0x0D terminator: four fields give 161.
        put(header, 4, static_cast<unsigned>(rows), 4);
        put(header, 8, static_cast<unsigned>(32 + 32 * m_fields.size() + 1), 2);
        put(header, 10, static_cast<unsigned>(length), 2);
        header[29] = 0x65;
        for (const Field& f : m_fields) {
            std::string d(32, '\0');
            d.replace(0, std::string(f.name).size(), f.name);
            d[11] = f.type;
            d[16] = static_cast<char>(f.width);
            d[17] = static_cast<char>(f.decimals);
            header += d;
        }
        header += '\x0D';
        m_out << header;
    }
    // Appends the 0x1A end-of-file byte before m_out closes the stream.
    ~DbfWriter() { m_out << '\x1A'; }

    void row(const std::vector<std::string>& values) {
        // The leading blank marks the record as not deleted. Precondition: values has one entry
        // per field, and none is longer than its field's width.
        std::string record = " ";
        for (std::size_t i = 0; i < m_fields.size(); ++i) {
            const std::string& v = values[i];
            const std::string pad(static_cast<std::size_t>(m_fields[i].width) - v.size(), ' ');
            // Numeric fields are right-aligned and all others left-aligned, so a width-4 'N' field
            // holding "2002" gets no padding.
            record += m_fields[i].type == 'N' ? pad + v : v + pad;
        }
        m_out << record;
    }

private:
    // Writes little-endian, low byte first: 161 in two bytes becomes 0xA1, 0x00.
    static void put(std::string& s, std::size_t at, unsigned value, int bytes) {
        for (int i = 0; i < bytes; ++i)
            s[at + static_cast<std::size_t>(i)] = static_cast<char>((value >> (8 * i)) & 0xFF);
    }
    std::ofstream m_out;
    std::vector<Field> m_fields;
};

inline std::string code(int person) {
    // Person 0 gets "10000"; codes stay within the 6-character CODE field up to person 89999.
    return std::to_string(10000 + person);
}

// The report row's place in the plan: every tenth row differs, the next one
// is missing from the sums table.
enum class Plan { Equal, Differing, Missing };
inline Plan planOf(int row) {
    // Rows 3, 13, 23 and so on differ; rows 7, 17, 27 and so on are missing.
    return row % 10 == 3 ? Plan::Differing : row % 10 == 7 ? Plan::Missing : Plan::Equal;
}

// Paid sums of every row as FillImpTable stores them; the debts here.
constexpr std::int64_t kDebtStr = 345600, kDebtNak = 12300;

inline void writeTables(const fs::path& data, int persons, int periods) {
    fs::create_directories(data / "ZP" / "ZP_TAB");
    fs::create_directories(data / "ZP" / "ZP_OPER");
    {
        DbfWriter staff(data / "ZP" / "ZP_TAB" / "zp_tab03.dbf",
                        {{"CODE", 'C', 6, 0},
                         {"FIO", 'C', 40, 0},
                         {"ATTR01", 'C', 14, 0},
                         {"DATEP", 'D', 8, 0}},
                        persons);
        for (int p = 0; p < persons; ++p)
            staff.row({code(p), "\x88\xa2\xa0\xad\xae\xa2 \x88\xa2\xa0\xad",
                       benchSnils(100000 + p * 7), "20100101"});
    }
    // The header promises this count, so the filler loop below tops the sums table up after the
    // missing rows are skipped.
    const int rows = persons * periods;
    DbfWriter sums(data / "ZP" / "ZP_OPER" / "zp_sumPF.dbf",
                   {{"CODE", 'C', 6, 0},
                    {"GOD", 'N', 4, 0},
                    {"PERIOD", 'N', 1, 0},
                    {"TAR", 'C', 10, 0},
                    {"UPLS", 'N', 12, 2},
                    {"ZADSK", 'N', 12, 2},
                    {"UPLN", 'N', 12, 2},
                    {"ZADNK", 'N', 12, 2},
                    {"DATEZ", 'D', 8, 0}},
                   rows);
    const std::string osn = "\x8e\x91\x8d"; // "ОСН" in code page 866
    auto money = [](std::int64_t units) { return quarlex::Money::fromUnits(units).toFixed(2); };
    int written = 0;
    for (int p = 0; p < persons; ++p)
        for (int q = 0; q < periods; ++q) {
            // Same index as fillReport's insertion order. For example, q = 5 gives 2003, quarter
            // 2.
            const int row = p * periods + q;
            const int year = 2002 + q / 4, quarter = q % 4 + 1;
            if (planOf(row) == Plan::Missing)
                continue;
            const std::int64_t debt = planOf(row) == Plan::Differing ? kDebtStr + 100 : kDebtStr;
            sums.row({code(p), std::to_string(year), std::to_string(quarter), osn, money(12000000),
                      money(debt), money(4000000), money(kDebtNak), "20120101"});
            ++written;
        }
    // Rows of employees that left: the table keeps the report's size.
    for (int k = 0; written < rows; ++k, ++written)
        sums.row({std::to_string(90000 + k % 9000), std::to_string(1990 + k / 9000 % 10), "1", osn,
                  money(100), money(100), money(100), money(100), "20000101"});
}

inline void fillReport(quarlex::WorkingTables& tables, int persons, int periods) {
    // Emptied first, so repeated calls do not stack rows; the database is flushed only after every
    // row is posted.
    quarlex::resetTable(tables.ResTable);
    quarlex::Table& res = tables.ResTable;
    for (int p = 0; p < persons; ++p)
        for (int q = 0; q < periods; ++q) {
            res.Insert();
            res.setField("SNILS", benchSnils(100000 + p * 7));
            res.setField("FIO", "Иванов Иван Иванович");
            res.setField("Cat", "ОСН");
            res.setField("God", 2002 + q / 4);
            res.setField("Period", q % 4 + 1);
            res.setField("StrItog", quarlex::Money::fromUnits(kDebtStr));
            res.setField("NakItog", quarlex::Money::fromUnits(kDebtNak));
            res.Post();
        }
    tables.db.flush();
}

} // namespace quarlex::bench
