/*
 * Strips '-' and blanks from a SNILS and refuses any other character or any count other than
 * eleven digits. It passes numbers at or below the last unchecked one without a test. Otherwise it
 * compares the last two digits with snilsCheckNumber of the first nine.
 */
#include "base/Snils.h"

#include <string>

namespace quarlex {

namespace {

// The highest number issued before the check rule: 001-001-998.
constexpr long kLastUnchecked = 1001998;

} // namespace

int snilsCheckNumber(std::string_view nineDigits) {
    int sum = 0;
    for (std::size_t i = 0; i < nineDigits.size() && i < 9; ++i)
        sum += (nineDigits[i] - '0') * static_cast<int>(9 - i);
    // A sum of 100 or 101 stays here and turns into 0 below; 203 becomes 203 % 101 = 1.
    if (sum > 101)
        sum %= 101;
    return sum < 100 ? sum : 0;
}

SnilsCheck checkSnils(std::string_view snils) {
    std::string digits;
    for (const char c : snils) {
        if (c >= '0' && c <= '9')
            digits += c;
        else if (c != '-' && c != ' ')
            return SnilsCheck::NotSnils;
    }
    if (digits.size() != 11)
        return SnilsCheck::NotSnils;
    if (std::stol(digits.substr(0, 9)) <= kLastUnchecked)
        return SnilsCheck::Unchecked;
    const int stated = (digits[9] - '0') * 10 + (digits[10] - '0');
    return stated == snilsCheckNumber(std::string_view(digits).substr(0, 9)) ? SnilsCheck::Valid
                                                                             : SnilsCheck::Wrong;
}

} // namespace quarlex
