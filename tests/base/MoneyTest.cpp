/*
 * Tests Money, a signed 64-bit count of ten-thousandths of a currency unit, so 1234.56 is 12345600
 * units and INT64_MAX is 922337203685477.5807. Money::parse reads decimal text with a chosen
 * separator and an optional exponent, rounding ties to the even neighbour. toFixed and
 * roundedCents round half away from zero, and roundedWhole rounds by either rule. Sums and
 * differences beyond 64 bits throw MoneyOverflow instead of wrapping.
 */
#include <gtest/gtest.h>

#include <functional>
#include <limits>

#include "base/Error.h"
#include "base/Money.h"

using quarlex::Money;

namespace {

// One parse case: the text, the decimal separator passed to parse, and the expected count of
// ten-thousandths, or nullopt when the text must be refused.
struct ParseCase {
    const char* text;
    char separator;
    std::optional<std::int64_t> units;
};

class MoneyParse : public ::testing::TestWithParam<ParseCase> {};

TEST_P(MoneyParse, GivesUnitsOrRejects) {
    const auto& c = GetParam();
    auto m = Money::parse(c.text, c.separator);
    if (!c.units) {
        // The message after EXPECT_FALSE is streamed only when the check fails, which is when m
        // holds a value, so m->units() never reads an empty optional.
        EXPECT_FALSE(m.has_value()) << c.text << " -> " << m->units();
    } else {
        ASSERT_TRUE(m.has_value()) << c.text;
        EXPECT_EQ(m->units(), *c.units) << c.text;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MoneyParse,
    ::testing::Values(ParseCase{"1234.56", '.', 12345600}, ParseCase{"12.34567", '.', 123457},
                      ParseCase{"-0.5", '.', -5000}, ParseCase{"+7", '.', 70000},
                      ParseCase{"  42.1 \t", '.', 421000}, ParseCase{"1234,56", ',', 12345600},
                      ParseCase{"1e3", '.', 10000000}, ParseCase{"1.5E-2", '.', 150},
                      ParseCase{"2.5e-4", '.', 2}, ParseCase{".5", '.', 5000},
                      ParseCase{"5.", '.', 50000}, ParseCase{"000012.3400000", '.', 123400},
                      // ties go to the even neighbour, exactly (no binary floating point)
                      ParseCase{"0.00005", '.', 0}, ParseCase{"0.00015", '.', 2},
                      ParseCase{"0.00025", '.', 2}, ParseCase{"-0.00015", '.', -2},
                      ParseCase{"0.000050000000000000001", '.', 1},
                      ParseCase{"1.00004999", '.', 10000}, ParseCase{"0.1", '.', 1000},
                      ParseCase{"1e-30", '.', 0}, ParseCase{"-0.00001", '.', 0},
                      // the extremes of the 64-bit count
                      ParseCase{"922337203685477.5807", '.', INT64_MAX},
                      ParseCase{"-922337203685477.5808", '.', INT64_MIN},
                      ParseCase{"922337203685477.5808", '.', std::nullopt},
                      ParseCase{"1e300", '.', std::nullopt}, ParseCase{"0e999999999999", '.', 0},
                      // not decimal numbers
                      ParseCase{"", '.', std::nullopt}, ParseCase{"   ", '.', std::nullopt},
                      ParseCase{"abc", '.', std::nullopt}, ParseCase{"1,5", '.', std::nullopt},
                      ParseCase{"1.5", ',', std::nullopt}, ParseCase{"1.2.3", '.', std::nullopt},
                      ParseCase{"1e", '.', std::nullopt}, ParseCase{"-", '.', std::nullopt},
                      ParseCase{".", '.', std::nullopt}, ParseCase{"12 3", '.', std::nullopt},
                      ParseCase{"0x10", '.', std::nullopt}, ParseCase{"1 000", '.', std::nullopt}));

// 123450 units is 12.3450, and its tie at two decimals goes away from zero to 12.35. -49 is
// -0.0049, which rounds to zero and is printed without a minus sign.
TEST(Money, ToFixedRoundsHalfAwayFromZero) {
    struct {
        std::int64_t units;
        int decimals;
        char sep;
        const char* text;
    } cases[] = {
        {12345600, 2, '.', "1234.56"},
        {-500000, 2, '.', "-50.00"},
        {123457, 4, '.', "12.3457"},
        {123450, 2, ',', "12,35"},
        {-123450, 2, '.', "-12.35"},
        {123449, 2, '.', "12.34"},
        {5000, 0, '.', "1"},
        {-5000, 0, '.', "-1"},
        {-49, 2, '.', "0.00"},
        {0, 4, '.', "0.0000"},
        {INT64_MIN, 4, '.', "-922337203685477.5808"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Money::fromUnits(c.units).toFixed(c.decimals, c.sep), c.text) << c.units;
}

// The two rules differ only at a tie: half away from zero for what is shown
// or written, to the even neighbour for what is stored as a whole number.
TEST(Money, RoundedWholeByRule) {
    using R = Money::Rounding;
    // 25000 units is 2.5, which gives 3 away from zero and 2 to the even neighbour, while 35000
    // (3.5) gives 4 under both rules.
    struct {
        std::int64_t units;
        std::int64_t awayFromZero;
        std::int64_t toEven;
    } cases[] = {
        {25000, 3, 2}, {35000, 4, 4},  {-25000, -3, -2}, {-35000, -4, -4},
        {24999, 2, 2}, {25001, 3, 3},  {-24999, -2, -2}, {4999, 0, 0},
        {5000, 1, 0},  {-5000, -1, 0}, {15000, 2, 2},    {0, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.units);
        EXPECT_EQ(Money::fromUnits(c.units).roundedWhole(R::HalfAwayFromZero), c.awayFromZero);
        EXPECT_EQ(Money::fromUnits(c.units).roundedWhole(R::HalfToEven), c.toEven);
    }
    // INT64_MIN is -922337203685477.5808. Its fraction is past the half, so it rounds to
    // -922337203685478 without overflowing.
    const Money extreme = Money::fromUnits(std::numeric_limits<std::int64_t>::min());
    EXPECT_EQ(extreme.roundedWhole(R::HalfToEven), -922337203685478);
}

TEST(Money, RoundedCentsAndArithmetic) {
    // 123450 units is 12.345, which gives 1235 cents away from zero, where ties to even would give
    // 1234.
    EXPECT_EQ(Money::fromUnits(123450).roundedCents(), 1235);
    EXPECT_EQ(Money::fromUnits(-123450).roundedCents(), -1235);
    EXPECT_EQ(Money::fromUnits(123449).roundedCents(), 1234);
    // accrued 100.00, paid 150.00: the debt is -50.00, exactly
    Money debt = *Money::parse("100.00") - *Money::parse("150.00");
    EXPECT_EQ(debt.units(), -500000);
    EXPECT_TRUE(debt.isNegative());
    // sums of tenths stay exact where binary floating point would drift
    Money sum;
    for (int i = 0; i < 10; ++i)
        sum += *Money::parse("0.1");
    // Ten additions of 1000 units give exactly 10000, the units of 1.
    EXPECT_EQ(sum, *Money::parse("1"));
}

// A sum or difference beyond 64 bits is an error, never a wrapped amount.
TEST(Money, OverflowIsAnErrorNeverAWrappedAmount) {
    const Money max = Money::fromUnits(std::numeric_limits<std::int64_t>::max());
    const Money min = Money::fromUnits(std::numeric_limits<std::int64_t>::min());
    const Money unit = Money::fromUnits(1);
    struct Case {
        const char* name;
        std::function<Money()> op;
    };
    // fromWhole(922337203685478) would be 9223372036854780000 units, above INT64_MAX of
    // 9223372036854775807, while 922337203685477 still fits.
    const Case cases[] = {
        {"max + unit", [&] { return max + unit; }},
        {"min - unit", [&] { return min - unit; }},
        {"unit - min", [&] { return unit - min; }},
        {"-min", [&] { return -min; }},
        {"max += max",
         [&] {
             Money m = max;
             return m += max;
         }},
        {"min -= unit",
         [&] {
             Money m = min;
             return m -= unit;
         }},
        {"whole 922337203685478", [] { return Money::fromWhole(922337203685478); }},
    };
    for (const Case& c : cases)
        EXPECT_THROW(c.op(), quarlex::MoneyOverflow) << c.name;
    try {
        (void)(min - unit);
    } catch (const quarlex::MoneyOverflow& e) {
        // The message gives both operands in four-decimal form.
        EXPECT_STREQ(e.what(), "The amount -922337203685477.5808 - 0.0001 is out of the range of "
                               "money");
    }
    // The edges themselves are amounts.
    EXPECT_EQ((max - max + min).units(), std::numeric_limits<std::int64_t>::min());
    EXPECT_EQ((-(min + unit)).units(), std::numeric_limits<std::int64_t>::max());
    EXPECT_EQ(Money::fromWhole(-922337203685477).toFixed(0), "-922337203685477");
}

} // namespace
