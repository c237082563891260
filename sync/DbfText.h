#pragma once
// How the payroll table's fields hold their values as text: what DbfTable's
// reading, lookups and writing share.
#include <optional>
#include <string_view>

#include "base/Money.h"

namespace quarlex::dbf {

inline constexpr char kEndMark = 0x1A;
inline constexpr char kDeleted = '*';

// Blanks (and the NULs some programs pad with) after the value.
inline std::string_view dropTrailing(std::string_view s) {
    while (!s.empty() && (s.back() == ' ' || s.back() == '\0'))
        s.remove_suffix(1);
    return s;
}

inline std::string_view dropBlanks(std::string_view s) {
    s = dropTrailing(s);
    while (!s.empty() && (s.front() == ' ' || s.front() == '\0'))
        s.remove_prefix(1);
    return s;
}

// A number given to the table: with the separator in force or '.'.
inline std::optional<Money> parseGivenNumber(std::string_view text, char separator) {
    if (auto m = Money::parse(text, separator))
        return m;
    return Money::parse(text, '.');
}

} // namespace quarlex::dbf
