#include "import/SzvImport.h"

#include <algorithm>
#include <filesystem>
#include <limits>
#include <malloc.h>
#include <new>
#include <optional>
#include <utility>

#include "base/AsciiCase.h"
#include "base/CodePage.h"
#include "base/Error.h"
#include "base/FileBytes.h"
#include "base/Money.h"
#include "base/Utf8.h"
#include "base/WholeNumber.h"
#include "import/CorrectiveMerge.h"
#include "import/RowMessage.h"
#include "import/StoreRow.h"
#include "tables/Period.h"
#include "xml/UXMLHelper.h"

namespace quarlex {

namespace {

// The files write their amounts with a point, whatever the user's locale.
constexpr char kSzvSeparator = '.';
// The person's record of SZV-6-1 and SZV-6-2, and of SZV-6-4 (from 2013),
// which keeps every element the import reads where SZV-6-1 has it.
constexpr std::string_view kRecordTags[] = {
    "СВЕДЕНИЯ_О_СТРАХОВЫХ_ВЗНОСАХ_И_СТРАХОВОМ_СТАЖЕ_ЗЛ",
    "СВЕДЕНИЯ_О_СУММЕ_ВЫПЛАТ_О_СТРАХОВЫХ_ВЗНОСАХ_И_СТРАХОВОМ_СТАЖЕ_ЗЛ",
};

// ---- wildcard names -------------------------------------------------------

// The characters of a UTF-8 name, Latin letters folded to lower case; a byte
// that starts no valid sequence stands for itself.
std::u32string foldedChars(std::string_view s) {
    std::u32string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size();) {
        const unsigned char lead = (unsigned char)s[i];
        const long cp = utf8::next(s, i);
        if (cp < 0)
            out.push_back(0xDC00u + lead);
        else
            out.push_back(char32_t(cp < 0x80 ? (unsigned char)asciiLower(char(cp)) : cp));
    }
    return out;
}

bool wildcardMatch(std::string_view name, std::string_view pattern) {
    std::u32string n = foldedChars(name);
    std::u32string p = foldedChars(pattern);
    size_t ni = 0, pi = 0;
    size_t starP = std::u32string::npos, starN = 0;
    while (ni < n.size()) {
        if (pi < p.size() && (p[pi] == U'?' || p[pi] == n[ni])) {
            ++ni;
            ++pi;
        } else if (pi < p.size() && p[pi] == U'*') {
            starP = pi++;
            starN = ni;
        } else if (starP != std::u32string::npos) {
            pi = starP + 1;
            ni = ++starN;
        } else {
            return false;
        }
    }
    while (pi < p.size() && p[pi] == U'*')
        ++pi;
    return pi == p.size();
}

// Memory freed after one file serves the next: without this, glibc returns
// the pages of every large block and of the heap's top to the system at once,
// and each file of a folder faults them in again.
void keepFreedMemoryForReuse() {
#ifdef __GLIBC__
    static const bool done = [] {
        mallopt(M_MMAP_THRESHOLD, 32 << 20); // the most glibc takes
        mallopt(M_TRIM_THRESHOLD, 512 << 20);
        return true;
    }();
    (void)done;
#endif
}

// ---- conversions ----------------------------------------------------------

int toInteger(const std::string& text) {
    std::optional<int> v = parseInt32(text);
    if (!v)
        throw Error(notAnInteger(text));
    return *v;
}

Money toMoney(const std::string& text, char decimalSeparator) {
    std::optional<Money> m = Money::parse(text, decimalSeparator);
    if (!m)
        throw Error(notAnAmount(text));
    return *m;
}

// A paid amount may be left out; one that is written must be a number.
Money toPaidMoney(const std::string& text, char decimalSeparator) {
    if (trimBlanks(text).empty())
        return Money();
    return toMoney(text, decimalSeparator);
}

// ---- one record -----------------------------------------------------------

// The kinds of record the import keeps; any other is read and dropped.
// "ТипСведений" is compared ignoring the case of Latin letters only.
enum class Kind { Other, Initial, Corrective, Cancelling };

struct KindName {
    Kind kind;
    std::string_view name;
};
constexpr KindName kKinds[] = {
    {Kind::Initial, "ИСХОДНАЯ"},
    {Kind::Corrective, "КОРРЕКТИРУЮЩАЯ"},
    {Kind::Cancelling, kCancellingKind},
};

Kind kindOf(std::string_view text) {
    for (const KindName& k : kKinds)
        if (equalsIgnoringAsciiCase(text, k.name))
            return k.kind;
    return Kind::Other;
}

std::string_view kindName(Kind kind) {
    for (const KindName& k : kKinds)
        if (k.kind == kind)
            return k.name;
    return {};
}

struct SzvRecord {
    std::string snils, fName, mName, lName;
    int year = 0, quarter = 0;
    int correctedYear = 0, correctedQuarter = 0;
    Kind kind = Kind::Other;
    std::string category;
    Money strNach, strUpl, nakNach, nakUpl;
};

// The reads and conversions in the order the record lists them, so that the
// first faulty value is the one reported. A cancelling record carries no
// amounts: they are not read, and stay 0.
SzvRecord readRecord(const TXMLParser& parser, const SzvImportOptions& options,
                     char decimalSeparator) {
    SzvRecord r;
    r.snils = parser.GetSubsetValue("СтраховойНомер");
    r.fName = parser.GetSubsetValue("Имя");
    r.mName = parser.GetSubsetValue("Отчество");
    r.lName = parser.GetSubsetValue("Фамилия");
    r.year = toInteger(parser.GetSubsetSubValue("ОтчетныйПериод", "Год"));
    r.quarter = toInteger(parser.GetSubsetSubValue("ОтчетныйПериод", "Квартал"));
    r.correctedYear =
        parseInt32(parser.GetSubsetSubValue("КорректируемыйОтчетныйПериод", "Год")).value_or(0);
    r.correctedQuarter =
        parseInt32(parser.GetSubsetSubValue("КорректируемыйОтчетныйПериод", "Квартал")).value_or(0);
    r.kind = kindOf(parser.GetSubsetValue("ТипСведений"));
    r.category = options.categoryMode ? parser.GetSubsetValue("КодКатегории") : "ОСН";
    if (r.kind == Kind::Cancelling)
        return r;
    r.strNach =
        toMoney(parser.GetSubsetSubValue("СуммаВзносовНаСтраховую", "Начислено"), decimalSeparator);
    r.strUpl = toPaidMoney(parser.GetSubsetSubValue("СуммаВзносовНаСтраховую", "Уплачено"),
                           decimalSeparator);
    r.nakNach = toMoney(parser.GetSubsetSubValue("СуммаВзносовНаНакопительную", "Начислено"),
                        decimalSeparator);
    r.nakUpl = toPaidMoney(parser.GetSubsetSubValue("СуммаВзносовНаНакопительную", "Уплачено"),
                           decimalSeparator);
    return r;
}

std::string recordMessage(const SzvRecord& r) {
    return rowMessage(
        RowMessageFields{r.snils, r.lName, r.fName, r.mName, r.year, r.quarter, r.category});
}

// What a column of the import tables takes from a record.
enum class Source {
    None,
    Snils,
    FName,
    MName,
    LName,
    Year,
    Quarter,
    Period,
    KPeriod,
    Category,
    Kind,
    StrNach,
    StrUpl,
    StrDolg,
    NakNach,
    NakUpl,
    NakDolg,
};

Source sourceOf(std::string_view field) {
    static constexpr std::pair<std::string_view, Source> kSources[] = {
        {"SNILS", Source::Snils},     {"FName", Source::FName},     {"MName", Source::MName},
        {"LName", Source::LName},     {"God", Source::Year},        {"Kvartal", Source::Quarter},
        {"Period", Source::Period},   {"KPeriod", Source::KPeriod}, {"Category", Source::Category},
        {"Kind", Source::Kind},       {"StrNach", Source::StrNach}, {"StrUpl", Source::StrUpl},
        {"StrDolg", Source::StrDolg}, {"NakNach", Source::NakNach}, {"NakUpl", Source::NakUpl},
        {"NakDolg", Source::NakDolg},
    };
    for (const auto& [name, source] : kSources)
        if (field == name)
            return source;
    return Source::None;
}

// The columns of a table with their sources, worked out once per file rather
// than by name comparisons for every field of every record.
std::vector<std::pair<const std::string*, Source>> sourcesOf(const Table& table) {
    std::vector<std::pair<const std::string*, Source>> out;
    for (const FieldDef& f : table.def().fields)
        if (Source s = sourceOf(f.name); s != Source::None)
            out.emplace_back(&f.name, s);
    return out;
}

void setFromRecord(Table& table, std::string_view field, Source source, const SzvRecord& r) {
    switch (source) {
    case Source::None:
        return;
    case Source::Snils:
        return table.setField(field, std::string_view(r.snils));
    case Source::FName:
        return table.setField(field, std::string_view(r.fName));
    case Source::MName:
        return table.setField(field, std::string_view(r.mName));
    case Source::LName:
        return table.setField(field, std::string_view(r.lName));
    case Source::Year:
        return table.setField(field, std::int64_t(r.year));
    case Source::Quarter:
        return table.setField(field, std::int64_t(r.quarter));
    case Source::Period:
        return table.setField(field, periodKey(r.year, r.quarter));
    case Source::KPeriod:
        return table.setField(field, periodKey(r.correctedYear, r.correctedQuarter));
    case Source::Category:
        return table.setField(field, std::string_view(r.category));
    case Source::Kind:
        return table.setField(field, kindName(r.kind));
    case Source::StrNach:
        return table.setField(field, r.strNach);
    case Source::StrUpl:
        return table.setField(field, r.strUpl);
    case Source::StrDolg:
        return table.setField(field, r.strNach - r.strUpl);
    case Source::NakNach:
        return table.setField(field, r.nakNach);
    case Source::NakUpl:
        return table.setField(field, r.nakUpl);
    case Source::NakDolg:
        return table.setField(field, r.nakNach - r.nakUpl);
    }
}

// A refused row is reported and dropped; the import goes on.
void storeRow(Table& table, const std::vector<std::pair<const std::string*, Source>>& sources,
              const SzvRecord& r, const char* caption, Prompts& prompts) {
    storeRowOrReport(
        table, caption, prompts,
        [&](Table& t) {
            for (const auto& [field, source] : sources)
                setFromRecord(t, *field, source, r);
        },
        [&] { return recordMessage(r); });
}

} // namespace

std::vector<std::string> ListFiles(const std::string& folder, const std::string& pattern) {
    namespace fs = std::filesystem;
    std::error_code ec;
    fs::directory_iterator it(fs::path(folder), ec);
    if (ec)
        throw Error("Cannot read folder \"" + folder + "\". " + ec.message());
    std::vector<std::string> names;
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        std::string name = it->path().filename().string();
        if (!wildcardMatch(name, pattern))
            continue;
        std::error_code statEc;
        fs::file_status st = it->status(statEc); // follows links
        // Directories are never files to read, nor are pipes and devices
        // (reading one would block or never end). A dangling link is kept so
        // that its import names it.
        if (fs::is_directory(st) || fs::is_fifo(st) || fs::is_socket(st) || fs::is_block_file(st) ||
            fs::is_character_file(st))
            continue;
        names.push_back(std::move(name));
    }
    if (ec)
        throw Error("Cannot read folder \"" + folder + "\". " + ec.message());
    // The directory's own order varies; the same folder must always be read
    // in the same order.
    std::sort(names.begin(), names.end());
    std::string prefix = folder;
    if (prefix.empty() || prefix.back() != '/')
        prefix += '/';
    std::vector<std::string> paths;
    paths.reserve(names.size());
    for (const std::string& name : names)
        paths.push_back(prefix + name);
    return paths;
}

void ImportXmlFile(WorkingTables& tables, const std::string& path, const SzvImportOptions& options,
                   Prompts& prompts) {
    SzvReadBuffers buffers;
    ImportXmlFile(tables, path, options, prompts, buffers);
}

void ImportXmlFile(WorkingTables& tables, const std::string& path, const SzvImportOptions& options,
                   Prompts& prompts, SzvReadBuffers& buffers) {
    int recordNo = 0; // 1-based number of the record being read; 0 outside the records
    auto where = [&] {
        std::string text = "\r\nФайл: " + path;
        if (recordNo > 0)
            text += ", запись " + std::to_string(recordNo);
        return text;
    };
    try {
        readWholeFile(path, buffers.bytes);
        decodeCp1251(std::string_view(buffers.bytes.data(), buffers.bytes.size()), buffers.text);
        TXMLParser parser(XmlTextInPlace{buffers.text.data(), buffers.text.size(), true}, false, 0);
        int count = parser.InitSubsetOfAny(kRecordTags);
        const auto impSources = sourcesOf(tables.ImpTable);
        const auto corrSources = sourcesOf(tables.CorrTable);
        for (int i = 0; i < count; ++i) {
            recordNo = i + 1;
            parser.SubsetSetItem(i);
            SzvRecord r = readRecord(parser, options, kSzvSeparator);
            if (r.kind == Kind::Initial)
                storeRow(tables.ImpTable, impSources, r, "Ошибка в данных", prompts);
            else if (r.kind == Kind::Corrective || r.kind == Kind::Cancelling)
                storeRow(tables.CorrTable, corrSources, r, "Ошибка в корректирующих данных",
                         prompts);
        }
    } catch (const AssertionFailure&) {
        throw;
    } catch (Error& e) {
        e.addPlace(where());
        throw;
    } catch (const std::bad_alloc&) {
        throw Error("Not enough memory to import the file" + where());
    }
}

void importFolder(WorkingTables& tables, const std::string& folder, const SzvImportOptions& options,
                  Prompts& prompts) {
    keepFreedMemoryForReuse();
    SzvReadBuffers buffers; // one pair for the whole folder
    for (const std::string& path : ListFiles(folder, "*.xml"))
        ImportXmlFile(tables, path, options, prompts, buffers);
}

} // namespace quarlex
