/*
 * Finds the next or previous row whose SNILS starts with typed digits, or whose surname contains
 * typed text regardless of case. FindQuery::parse decides which kind a typed string is.
 * FindIndex::update reads the table once per generation into two flat strings, each row's entry
 * opened by '\0' and located by a start offset. FindIndex::find searches those bytes and maps a
 * hit back to its row, wrapping round the table's end.
 */
#include "tables/FindRow.h"

#include <sqlite3.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>

#include "base/Error.h"
#include "tables/SqlTranslator.h"

namespace quarlex {

namespace {

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

std::string_view trimmed(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t'))
        s.remove_suffix(1);
    return s;
}

// A table with an LName column keeps the surname there; otherwise FIO holds the full name, and
// only its first word is searched.
const char* nameColumn(const TableDef& def) {
    return def.field("LName") ? "LName" : "FIO";
}

// The surname of a full name "Фамилия Имя Отчество": its first word.
std::string_view surnameOf(std::string_view name, bool fullName) {
    return fullName ? name.substr(0, name.find(' ')) : name;
}

} // namespace

namespace {

// Lower-cases ASCII and Cyrillic capitals in UTF-8 and turns both forms of Ё into е, so a search
// ignores case and the ё/е spelling. Any other byte is copied unchanged, including a lead byte
// left at the end. For example Д, 0xD0 0x94, becomes 0xD0 0xB4.
void appendFolded(std::string_view text, std::string& out) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c >= 'A' && c <= 'Z') {
            out += static_cast<char>(c + ('a' - 'A'));
            continue;
        }
        if ((c == 0xD0 || c == 0xD1) && i + 1 < text.size()) {
            const auto n = static_cast<unsigned char>(text[i + 1]);
            const bool eLike = (c == 0xD0 && n == 0x81) || (c == 0xD1 && n == 0x91); // Ё ё
            if (eLike) {
                out += "\xD0\xB5";
                ++i;
                continue;
            }
            if (c == 0xD0 && n >= 0x90 && n <= 0x9F) { // А..П -> а..п
                out += static_cast<char>(0xD0);
                out += static_cast<char>(n + 0x20);
                ++i;
                continue;
            }
            if (c == 0xD0 && n >= 0xA0 && n <= 0xAF) { // Р..Я -> р..я
                out += static_cast<char>(0xD1);
                out += static_cast<char>(n - 0x20);
                ++i;
                continue;
            }
        }
        out += static_cast<char>(c);
    }
}

} // namespace

void foldForFind(std::string_view text, std::string& out) {
    out.clear();
    out.reserve(text.size());
    appendFolded(text, out);
}

FindQuery FindQuery::parse(std::string_view typed) {
    FindQuery q;
    typed = trimmed(typed);
    if (typed.empty())
        return q;
    // A SNILS query may carry dashes and spaces between its digits: "112-233 445 95" searches for
    // "11223344595". Any other character, an inner tab included, makes it a name query; blank text
    // stays None.
    std::string digits;
    bool onlySnilsCharacters = true;
    for (const char c : typed) {
        if (isDigit(c))
            digits += c;
        else if (c != '-' && c != ' ')
            onlySnilsCharacters = false;
    }
    if (onlySnilsCharacters && !digits.empty()) {
        q.kind = Kind::Snils;
        q.text = std::move(digits);
        return q;
    }
    q.kind = Kind::Name;
    foldForFind(typed, q.text);
    return q;
}

// Nothing is rebuilt while the table's generation is unchanged. Rows are read in the order of the
// table's index fields, or by rowid when there are none, so the n-th entry is row n of that order.
// m_read stays false until the read finishes, so a read that throws is repeated.
void FindIndex::update() {
    if (m_read && m_generation == m_table.generation())
        return;
    m_snils.clear();
    m_names.clear();
    m_snilsStart.clear();
    m_nameStart.clear();
    m_read = false;
    const std::uint64_t generation = m_table.generation();
    // An inactive table gives an empty index that counts as read for this generation.
    if (!m_table.Active()) {
        m_read = true;
        m_generation = generation;
        return;
    }
    const TableDef& def = m_table.def();
    std::string order;
    for (const std::string& f : def.indexFields)
        order += (order.empty() ? "" : ",") + sqlIdentifier(f);
    const std::string sql = "SELECT " + sqlIdentifier("SNILS") + "," +
                            sqlIdentifier(nameColumn(def)) + " FROM " + sqlIdentifier(def.name) +
                            " ORDER BY " + (order.empty() ? std::string("rowid") : order);
    Database& db = m_table.database();
    const Statement st = db.prepare(sql, def.name);
    const bool fullName = !def.field("LName");
    const auto rows = static_cast<std::size_t>(m_table.RecordCount());
    m_snilsStart.reserve(rows);
    m_nameStart.reserve(rows);
    m_snils.reserve(rows * 12);
    m_names.reserve(rows * 16);
    int rc;
    while ((rc = sqlite3_step(st.get())) == SQLITE_ROW) {
        m_snilsStart.push_back(static_cast<std::uint32_t>(m_snils.size()));
        // Only the SNILS digits are kept, so a stored "112-233-445 95" matches typed digits; a
        // NULL column gives an empty entry.
        m_snils += '\0';
        const auto* snils = sqlite3_column_text(st.get(), 0);
        const int snilsSize = sqlite3_column_bytes(st.get(), 0);
        for (int i = 0; snils && i < snilsSize; ++i)
            if (isDigit(static_cast<char>(snils[i])))
                m_snils += static_cast<char>(snils[i]);
        const auto* name = reinterpret_cast<const char*>(sqlite3_column_text(st.get(), 1));
        const auto nameSize = static_cast<std::size_t>(sqlite3_column_bytes(st.get(), 1));
        m_nameStart.push_back(static_cast<std::uint32_t>(m_names.size()));
        m_names += '\0';
        appendFolded(surnameOf(std::string_view(name, name ? nameSize : 0), fullName), m_names);
    }
    db.check(rc, def.name);
    // A table too large for 32-bit places has no place in a grid anyway.
    if (m_snils.size() > UINT32_MAX || m_names.size() > UINT32_MAX)
        throw Error(def.name + ": таблица слишком велика для поиска");
    m_read = true;
    m_generation = generation;
}

// The row owning byte `at` is the last one whose start lies at or before it: with starts {0, 12,
// 24}, at 12 or 13 gives row 1.
int FindIndex::rowAt(const std::vector<std::uint32_t>& starts, std::size_t at) {
    const auto after = std::upper_bound(starts.begin(), starts.end(), at);
    return static_cast<int>(after - starts.begin()) - 1;
}

FindResult FindIndex::find(const FindQuery& query, int from, bool forward) {
    FindResult result;
    if (query.kind == FindQuery::Kind::None)
        return result;
    update();
    const int rows = rowCount();
    if (rows == 0)
        return result;
    const bool bySnils = query.kind == FindQuery::Kind::Snils;
    const std::string& text = bySnils ? m_snils : m_names;
    const std::vector<std::uint32_t>& starts = bySnils ? m_snilsStart : m_nameStart;
    // A SNILS prefix stands right after its row's '\0'; a surname part
    // anywhere inside its row (it holds no '\0').
    const std::string needle = bySnils ? '\0' + query.text : query.text;
    const std::string_view haystack(text);
    // A `from` past the end is taken as the last row; a negative one means there is no current
    // row.
    if (from >= rows)
        from = rows - 1;
    // The first match lying wholly in [begin, end), as a byte position.
    auto matchIn = [&](std::size_t begin, std::size_t end) -> std::size_t {
        if (begin >= end || end - begin < needle.size())
            return std::string_view::npos;
        const void* hit =
            ::memmem(haystack.data() + begin, end - begin, needle.data(), needle.size());
        return hit ? static_cast<std::size_t>(static_cast<const char*>(hit) - haystack.data())
                   : std::string_view::npos;
    };
    auto firstIn = [&](std::size_t begin, std::size_t end) -> int {
        const std::size_t at = matchIn(begin, end);
        return at == std::string_view::npos ? -1 : rowAt(starts, at);
    };
    auto lastIn = [&](std::size_t begin, std::size_t end) -> int {
        std::size_t last = std::string_view::npos;
        // Each later match is sought one byte past the previous one, so the final match found lies
        // in the latest row.
        for (std::size_t at = matchIn(begin, end); at != std::string_view::npos;
             at = matchIn(at + 1, end))
            last = at;
        return last == std::string_view::npos ? -1 : rowAt(starts, last);
    };
    auto startOf = [&](int row) -> std::size_t {
        return row >= rows ? text.size() : starts[static_cast<std::size_t>(row)];
    };
    // Forward searches from the row after `from` to the end, then wraps to the start up to and
    // including `from`. With 5 rows and from 2, that is rows 3–4, then 0–2. Backward searches the
    // rows before `from`, then wraps from `from` to the end. A negative `from` scans the whole
    // table once.
    if (forward) {
        result.row = firstIn(startOf(from + 1), text.size());
        if (result.row < 0) {
            result.row = firstIn(0, startOf(from + 1));
            result.wrapped = result.row >= 0;
        }
    } else {
        const int before = from < 0 ? rows : from;
        result.row = lastIn(0, startOf(before));
        if (result.row < 0 && from >= 0) {
            result.row = lastIn(startOf(from), text.size());
            result.wrapped = result.row >= 0;
        }
    }
    return result;
}

// Builds a fresh index for this one search, so the whole table is read on each call.
FindResult findRow(const Table& table, const FindQuery& query, int from, bool forward) {
    FindIndex index(table);
    return index.find(query, from, forward);
}

} // namespace quarlex
