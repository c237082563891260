// The grids' find: what a typed text means, and the next and previous match
// in index order with the wrap round the end, on ImpTable and on ResTable.
#include <gtest/gtest.h>

#include "tables/FindRow.h"
#include "tables/WorkingTables.h"

using namespace quarlex;

namespace {

TEST(FindQuery, TypedTextIsASnilsPrefixOrPartOfASurname) {
    struct Case {
        const char* typed;
        FindQuery::Kind kind;
        const char* text;
    };
    const Case cases[] = {
        {"112-233", FindQuery::Kind::Snils, "112233"},
        {" 112 233 4", FindQuery::Kind::Snils, "1122334"},
        {"112233445 95", FindQuery::Kind::Snils, "11223344595"},
        {"ИВАНОВ", FindQuery::Kind::Name, "иванов"},
        {"Сёмин", FindQuery::Kind::Name, "семин"},
        {"ЁЛКИН", FindQuery::Kind::Name, "елкин"},
        {"Smith", FindQuery::Kind::Name, "smith"},
        {"ПЯТЬ-ЯЯ", FindQuery::Kind::Name, "пять-яя"},
        {"--", FindQuery::Kind::Name, "--"}, // no digit: not a SNILS
        {"   ", FindQuery::Kind::None, ""},
    };
    for (const Case& c : cases) {
        const FindQuery q = FindQuery::parse(c.typed);
        EXPECT_EQ(q.kind, c.kind) << c.typed;
        EXPECT_EQ(q.text, c.text) << c.typed;
    }
}

class FindRowTest : public ::testing::Test {
protected:
    void SetUp() override {
        resetTable(t.ImpTable);
        // Index order: SNILS, then period.
        add("111-111-111 45", "Иванов", 20111);
        add("111-111-111 45", "Иванов", 20112);
        add("112-233-445 95", "Семёнова", 20111);
        add("123-456-789 64", "СЕМЕНОВ", 20111);
        add("555-555-555 55", "Петров", 20111);
    }

    void add(const char* snils, const char* surname, int period) {
        Table& imp = t.ImpTable;
        imp.Insert();
        imp.setField("SNILS", snils);
        imp.setField("LName", surname);
        imp.setField("Period", period);
        imp.Post();
    }

    FindResult find(const char* typed, int from, bool forward) {
        return findRow(t.ImpTable, FindQuery::parse(typed), from, forward);
    }

    WorkingTables t;
};

TEST_F(FindRowTest, NextAndPreviousGoRoundTheEnd) {
    struct Case {
        const char* typed;
        int from;
        bool forward;
        int row;
        bool wrapped;
    };
    const Case cases[] = {
        {"семен", -1, true, 2, false}, // "ё" in the row, "е" typed, case ignored
        {"семен", 2, true, 3, false},
        {"семен", 3, true, 2, true}, // past the end: round to the start
        {"семен", 3, false, 2, false},
        {"семен", 2, false, 3, true}, // before the start: round to the end
        {"семен", -1, false, 3, false},
        {"СЕМЁН", 0, true, 2, false},
        {"111", 0, true, 1, false}, // a person's second row
        {"111-111", 1, true, 0, true},
        {"1122", 4, true, 2, true},
        {"55555555555", -1, true, 4, false}, // the whole number without separators
        {"555 555", 4, true, 4, true},       // the only match is the current row
        {"ов", 4, false, 3, false},
        {"петров", 4, false, 4, true},
        {"сидоров", -1, true, -1, false},
        {"9", 2, false, -1, false},
    };
    for (const Case& c : cases) {
        const FindResult r = find(c.typed, c.from, c.forward);
        EXPECT_EQ(r.row, c.row) << c.typed << " from " << c.from << (c.forward ? " next" : " prev");
        EXPECT_EQ(r.wrapped, c.wrapped)
            << c.typed << " from " << c.from << (c.forward ? " next" : " prev");
    }
}

TEST_F(FindRowTest, ClosedTableHasNothingToFind) {
    t.ImpTable.Close();
    EXPECT_EQ(find("111", -1, true).row, -1);
}

TEST(FindRowResults, TheReportIsSearchedByTheSurnameOfItsFullName) {
    WorkingTables t;
    resetTable(t.ResTable);
    t.ResTable.Open();
    for (const auto& [snils, fio] :
         {std::pair{"1", "Иванов Петр Сергеевич"}, std::pair{"2", "Петрова Анна Ивановна"}}) {
        t.ResTable.Insert();
        t.ResTable.setField("SNILS", snils);
        t.ResTable.setField("FIO", fio);
        t.ResTable.Post();
    }
    EXPECT_EQ(findRow(t.ResTable, FindQuery::parse("петров"), -1, true).row, 1);
    // "Ивановна" is a middle name, not a surname.
    EXPECT_EQ(findRow(t.ResTable, FindQuery::parse("иванов"), 0, true).row, 0);
}

} // namespace
