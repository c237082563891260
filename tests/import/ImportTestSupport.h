/*
 * Builds SZV-6 XML documents from `SzvRec` values and encodes them in CP1251. It writes them into
 * a temporary folder made for each test and runs the import over that folder into `WorkingTables`.
 * The chain is `recordXml` per record, `szvDocument` around them, `toCp1251`, then `writeRaw`.
 * `ImportTest::SetUp` must create the folder and reset the tables before any write or run.
 * `RecordingPrompts` collects what the run reports so tests can inspect it afterwards.
 */
#pragma once
// Shared by the import tests: SZV-6 files written at test time in
// Windows-1251 into a temporary folder, a recording Prompts, row lookups.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "base/Error.h"
#include "base/Money.h"
#include "base/Prompts.h"
#include "commands/ImportRun.h"
#include "tables/WorkingTables.h"
#include "tests/support/Cp1251Encode.h"

namespace quarlex::test {

// Keeps every message in call order, so a test can check both how many were raised and which
// caption came first.
struct RecordingPrompts : Prompts {
    std::vector<std::pair<std::string, std::string>> messages; // caption, text
    void message(const std::string& caption, const std::string& text) override {
        messages.emplace_back(caption, text);
    }
};

// One SZV-6 record; a value left empty (nullopt) is not written at all.
struct SzvRec {
    // The defaults form an ordinary initial record; `category`, `corrYear` and `corrQuarter` start
    // empty, so their elements are left out unless a test sets them.
    std::optional<std::string> kind = "ИСХОДНАЯ";
    std::optional<std::string> snils = "012-345-678 05";
    std::optional<std::string> lName = "ИВАНОВ";
    std::optional<std::string> fName = "ИВАН";
    std::optional<std::string> mName = "ИВАНОВИЧ";
    std::optional<std::string> category;
    std::optional<std::string> year = "2011";
    std::optional<std::string> quarter = "1";
    std::optional<std::string> corrYear;
    std::optional<std::string> corrQuarter;
    std::optional<std::string> strNach = "1000.00";
    std::optional<std::string> strUpl = "800.00";
    std::optional<std::string> nakNach = "300.00";
    std::optional<std::string> nakUpl = "300.00";
    // Form SZV-6-4 (2013 on): its own record element, the contract type and
    // the sums of payments, which stand before the contribution blocks
    // unless `paymentsAfter`.
    bool form4 = false;
    // Read only when `form4` is set; it picks whether `paymentsXml` goes before or after the two
    // contribution blocks.
    bool paymentsAfter = false;
};

// A cancelling record carries no amounts.
inline void withoutAmounts(SzvRec& r) {
    // The contribution block tags are still written by `recordXml`, but with nothing inside them.
    r.strNach.reset();
    r.strUpl.reset();
    r.nakNach.reset();
    r.nakUpl.reset();
}

// `recordXml` picks this tag or `kRecordTag4` from `form4`, and uses the same one for the closing
// tag.
inline const char* const kRecordTag = "СВЕДЕНИЯ_О_СТРАХОВЫХ_ВЗНОСАХ_И_СТРАХОВОМ_СТАЖЕ_ЗЛ";
inline const char* const kRecordTag4 =
    "СВЕДЕНИЯ_О_СУММЕ_ВЫПЛАТ_О_СТРАХОВЫХ_ВЗНОСАХ_И_СТРАХОВОМ_СТАЖЕ_ЗЛ";

// The sums of payments of SZV-6-4: a total line and one per month, with
// amounts that are not the contributions.
inline std::string paymentsXml() {
    std::string x;
    // The total line has an empty month, whose first character is the terminating NUL, so `*month`
    // is false and no month element is written for it.
    const char* lines[][2] = {{"ИТОГ", ""}, {"МЕСЦ", "1"}, {"МЕСЦ", "2"}, {"МЕСЦ", "3"}};
    for (const auto& [type, month] : lines) {
        x += "<СуммаВыплатИвознагражденийВпользуЗЛ><ТипСтроки>";
        x += type;
        x += "</ТипСтроки>";
        if (*month)
            x += std::string("<Месяц>") + month + "</Месяц>";
        // Every line carries the same sums, which differ from the default contribution amounts, so
        // a row that took them shows up in the result.
        x += "<СуммаВыплатВсего>77777.00</СуммаВыплатВсего>"
             "<СуммаВыплатНачисленыСтраховыеВзносыНеПревышающиеПредельную>66666.00"
             "</СуммаВыплатНачисленыСтраховыеВзносыНеПревышающиеПредельную>"
             "<СуммаВыплатНачисленыСтраховыеВзносыПревышающиеПредельную>0.00"
             "</СуммаВыплатНачисленыСтраховыеВзносыПревышающиеПредельную>"
             "</СуммаВыплатИвознагражденийВпользуЗЛ>\r\n";
    }
    return x;
}

inline std::string element(const char* name, const std::optional<std::string>& v) {
    // A nullopt writes nothing at all; an engaged empty string still writes an empty element such
    // as `<Имя></Имя>`.
    return v ? std::string("<") + name + ">" + *v + "</" + name + ">" : std::string();
}

inline std::string recordXml(const SzvRec& r) {
    const std::string tag = r.form4 ? kRecordTag4 : kRecordTag;
    std::string x = "<" + tag + ">\r\n";
    x += element("ТипСведений", r.kind);
    x += element("СтраховойНомер", r.snils);
    x += "<ФИО>" + element("Фамилия", r.lName) + element("Имя", r.fName) +
         element("Отчество", r.mName) + "</ФИО>\r\n";
    x += element("КодКатегории", r.category);
    x += "<ОтчетныйПериод>" + element("Квартал", r.quarter) + element("Год", r.year) +
         "</ОтчетныйПериод>\r\n";
    // The correction block is written when either part is set; an unset part is simply missing
    // inside it.
    if (r.corrYear || r.corrQuarter)
        x += "<КорректируемыйОтчетныйПериод>" + element("Квартал", r.corrQuarter) +
             element("Год", r.corrYear) + "</КорректируемыйОтчетныйПериод>\r\n";
    if (r.form4)
        x += "<ТипДоговора>ТРУДОВОЙ</ТипДоговора>\r\n";
    // Together with the check after the contribution blocks, this writes the payment lines exactly
    // once for a `form4` record.
    if (r.form4 && !r.paymentsAfter)
        x += paymentsXml();
    x += "<СуммаВзносовНаСтраховую>" + element("Начислено", r.strNach) +
         element("Уплачено", r.strUpl) + "</СуммаВзносовНаСтраховую>\r\n";
    x += "<СуммаВзносовНаНакопительную>" + element("Начислено", r.nakNach) +
         element("Уплачено", r.nakUpl) + "</СуммаВзносовНаНакопительную>\r\n";
    if (r.form4 && r.paymentsAfter)
        x += paymentsXml();
    x += "</" + tag + ">\r\n";
    return x;
}

inline std::string szvDocument(const std::vector<SzvRec>& records) {
    // The declaration names windows-1251, while the text is built in UTF-8, so `write` passes it
    // through `toCp1251` before it reaches the disk.
    std::string x = "<?xml version=\"1.0\" encoding=\"windows-1251\"?>\r\n<ФайлПФР>\r\n"
                    "<ИмяФайла>PFR-700-Y-2011.XML</ИмяФайла>\r\n<ПачкаВходящихДокументов>\r\n";
    for (const SzvRec& r : records)
        x += recordXml(r);
    return x + "</ПачкаВходящихДокументов>\r\n</ФайлПФР>\r\n";
}

inline std::string toCp1251(const std::string& utf8) {
    std::optional<std::string> bytes = quarlex::testing::encodeCp1251(utf8);
    // Throws rather than writing other bytes, so a test text with a character outside CP1251 fails
    // at once.
    if (!bytes)
        throw std::runtime_error("text not representable in CP1251");
    return *bytes;
}

inline Money money(const char* text) {
    // The parse must succeed; a text that is no amount has no fallback here.
    return Money::parse(text).value();
}

// A temporary folder with the tables reset as an import run leaves them.
class ImportTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string templ =
            (std::filesystem::temp_directory_path() / "quarlex-import-XXXXXX").string();
        // `mkdtemp` replaces the X's in place, which is why the writable buffer of `templ` is
        // passed; if it fails, the test stops here.
        ASSERT_NE(mkdtemp(templ.data()), nullptr);
        dir = templ;
        // Each test starts from the table state an import run leaves.
        resetImportTables(tables);
    }
    void TearDown() override { std::filesystem::remove_all(dir); }

    std::string writeRaw(const std::string& name, const std::string& bytes) {
        std::string path = dir + "/" + name;
        // Binary mode keeps CP1251 bytes and `\r\n` as given; the temporary stream is flushed and
        // closed at the end of the statement.
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }
    std::string write(const std::string& name, const std::vector<SzvRec>& records) {
        return writeRaw(name, toCp1251(szvDocument(records)));
    }

    // The error text of the run, empty when it succeeds.
    std::string runError() {
        try {
            runImport(tables, {dir, "", ftNone}, {options.categoryMode, true}, prompts);
        } catch (const Error& e) {
            return e.what();
        }
        return "";
    }

    bool findImp(const std::string& snils, int period, const std::string& category = "ОСН") {
        // A true result leaves ImpTable on the matching row, so callers read its fields next.
        // `period` is year times ten plus quarter, e.g. 2011 quarter 4 is 20114.
        return tables.ImpTable.Locate("SNILS;Period;Category",
                                      {Value(snils), Value(std::int64_t(period)), Value(category)});
    }

    std::string dir;
    WorkingTables tables;
    SzvImportOptions options;
    NumberFormat format;
    RecordingPrompts prompts;
};

} // namespace quarlex::test
