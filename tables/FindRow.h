#pragma once
// The grids' find: the next or previous row of a working table, in index
// order, whose SNILS starts with the digits typed or whose surname holds the
// letters typed. The engine steps through a table at about 100 ns a row, too
// slow for 400,000 rows at a keypress; so the two columns the find reads are
// read once in index order, the SNILS as digits and the surname folded, and
// kept beside the table while its rows stay as they are. A search is then a
// pass over a few megabytes of text. No grid model is involved.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "tables/Table.h"

namespace quarlex {

struct FindQuery {
    enum class Kind { None, Snils, Name };
    Kind kind = Kind::None;
    // The digits of a SNILS prefix, or the part of a surname folded with
    // foldForFind.
    std::string text;

    // Digits with or without '-' and blanks are a SNILS prefix; anything else
    // with a letter or digit in it is part of a surname; blank text is None.
    static FindQuery parse(std::string_view typed);
};

// Letters lowered (Latin and Cyrillic), "ё" as "е"; other bytes unchanged.
void foldForFind(std::string_view text, std::string& out);

struct FindResult {
    int row = -1;         // 0-based in index order; -1 when nothing matches
    bool wrapped = false; // found only past the end (or the start) of the table
};

// The searchable text of one table. The surname is the "LName" column, or
// the first word of "FIO" where the table has none. A closed table has no
// rows to find.
class FindIndex {
public:
    explicit FindIndex(const Table& table) : m_table(table) {}

    // Reads the two columns again when the table changed since they were read.
    void update();

    // Looks after row `from` (forward) or before it (backward), going round
    // the end once. `from` is the current row, -1 for none: forward then
    // starts at the first row, backward at the last. Updates first.
    FindResult find(const FindQuery& query, int from, bool forward);

    int rowCount() const { return static_cast<int>(m_snilsStart.size()); }

private:
    // The row holding byte `at` of a column's text.
    static int rowAt(const std::vector<std::uint32_t>& starts, std::size_t at);

    const Table& m_table;
    bool m_read = false;
    std::uint64_t m_generation = 0;
    // Each row's value preceded by '\0', rows in index order; where each starts.
    std::string m_snils, m_names;
    std::vector<std::uint32_t> m_snilsStart, m_nameStart;
};

// One search of a table read for it alone.
FindResult findRow(const Table& table, const FindQuery& query, int from, bool forward);

} // namespace quarlex
