#pragma once
// The period key: year x 10 + quarter (the fourth quarter of 2011 is 20114),
// so that ordering by the key orders by time. In 64 bits: a year beyond the
// key column's range is refused by the table rather than wrapping around.
#include <cstdint>

namespace quarlex {

constexpr std::int64_t periodKey(int year, int quarter) {
    return std::int64_t(year) * 10 + quarter;
}
constexpr int periodYear(int key) {
    return key / 10;
}
constexpr int periodQuarter(int key) {
    return key % 10;
}

} // namespace quarlex
