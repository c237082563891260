/*
 * Turns Money into text and back, and rounds it. parse reads a sign, digits with at most one
 * separator and an optional exponent, then scales the significant digits by a power of ten into an
 * unsigned magnitude checked against the 64-bit limit, rounding dropped digits half to even.
 * toFixed rounds the magnitude half away from zero to the asked places and prints it, and rounded
 * and roundedWhole round the units to a divisor by the chosen rule. fromWhole and overflow raise
 * MoneyOverflow where a value leaves the range.
 */
#include "base/Money.h"

#include <cstdint>
#include <limits>

#include "base/Error.h"
#include "base/WholeNumber.h"

namespace quarlex {

namespace {

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// Exponents beyond this are clamped: they already overflow or round to zero.
constexpr std::int64_t kExponentCap = 1'000'000'000;

// Called here only with 0 to 4, so the product never overflows.
constexpr std::int64_t pow10(int n) {
    std::int64_t r = 1;
    while (n-- > 0)
        r *= 10;
    return r;
}

} // namespace

std::optional<Money> Money::parse(std::string_view text, char decimalSeparator) {
    const std::string_view s = trimBlanks(text);
    std::size_t i = 0;
    bool negative = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-'))
        negative = s[i++] == '-';

    // Significant digits (leading zeros dropped) and the count of fraction digits.
    std::string digits;
    std::int64_t fractionDigits = 0;
    bool anyDigit = false, seenSeparator = false;
    for (; i < s.size(); ++i) {
        char c = s[i];
        if (isDigit(c)) {
            anyDigit = true;
            if (seenSeparator)
                ++fractionDigits;
            // Leading zeros are dropped but still counted as fraction digits: "0.05" keeps digits
            // "5" with fractionDigits 2.
            if (!(digits.empty() && c == '0'))
                digits += c;
        } else if (c == decimalSeparator && !seenSeparator) {
            seenSeparator = true;
        } else {
            break;
        }
    }
    if (!anyDigit)
        return std::nullopt;

    std::int64_t exponent = 0;
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        ++i;
        bool expNegative = false;
        if (i < s.size() && (s[i] == '+' || s[i] == '-'))
            expNegative = s[i++] == '-';
        if (i >= s.size() || !isDigit(s[i]))
            return std::nullopt;
        // Once the cap is reached, further exponent digits are still consumed but no longer change
        // the value.
        for (; i < s.size() && isDigit(s[i]); ++i)
            if (exponent < kExponentCap)
                exponent = exponent * 10 + (s[i] - '0');
        if (expNegative)
            exponent = -exponent;
    }
    if (i != s.size())
        return std::nullopt;
    if (digits.empty())
        return Money();

    // value * 10^4 = digits * 10^shift
    std::int64_t shift = exponent - fractionDigits + 4;
    std::int64_t kept = static_cast<std::int64_t>(digits.size());
    if (shift < 0)
        kept += shift; // digits beyond this position are rounded away
    // One more for a negative value, so that the 64-bit minimum can be read.
    const std::uint64_t limit =
        static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()) + (negative ? 1 : 0);
    // magnitude * 10 + digit, or false when that passes the limit
    auto push = [limit](std::uint64_t& m, unsigned digit) {
        if (m > (limit - digit) / 10)
            return false;
        m = m * 10 + digit;
        return true;
    };
    // A magnitude past 20 digits cannot fit 64 bits, and rejecting it here keeps the zero-pushing
    // loop short under a huge exponent.
    if (shift > 0 && static_cast<std::int64_t>(digits.size()) + shift > 20)
        return std::nullopt;

    std::uint64_t magnitude = 0;
    for (std::int64_t k = 0; k < kept; ++k)
        if (!push(magnitude, static_cast<unsigned>(digits[static_cast<std::size_t>(k)] - '0')))
            return std::nullopt;
    for (std::int64_t k = 0; k < shift; ++k)
        if (!push(magnitude, 0))
            return std::nullopt;
    // kept < 0: every significant digit lies below the first dropped place,
    // so the value is under half a unit and rounds to zero.
    if (shift < 0 && kept >= 0) {
        // The first dropped digit decides; the rest only breaks a tie.
        const auto at = static_cast<std::size_t>(kept);
        const int first = digits[at] - '0';
        const bool restNonZero = digits.find_first_not_of('0', at + 1) != std::string::npos;
        // For "0.00025" the digits are "25" and shift is -1: the magnitude is 2, the dropped digit
        // is an exact 5 and 2 is even, so it stays 2.
        const bool up = first > 5 || (first == 5 && (restNonZero || (magnitude & 1) != 0));
        if (up && ++magnitude > limit)
            return std::nullopt;
    }
    if (negative && magnitude != 0)
        return Money(static_cast<std::int64_t>(-static_cast<std::int64_t>(magnitude - 1) - 1));
    return Money(static_cast<std::int64_t>(magnitude));
}

std::string Money::toFixed(int decimals, char decimalSeparator) const {
    if (decimals < 0)
        decimals = 0;
    if (decimals > 4)
        decimals = 4;
    const auto divisor = static_cast<std::uint64_t>(pow10(4 - decimals));
    // The magnitude is negated in unsigned arithmetic, so the 64-bit minimum does not overflow.
    std::uint64_t magnitude = m_units < 0 ? ~static_cast<std::uint64_t>(m_units) + 1
                                          : static_cast<std::uint64_t>(m_units);
    std::uint64_t q = magnitude / divisor;
    // With 2 decimals the divisor is 100: 12345 units give 123 and "1.23", while 12350 units round
    // up to 124 and "1.24".
    if (divisor > 1 && magnitude % divisor * 2 >= divisor)
        ++q;
    const auto scale = static_cast<std::uint64_t>(pow10(decimals));
    std::string out;
    if (m_units < 0 && q != 0)
        out += '-'; // no "-0.00" for amounts that round to zero
    out += std::to_string(q / scale);
    if (decimals > 0) {
        std::string frac = std::to_string(q % scale);
        out += decimalSeparator;
        // Pads the fraction with leading zeros, so q % scale of 5 at two places prints as "05".
        out.append(static_cast<std::size_t>(decimals) - frac.size(), '0');
        out += frac;
    }
    return out;
}

void Money::overflow(Money a, const char* op, Money b) {
    throw MoneyOverflow("The amount " + a.toFixed(4) + " " + op + " " + b.toFixed(4) +
                        " is out of the range of money");
}

std::optional<Money> Money::tryFromWhole(std::int64_t whole) {
    std::int64_t units = 0;
    if (__builtin_mul_overflow(whole, kScale, &units))
        return std::nullopt;
    return Money(units);
}

Money Money::fromWhole(std::int64_t whole) {
    if (const std::optional<Money> m = tryFromWhole(whole))
        return *m;
    throw MoneyOverflow("The amount " + std::to_string(whole) + " is out of the range of money");
}

std::int64_t Money::rounded(std::int64_t divisor, Rounding rule) const {
    // Division truncates toward zero and the remainder takes the sign of the units, so a round-up
    // steps away from zero. Under HalfToEven, 25000 units over 10000 stay 2 while 35000 become 4.
    std::int64_t q = m_units / divisor;
    const std::int64_t r = m_units % divisor;
    const std::int64_t twice = 2 * (r < 0 ? -r : r);
    const bool up = rule == Rounding::HalfAwayFromZero
                        ? twice >= divisor
                        : twice > divisor || (twice == divisor && q % 2 != 0);
    if (up)
        q += r < 0 ? -1 : 1;
    return q;
}

std::int64_t Money::roundedWhole() const {
    std::int64_t q = m_units / kScale, r = m_units % kScale;
    // Ties go away from zero on both sides: -15000 units give q -1 and r -5000, and r * 2 equals
    // -kScale, so the result is -2.
    if (r * 2 >= kScale)
        ++q;
    else if (r * 2 <= -kScale)
        --q;
    return q;
}

} // namespace quarlex
