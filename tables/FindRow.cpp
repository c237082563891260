#include "tables/FindRow.h"

#include <sqlite3.h>

#include "tables/SqlTranslator.h"

namespace quarlex {

namespace {

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

std::string_view trimmed(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t'))
        s.remove_suffix(1);
    return s;
}

// The SNILS column's digits start with `digits`, separators skipped.
bool snilsStartsWith(const unsigned char* snils, int size, std::string_view digits) {
    std::size_t matched = 0;
    for (int i = 0; i < size && matched < digits.size(); ++i) {
        const char c = static_cast<char>(snils[i]);
        if (c == '-' || c == ' ')
            continue;
        if (c != digits[matched])
            return false;
        ++matched;
    }
    return matched == digits.size();
}

const char* nameColumn(const TableDef& def) {
    return def.field("LName") ? "LName" : "FIO";
}

// The surname of a full name "Фамилия Имя Отчество": its first word.
std::string_view surnameOf(std::string_view name, bool fullName) {
    return fullName ? name.substr(0, name.find(' ')) : name;
}

} // namespace

void foldForFind(std::string_view text, std::string& out) {
    out.clear();
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c >= 'A' && c <= 'Z') {
            out += static_cast<char>(c + ('a' - 'A'));
            continue;
        }
        if ((c == 0xD0 || c == 0xD1) && i + 1 < text.size()) {
            const auto n = static_cast<unsigned char>(text[i + 1]);
            const bool eLike = (c == 0xD0 && n == 0x81) || (c == 0xD1 && n == 0x91); // Ё ё
            if (eLike) {
                out += "\xD0\xB5";
                ++i;
                continue;
            }
            if (c == 0xD0 && n >= 0x90 && n <= 0x9F) { // А..П -> а..п
                out += static_cast<char>(0xD0);
                out += static_cast<char>(n + 0x20);
                ++i;
                continue;
            }
            if (c == 0xD0 && n >= 0xA0 && n <= 0xAF) { // Р..Я -> р..я
                out += static_cast<char>(0xD1);
                out += static_cast<char>(n - 0x20);
                ++i;
                continue;
            }
        }
        out += static_cast<char>(c);
    }
}

FindQuery FindQuery::parse(std::string_view typed) {
    FindQuery q;
    typed = trimmed(typed);
    if (typed.empty())
        return q;
    std::string digits;
    bool onlySnilsCharacters = true;
    for (const char c : typed) {
        if (isDigit(c))
            digits += c;
        else if (c != '-' && c != ' ')
            onlySnilsCharacters = false;
    }
    if (onlySnilsCharacters && !digits.empty()) {
        q.kind = Kind::Snils;
        q.text = std::move(digits);
        return q;
    }
    q.kind = Kind::Name;
    foldForFind(typed, q.text);
    return q;
}

FindResult findRow(const Table& table, const FindQuery& query, int from, bool forward) {
    FindResult result;
    if (query.kind == FindQuery::Kind::None || !table.Active())
        return result;
    const TableDef& def = table.def();
    std::string order;
    for (const std::string& f : def.indexFields)
        order += (order.empty() ? "" : ",") + sqlIdentifier(f);
    const std::string sql = "SELECT " + sqlIdentifier("SNILS") + "," +
                            sqlIdentifier(nameColumn(def)) + " FROM " + sqlIdentifier(def.name) +
                            " ORDER BY " + (order.empty() ? std::string("rowid") : order);
    Database& db = table.database();
    const Statement st = db.prepare(sql, def.name);
    const bool bySnils = query.kind == FindQuery::Kind::Snils;
    const bool fullName = !def.field("LName");
    const int column = bySnils ? 0 : 1;
    std::string folded;
    int firstMatch = -1, lastBefore = -1, lastMatch = -1;
    int rc;
    for (int row = 0; (rc = sqlite3_step(st.get())) == SQLITE_ROW; ++row) {
        const unsigned char* text = sqlite3_column_text(st.get(), column);
        const int size = sqlite3_column_bytes(st.get(), column);
        bool match;
        if (bySnils) {
            match = text && snilsStartsWith(text, size, query.text);
        } else {
            foldForFind(surnameOf(std::string_view(reinterpret_cast<const char*>(text),
                                                   text ? static_cast<std::size_t>(size) : 0),
                                  fullName),
                        folded);
            match = folded.find(query.text) != std::string::npos;
        }
        if (!match)
            continue;
        if (forward) {
            if (row > from) {
                result.row = row;
                return result;
            }
            if (firstMatch < 0)
                firstMatch = row;
        } else {
            if (from >= 0 && row >= from) {
                if (lastBefore >= 0)
                    break; // the nearest one before `from` is known
            } else {
                lastBefore = row;
            }
            lastMatch = row;
        }
    }
    db.check(rc, def.name);
    if (forward) {
        result.row = firstMatch;
        result.wrapped = firstMatch >= 0;
    } else if (lastBefore >= 0) {
        result.row = lastBefore;
    } else {
        result.row = lastMatch;
        result.wrapped = lastMatch >= 0 && from >= 0;
    }
    return result;
}

} // namespace quarlex
