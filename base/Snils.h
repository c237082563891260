#pragma once
// The check number of a SNILS, as the fund's checkers test it: each of the
// nine digits times its weight 9, 8, ..., 1 from the left, summed; a sum
// below 100 is the check number itself, 100 and 101 give 00, a larger sum is
// taken modulo 101 and read by the same rule. Numbers up to 001-001-998 were
// issued before the rule and are not checked.
#include <string_view>

namespace quarlex {

enum class SnilsCheck {
    Valid,
    Wrong,     // eleven digits whose check number does not match
    Unchecked, // issued before the rule
    NotSnils,  // not eleven digits (with or without '-' and blanks)
};

// The check number of nine digits.
int snilsCheckNumber(std::string_view nineDigits);

// `snils` as the reports write it ("112-233-445 95") or as eleven digits.
SnilsCheck checkSnils(std::string_view snils);

} // namespace quarlex
