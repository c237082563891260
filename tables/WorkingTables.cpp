/*
 * Builds the definitions of the five working tables and holds the two routines that bring a table
 * to an empty state. text, number and hidden build FieldDef values: the first two make visible
 * fields, and hidden turns visibility off on a copy. importColumns gives the column list that
 * ImpTable and CorrTable share. clearTable either empties an open table after closing it or
 * creates a fresh in-memory one, and in both cases the table ends up closed. resetTable adds the
 * Open that callers need before they read or insert rows.
 */
#include "tables/WorkingTables.h"

namespace quarlex {

namespace {

// Title and width default to empty and 0 for a column that has no grid heading.
FieldDef text(std::string name, FieldType type, int size, std::string title = {}, int width = 0) {
    return FieldDef{std::move(name), type, size, std::move(title), width, true};
}
FieldDef number(std::string name, FieldType type, std::string title = {}, int width = 0) {
    return FieldDef{std::move(name), type, 0, std::move(title), width, true};
}
// Takes the field by value, so the definition that text or number built is changed and returned
// rather than shared.
FieldDef hidden(FieldDef f) {
    f.visible = false;
    return f;
}

// ImpTable and CorrTable share these columns; CorrTable adds KPeriod after Period.
std::vector<FieldDef> importColumns(bool withCorrectedPeriod) {
    std::vector<FieldDef> f{
        text("SNILS", FieldType::AnsiText, 15, "Стр.номер"),
        text("FName", FieldType::UnicodeText, 100, "Имя", 15),
        text("MName", FieldType::UnicodeText, 100, "Отчество", 25),
        text("LName", FieldType::UnicodeText, 100, "Фамилия", 25),
        number("God", FieldType::SmallInt, "Год", 6),
        number("Kvartal", FieldType::SmallInt, "Квартал", 8),
        hidden(number("Period", FieldType::SmallInt)),
    };
    // KPeriod sits right after Period, so CorrTable's columns are ImpTable's with one column
    // inserted. Its key likewise adds KPeriod after Period.
    if (withCorrectedPeriod)
        f.push_back(number("KPeriod", FieldType::SmallInt));
    // The elements of an initializer list are const, so each FieldDef is copied into f rather than
    // moved.
    for (auto&& c : {
             text("Category", FieldType::AnsiText, 20, "Категория", 8),
             number("StrNach", FieldType::Money, "Стр.начисл"),
             number("StrUpl", FieldType::Money, "Стр.упл"),
             number("StrDolg", FieldType::Money, "Стр.долг"),
             number("NakNach", FieldType::Money, "Нак.начисл"),
             number("NakUpl", FieldType::Money, "Нак.упл"),
             number("NakDolg", FieldType::Money, "Нак.долг"),
         })
        f.push_back(c);
    return f;
}

} // namespace

// The primary key SNILS, Period, Category is the order in which the cursor walks the import rows.
TableDef impTableDef() {
    return TableDef{
        "ImpTable", importColumns(false), "ByDatesIdx", {"SNILS", "Period", "Category"}};
}

// Kind: the kind of the record a row came from ("КОРРЕКТИРУЮЩАЯ" or
// "ОТМЕНЯЮЩАЯ"), so that the merge tells a cancellation from a correction.
TableDef corrTableDef() {
    // Kind is appended after the shared money columns and is kept hidden from the grid.
    std::vector<FieldDef> fields = importColumns(true);
    fields.push_back(hidden(text("Kind", FieldType::AnsiText, 20)));
    return TableDef{
        "CorrTable", std::move(fields), "ByDatesIdx", {"SNILS", "Period", "KPeriod", "Category"}};
}

// Results are keyed by SNILS, category, year and period. Period is Integer here, while the import
// tables hold it as SmallInt.
TableDef resTableDef() {
    return TableDef{"ResTable",
                    {
                        text("SNILS", FieldType::AnsiText, 15, "Стр.номер"),
                        text("FIO", FieldType::UnicodeText, 100, "ФИО", 40),
                        text("Cat", FieldType::AnsiText, 10, "Категория", 8),
                        number("God", FieldType::SmallInt, "Год", 8),
                        number("Period", FieldType::Integer, "Период", 8),
                        number("StrItog", FieldType::Money, "Стр.итог"),
                        number("NakItog", FieldType::Money, "Нак.итог"),
                    },
                    "ResTableByDate",
                    {"SNILS", "Cat", "God", "Period"}};
}

// With no index name and no key fields, TmpTable and CatTable are walked in storage order.
TableDef tmpTableDef() {
    return TableDef{"TmpTable",
                    {
                        number("God", FieldType::SmallInt),
                        number("Kvartal", FieldType::SmallInt),
                        number("Period", FieldType::Integer),
                    },
                    {},
                    {}};
}

TableDef catTableDef() {
    return TableDef{"CatTable", {text("Cat", FieldType::AnsiText, 20)}, {}, {}};
}

// An open table is closed first because EmptyTable works only on a closed table. A table that is
// not open is created anew in memory, which also replaces any table of the same name.
void clearTable(Table& table) {
    if (table.Active()) {
        table.Close();
        table.EmptyTable();
    } else {
        table.setInMemory(true);
        table.CreateTable();
    }
}

// clearTable leaves the table closed, so Open is needed before any row can be inserted or read.
void resetTable(Table& table) {
    clearTable(table);
    table.Open();
}

} // namespace quarlex
