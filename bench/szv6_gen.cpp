// Writes the SZV-6 folder of a large employer into a given directory: 5,000
// persons over 20 quarters (2007 q1 to 2011 q4), one initial file per
// quarter, and from the second quarter on one corrective file per quarter
// correcting the previous quarter of every tenth person; two categories.
// Files are Windows-1251, named like the fund's files. The quarters end with
// LAST_YEAR (2011 unless given); those of 2013 on are written on form SZV-6-4:
// its record element and covering list, the contract type and the sums of
// payments (three months and the total) before the contributions.
//
// usage: szv6_gen DIR [PERSONS] [QUARTERS] [LAST_YEAR]
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace {

// UTF-8 to Windows-1251 for the letters these files use.
std::string toCp1251(const std::string& utf8) {
    // Converts UTF-8 to one byte per character. ASCII bytes pass unchanged, two-byte sequences are
    // decoded to a code point and mapped, and anything longer or cut off throws.
    std::string out;
    out.reserve(utf8.size());
    for (std::size_t i = 0; i < utf8.size();) {
        const auto b = static_cast<unsigned char>(utf8[i]);
        if (b < 0x80) {
            out += static_cast<char>(b);
            ++i;
            continue;
        }
        // Only a lead byte of the form 110xxxxx is accepted. Any other byte of 0x80 or more, or a
        // lead byte at the very end of the text, is refused.
        if ((b & 0xE0) != 0xC0 || i + 1 >= utf8.size())
            throw std::runtime_error("unexpected character in generated text");
        const unsigned cp = ((b & 0x1Fu) << 6) | (static_cast<unsigned char>(utf8[i + 1]) & 0x3Fu);
        i += 2;
        // А through я (U+0410 to U+044F) fill 0xC0 to 0xFF in order, so И (U+0418) becomes 0xC8. Ё
        // and ё lie outside that run and get their own bytes.
        if (cp >= 0x410 && cp <= 0x44F)
            out += static_cast<char>(0xC0 + (cp - 0x410));
        else if (cp == 0x401)
            out += static_cast<char>(0xA8);
        else if (cp == 0x451)
            out += static_cast<char>(0xB8);
        else
            throw std::runtime_error("character outside Windows-1251 in generated text");
    }
    return out;
}

// Names are picked by the person's index, so the same PERSONS always produces the same people.
const std::vector<std::string> kMaleSurnames = {
    "Иванов",   "Смирнов", "Кузнецов", "Попов",   "Васильев", "Петров",   "Соколов",
    "Михайлов", "Новиков", "Фёдоров",  "Морозов", "Волков",   "Алексеев", "Лебедев",
    "Семёнов",  "Егоров",  "Павлов",   "Козлов",  "Степанов", "Николаев", "Орлов"};
const std::vector<std::string> kMaleNames = {"Александр", "Сергей", "Дмитрий", "Андрей",
                                             "Алексей",   "Иван",   "Михаил",  "Николай",
                                             "Владимир",  "Павел",  "Юрий"};
const std::vector<std::string> kFemaleNames = {"Елена", "Ольга",    "Наталья", "Татьяна", "Ирина",
                                               "Анна",  "Светлана", "Мария",   "Людмила", "Юлия"};
const std::vector<std::string> kFathers = {"Александров", "Сергеев", "Дмитриев", "Андреев",
                                           "Алексеев",    "Иванов",  "Михайлов", "Николаев",
                                           "Владимиров",  "Павлов",  "Юрьев"};

struct Person {
    std::string snils;
    std::string last, first, middle;
    std::string category;
};

// Formats a nine-digit number as three groups and a two-digit check. Digits are weighted 9 down to
// 1 by position, a sum above 101 is taken modulo 101, and 100 or 101 give 00. For example,
// 100000000 has the sum 9 and becomes "100-000-000 09".
std::string snilsOf(std::uint32_t number) {
    char body[16];
    // makePerson's numbers stay at nine digits while i is below 113,650. A longer number has only
    // its first nine digits weighed and printed.
    std::snprintf(body, sizeof body, "%09u", number);
    int total = 0;
    for (int i = 0; i < 9; ++i)
        total += (body[i] - '0') * (9 - i);
    if (total > 101)
        total %= 101;
    const int check = (total == 100 || total == 101) ? 0 : total;
    char text[24];
    std::snprintf(text, sizeof text, "%.3s-%.3s-%.3s %02d", body, body + 3, body + 6, check);
    return text;
}

// Odd indexes are women, whose surname takes "а" (Иванова) and whose patronymic ends "на" where a
// man's ends "ич". First names advance every two persons and patronymics every seven. Every fifth
// person (i % 5 == 4) gets ПНЭД and the rest get НР.
Person makePerson(int i) {
    Person p;
    p.snils = snilsOf(100000000u + static_cast<std::uint32_t>(i) * 7919u);
    const bool female = i % 2 == 1;
    p.last =
        kMaleSurnames[static_cast<std::size_t>(i) % kMaleSurnames.size()] + (female ? "а" : "");
    const auto& names = female ? kFemaleNames : kMaleNames;
    p.first = names[static_cast<std::size_t>(i / 2) % names.size()];
    p.middle = kFathers[static_cast<std::size_t>(i / 7) % kFathers.size()] + (female ? "на" : "ич");
    p.category = i % 5 == 4 ? "ПНЭД" : "НР";
    return p;
}

// Converts kopecks to rubles with two decimals and a leading minus for negatives: 12345 gives
// "123.45" and -5 gives "-0.05".
std::string amount(std::int64_t kopecks) {
    char text[32];
    std::snprintf(text, sizeof text, "%s%lld.%02lld", kopecks < 0 ? "-" : "",
                  static_cast<long long>((kopecks < 0 ? -kopecks : kopecks) / 100),
                  static_cast<long long>((kopecks < 0 ? -kopecks : kopecks) % 100));
    return text;
}

// Deterministic amounts per person and quarter, in kopecks.
struct Amounts {
    // Charged and paid for each of the two contribution parts, written as the record's Начислено
    // and Уплачено.
    std::int64_t strNach, strUpl, nakNach, nakUpl;
};

// The seed depends only on person and quarter, so the same arguments always give the same amounts.
// strNach falls in 300000..1999999 kopecks, and nakNach is three eighths of it rounded down
// (800000 gives 300000). By default both are paid in full.
Amounts amountsOf(int person, int quarterIndex, bool corrected) {
    const std::uint64_t seed = static_cast<std::uint64_t>(person) * 2654435761u +
                               static_cast<std::uint64_t>(quarterIndex) * 40503u;
    const std::int64_t strNach = 300000 + static_cast<std::int64_t>(seed % 1700000);
    const std::int64_t nakNach = strNach * 3 / 8;
    Amounts a{strNach, strNach, nakNach, nakNach};
    // Shortfalls and overpayments occur only in initial records; a corrective record always shows
    // full payment. seed % 7 is checked first, so a seed divisible by both 7 and 11 is short, not
    // over.
    if (!corrected && seed % 7 == 0) { // paid late or short
        a.strUpl = strNach / 2;
        a.nakUpl = nakNach / 2;
    } else if (!corrected && seed % 11 == 0) { // overpaid
        // Only the first part is overpaid, by 100.00.
        a.strUpl = strNach + 10000;
    }
    return a;
}

// Decides the record tag, the covering list and whether the sums of payments are written.
bool form4(int year) {
    return year >= 2013;
}

const char* recordTag(int year) {
    return form4(year) ? "СВЕДЕНИЯ_О_СУММЕ_ВЫПЛАТ_О_СТРАХОВЫХ_ВЗНОСАХ_И_СТРАХОВОМ_СТАЖЕ_ЗЛ"
                       : "СВЕДЕНИЯ_О_СТРАХОВЫХ_ВЗНОСАХ_И_СТРАХОВОМ_СТАЖЕ_ЗЛ";
}

// The sums of payments of SZV-6-4: contributions of 22% of the payments.
void appendPayments(std::string& xml, const Amounts& a) {
    // Works the payments back from the contributions at 22%. For example, strNach 800000 and
    // nakNach 300000 give a total of 5000000; months 1 and 2 get 1666666 each and month 3 gets the
    // remainder, 1666668, so the months add up to the total exactly.
    const std::int64_t total = (a.strNach + a.nakNach) * 100 / 22;
    const std::int64_t month = total / 3;
    const std::pair<const char*, std::int64_t> lines[] = {
        {"<ТипСтроки>МЕСЦ</ТипСтроки>\r\n<Месяц>1</Месяц>", month},
        {"<ТипСтроки>МЕСЦ</ТипСтроки>\r\n<Месяц>2</Месяц>", month},
        {"<ТипСтроки>МЕСЦ</ТипСтроки>\r\n<Месяц>3</Месяц>", total - 2 * month},
        {"<ТипСтроки>ИТОГ</ТипСтроки>", total}};
    xml += "<ТипДоговора>ТРУДОВОЙ</ТипДоговора>\r\n";
    for (const auto& [head, sum] : lines)
        xml +=
            std::string("<СуммаВыплатИвознагражденийВпользуЗЛ>\r\n") + head +
            "\r\n<СуммаВыплатВсего>" + amount(sum) +
            "</СуммаВыплатВсего>\r\n<СуммаВыплатНачисленыСтраховыеВзносыНеПревышающиеПредельную>" +
            amount(sum) +
            "</СуммаВыплатНачисленыСтраховыеВзносыНеПревышающиеПредельную>\r\n"
            "</СуммаВыплатИвознагражденийВпользуЗЛ>\r\n";
}

// Builds one record, with CRLF line ends. kind is ИСХОДНАЯ or КОРРЕКТИРУЮЩАЯ, and a correctedYear
// of 0 leaves out the corrected-period element.
void appendRecord(std::string& xml, int number, const char* kind, const Person& p, int year,
                  int quarter, const Amounts& a, int correctedYear, int correctedQuarter) {
    xml += std::string("<") + recordTag(year) + ">\r\n<НомерВпачке>" + std::to_string(number) +
           "</НомерВпачке>\r\n<ТипСведений>" + kind + "</ТипСведений>\r\n<СтраховойНомер>" +
           p.snils + "</СтраховойНомер>\r\n<ФИО>\r\n<Фамилия>" + p.last + "</Фамилия>\r\n<Имя>" +
           p.first + "</Имя>\r\n<Отчество>" + p.middle + "</Отчество>\r\n</ФИО>\r\n<КодКатегории>" +
           p.category + "</КодКатегории>\r\n<ОтчетныйПериод>\r\n<Квартал>" +
           std::to_string(quarter) + "</Квартал>\r\n<Год>" + std::to_string(year) +
           "</Год>\r\n</ОтчетныйПериод>\r\n";
    if (correctedYear)
        xml += "<КорректируемыйОтчетныйПериод>\r\n<Квартал>" + std::to_string(correctedQuarter) +
               "</Квартал>\r\n<Год>" + std::to_string(correctedYear) +
               "</Год>\r\n</КорректируемыйОтчетныйПериод>\r\n";
    // On form SZV-6-4 the sums of payments come after the periods and before the contributions.
    if (form4(year))
        appendPayments(xml, a);
    // Every record ends with one length-of-service line, numbered 1, with no dates.
    xml += "<СуммаВзносовНаСтраховую>\r\n<Начислено>" + amount(a.strNach) +
           "</Начислено>\r\n<Уплачено>" + amount(a.strUpl) +
           "</Уплачено>\r\n</СуммаВзносовНаСтраховую>\r\n<СуммаВзносовНаНакопительную>\r\n<"
           "Начислено>" +
           amount(a.nakNach) + "</Начислено>\r\n<Уплачено>" + amount(a.nakUpl) +
           "</Уплачено>\r\n</СуммаВзносовНаНакопительную>\r\n<СтажевыйПериод>\r\n<НомерСтроки>1</"
           "НомерСтроки>\r\n</СтажевыйПериод>\r\n</" +
           recordTag(year) + ">\r\n";
}

// Only the year and the pack number vary; the pack is zero-padded to five digits, so pack 3 gives
// DCK-00003.
std::string fileName(int year, int pack) {
    char name[96];
    std::snprintf(name, sizeof name,
                  "PFR-700-Y-%d-ORG-087-101-000001-DCK-%05d-DPT-000000-DCK-00000.XML", year, pack);
    return name;
}

// Wraps the records in the file header and a covering list whose Количество is count. The result
// is converted to Windows-1251 and written in binary mode so the CRLF endings stay as built. The
// file's name is repeated inside it.
void writePack(const std::filesystem::path& dir, int year, int pack, const std::string& records,
               int count) {
    const std::string name = fileName(year, pack);
    const std::string coveringList =
        form4(year) ? "ВХОДЯЩАЯ_ОПИСЬ_ПО_СУММАМ_ВЫПЛАТ_И_ПО_СТРАХОВЫМ_ВЗНОСАМ" : "ВХОДЯЩАЯ_ОПИСЬ";
    std::string xml =
        "<?xml version=\"1.0\" encoding=\"windows-1251\"?>\r\n<ФайлПФР>\r\n<ИмяФайла>" + name +
        "</ИмяФайла>\r\n<ЗаголовокФайла>\r\n<ВерсияФормата>07.00</"
        "ВерсияФормата>\r\n<ТипФайла>ВНЕШНИЙ</ТипФайла>\r\n</"
        "ЗаголовокФайла>\r\n<ПачкаВходящихДокументов>\r\n<" +
        coveringList +
        ">\r\n<НомерВпачке>1</НомерВпачке>\r\n<РегистрационныйНомер>087-101-000001</"
        "РегистрационныйНомер>\r\n<Количество>" +
        std::to_string(count) + "</Количество>\r\n</" + coveringList + ">\r\n";
    xml += records;
    xml += "</ПачкаВходящихДокументов>\r\n</ФайлПФР>\r\n";
    std::ofstream out(dir / name, std::ios::binary);
    // The ofstream already exists here, so a character the conversion refuses leaves an empty file
    // behind.
    const std::string bytes = toCp1251(xml);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // One check covers both the failure to open and the failure to write.
    if (!out)
        throw std::runtime_error("cannot write " + (dir / name).string());
}

} // namespace

// Numbers are read with stoi, so a non-number ends the program with "szv6_gen: " and the
// exception's text, status 1.
int main(int argc, char** argv) {
    if (argc < 2) {
        std::cerr << "usage: szv6_gen DIR [PERSONS] [QUARTERS] [LAST_YEAR]\n";
        return 2;
    }
    try {
        const std::filesystem::path dir = argv[1];
        const int persons = argc > 2 ? std::stoi(argv[2]) : 5000;
        const int quarters = argc > 3 ? std::stoi(argv[3]) : 20;
        const int lastYear = argc > 4 ? std::stoi(argv[4]) : 2011;
        std::filesystem::create_directories(dir);
        std::vector<Person> people;
        for (int i = 0; i < persons; ++i)
            people.push_back(makePerson(i));
        // The first year is counted back from LAST_YEAR in whole years. The default 20 quarters
        // give 2012 - 5 = 2007. Six quarters give 2010 and run from 2010 q1 to 2011 q2, so
        // LAST_YEAR is cut short when QUARTERS is not a multiple of 4.
        const int firstYear = lastYear + 1 - (quarters + 3) / 4;
        // pack counts up across all files, so no two files share a name, even within one year.
        int pack = 0, files = 0, records = 0;
        for (int q = 0; q < quarters; ++q) {
            const int year = firstYear + q / 4;
            const int quarter = q % 4 + 1;
            std::string body;
            int count = 0;
            // The covering list holds number 1, so the records are numbered from 2: the first gets
            // ++count + 1 = 2.
            for (int i = 0; i < persons; ++i)
                appendRecord(body, ++count + 1, "ИСХОДНАЯ", people[static_cast<std::size_t>(i)],
                             year, quarter, amountsOf(i, q, false), 0, 0);
            writePack(dir, year, ++pack, body, count);
            ++files;
            records += count;
            // The first quarter has no earlier quarter to correct, so it gets its initial file
            // only.
            if (q == 0)
                continue;
            body.clear();
            count = 0;
            // The corrective file is dated to the current quarter and corrects the previous one;
            // for example, at q = 4 it is 2008 q1 correcting 2007 q4.
            const int prevYear = firstYear + (q - 1) / 4;
            const int prevQuarter = (q - 1) % 4 + 1;
            // Persons 0, 10, 20 and so on, which is 500 of the default 5000, carrying the previous
            // quarter's amounts paid in full.
            for (int i = 0; i < persons; i += 10)
                appendRecord(body, ++count + 1, "КОРРЕКТИРУЮЩАЯ",
                             people[static_cast<std::size_t>(i)], year, quarter,
                             amountsOf(i, q - 1, true), prevYear, prevQuarter);
            writePack(dir, year, ++pack, body, count);
            ++files;
            records += count;
        }
        // With the defaults this reports 39 files (20 initial, 19 corrective) and 109,500 records.
        std::cout << "wrote " << files << " files with " << records << " records into "
                  << dir.string() << "\n";
    } catch (const std::exception& e) {
        std::cerr << "szv6_gen: " << e.what() << "\n";
        return 1;
    }
    return 0;
}
