#pragma once
// Money: a signed 64-bit count of ten-thousandths. Sums and differences are
// exact and checked: one that leaves the 64-bit range raises MoneyOverflow
// (tables/Error.h), never a wrapped number. Every conversion from and to text
// goes through this type.
#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quarlex {

class Money {
public:
    static constexpr std::int64_t kScale = 10000;

    constexpr Money() = default;
    static constexpr Money fromUnits(std::int64_t units) { return Money(units); }
    // A whole number of roubles; MoneyOverflow when it does not fit.
    static Money fromWhole(std::int64_t whole);
    // The same, empty when it does not fit (the caller names the place).
    static std::optional<Money> tryFromWhole(std::int64_t whole);
    constexpr std::int64_t units() const { return m_units; }

    // Decimal text ("1234.56", "-0.5", "1e3", surrounding blanks allowed) with the
    // given decimal separator; the value times 10000 rounded to the nearest
    // integer, a tie going to the even neighbour. Empty optional when the text is
    // not a decimal number or does not fit.
    static std::optional<Money> parse(std::string_view text, char decimalSeparator = '.');

    // Fixed-point text with exactly `decimals` places (0 to 4), '-' when negative,
    // no grouping; rounding to fewer places goes half away from zero.
    std::string toFixed(int decimals, char decimalSeparator = '.') const;

    // The two ways a tie is rounded, each where the system always rounded so:
    // displayed and written amounts go half away from zero (what a printed
    // "%.2f" shows), an amount stored into a whole-number column goes to the
    // even neighbour (the table engine's own rounding of a float).
    enum class Rounding { HalfAwayFromZero, HalfToEven };

    // Rounded to a whole number of hundredths (half away from zero), as a count
    // of hundredths: what a two-decimal display shows.
    std::int64_t roundedCents() const { return rounded(100, Rounding::HalfAwayFromZero); }
    // Rounded to whole roubles by `rule`.
    std::int64_t roundedWhole(Rounding rule) const { return rounded(kScale, rule); }

    // Rounded to a whole number (half away from zero): a number stored with
    // decimals read where a whole number is asked for.
    std::int64_t roundedWhole() const;

    Money operator+(Money o) const {
        std::int64_t r = 0;
        if (__builtin_add_overflow(m_units, o.m_units, &r))
            overflow(*this, "+", o);
        return Money(r);
    }
    Money operator-(Money o) const {
        std::int64_t r = 0;
        if (__builtin_sub_overflow(m_units, o.m_units, &r))
            overflow(*this, "-", o);
        return Money(r);
    }
    Money operator-() const { return Money() - *this; }
    Money& operator+=(Money o) { return *this = *this + o; }
    Money& operator-=(Money o) { return *this = *this - o; }
    constexpr auto operator<=>(const Money&) const = default;
    constexpr bool isNegative() const { return m_units < 0; }

private:
    constexpr explicit Money(std::int64_t units) : m_units(units) {}
    [[noreturn]] static void overflow(Money a, const char* op, Money b);
    // m_units / divisor, rounded by `rule`.
    std::int64_t rounded(std::int64_t divisor, Rounding rule) const;
    std::int64_t m_units = 0;
};

} // namespace quarlex
