#pragma once
// One employee with a tab number and three quarters of 2011: q1 equal to the
// sums table, q2 differing (rewritten in overwrite mode), q3 missing
// (appended). The small case the damaged and shared table tests run.
#include <string>
#include <vector>

#include "GorvelFixture.h"

namespace quarlex::test::one_employee {

inline const std::string kA = "111-111-111 11";

inline std::vector<SumsRow> sumsRows() {
    return {
        {"101", "2011", "1", "ОСН", "800.00", "1000.00", "200.00", "300.00", "первая"},
        {"101", "2011", "2", "ОСН", "500.00", "1400.00", "0.00", "450.00", "вторая"},
    };
}

inline std::vector<ReportRowSpec> reportRows() {
    return {
        {kA, "ОСН", 2011, 1, "1000", "300"},
        {kA, "ОСН", 2011, 2, "1500", "450"},
        {kA, "ОСН", 2011, 3, "2000", "600"},
    };
}

inline std::vector<PaidSpec> paidRows() {
    return {{kA, "ОСН", 2011, 1, "800", "200"}, {kA, "ОСН", 2011, 2, "500", "0"}};
}

} // namespace quarlex::test::one_employee
