#pragma once
// The grids' find: the next or previous row of a working table, in index
// order, whose SNILS starts with the digits typed or whose surname holds the
// letters typed. It runs inside the engine over the two columns it reads, so
// that a grid of 400,000 rows answers a keypress at once; no model or copy
// of the table is involved.
#include <string>
#include <string_view>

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

// Looks after row `from` (forward) or before it (backward), going round the
// end once. `from` is the current row, -1 for none: forward then starts at
// the first row, backward at the last. The surname is the "LName" column, or
// the first word of "FIO" where the table has none. A closed table has no rows to find.
FindResult findRow(const Table& table, const FindQuery& query, int from, bool forward);

} // namespace quarlex
