// The SNILS check number: a table of numbers the fund's checkers accept,
// refuse and do not check, around each step of the rule.
#include <gtest/gtest.h>

#include "base/Snils.h"

namespace quarlex {
namespace {

// One row of the table: the text given to checkSnils, the SnilsCheck it must return, and the
// reason printed when it does not.
struct Case {
    const char* snils;
    SnilsCheck expected;
    const char* why;
};

// By the reasons given, a sum below 100 is itself the check number, 100 and 101 give 00, and
// larger sums are taken modulo 101 first. Numbers up to 001-001-998 are Unchecked whatever their
// check number, and the text must hold exactly eleven digits.
const Case kCases[] = {
    {"112-233-445 95", SnilsCheck::Valid, "sum below 100 is the check number"},
    {"11223344595", SnilsCheck::Valid, "eleven digits without separators"},
    {"011-650-257 99", SnilsCheck::Valid, "sum 99"},
    {"141-008-408 00", SnilsCheck::Valid, "sum 100 gives 00"},
    {"205-132-059 00", SnilsCheck::Valid, "sum 101 gives 00"},
    {"543-546-369 00", SnilsCheck::Valid, "sum 202: modulo 101 is 0"},
    {"999-999-999 01", SnilsCheck::Valid, "sum 405: modulo 101 is 1"},
    {"141-008-408 100", SnilsCheck::NotSnils, "twelve digits"},
    {"112-233-445 59", SnilsCheck::Wrong, "check digits swapped"},
    {"112-233-454 95", SnilsCheck::Wrong, "two digits of the number swapped"},
    {"141-008-408 01", SnilsCheck::Wrong, "sum 100 with 01"},
    {"999-999-999 05", SnilsCheck::Wrong, "modulo taken but wrong"},
    {"001-001-998 00", SnilsCheck::Unchecked, "the last number issued before the rule"},
    {"000-000-001 77", SnilsCheck::Unchecked, "an early number"},
    {"001-001-999 65", SnilsCheck::Valid, "the first checked number"},
    {"001-001-999 00", SnilsCheck::Wrong, "the first checked number, wrong"},
    {"", SnilsCheck::NotSnils, "empty"},
    {"112-233-445", SnilsCheck::NotSnils, "no check number"},
    {"112-233-445 9X", SnilsCheck::NotSnils, "a letter"},
};

// Each row is checked on its own, so one failure still reports the rest.
TEST(Snils, CheckNumberTable) {
    for (const Case& c : kCases)
        EXPECT_EQ(checkSnils(c.snils), c.expected) << c.snils << ": " << c.why;
}

} // namespace
} // namespace quarlex
