/*
 * Checks that period keys built from a year and a quarter sort in time order and split back into
 * their parts, and how an empty, integer, money or text Value renders as text.
 */
#include <gtest/gtest.h>

#include "tables/Period.h"
#include "tables/Value.h"

namespace quarlex {
namespace {

TEST(Period, KeyOrdersByTime) {
    static_assert(quarlex::periodKey(2011, 4) == 20114);
    static_assert(quarlex::periodKey(2010, 4) < quarlex::periodKey(2011, 1));
    static_assert(quarlex::periodKey(2011, 1) < quarlex::periodKey(2011, 2));
    EXPECT_EQ(quarlex::periodYear(20114), 2011);
    EXPECT_EQ(quarlex::periodQuarter(20114), 4);
}

TEST(Value, Text) {
    using quarlex::Value;
    EXPECT_EQ(quarlex::valueToText(Value()), "");
    EXPECT_EQ(quarlex::valueToText(Value(std::int64_t(-12))), "-12");
    // Money::fromUnits(-5000) renders as -0.5000, so in this text form 5000 units make half of one
    // whole, shown with four decimals.
    EXPECT_EQ(quarlex::valueToText(Value(Money::fromUnits(-5000))), "-0.5000");
    EXPECT_EQ(quarlex::valueToText(Value(std::string("ОСН"))), "ОСН");
}

} // namespace
} // namespace quarlex
