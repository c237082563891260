/*
 * Writes a table's chosen columns as CSV or as aligned text. Each column name is first resolved
 * into its index, type and title, and each row that walkRows passes is then read by index. Money
 * fields go through toFixed, with four decimals and '.' for CSV and two decimals and the given
 * separator for the screen; other values go through valueToText. The aligned writer walks the rows
 * twice, first for widths and then for output. visibleText and csvField are shared with the
 * comparison writer.
 */
#include "cli/TableWriter.h"

#include <algorithm>
#include <functional>

#include "base/Utf8.h"
#include "tables/RowWalk.h"

namespace quarlex::cli {

namespace {

struct Column {
    int index = 0;
    FieldType type = FieldType::AnsiText;
    std::string title;
};

// Every name must be a field of the table, because fieldIndex's result is used directly as an
// index into the field definitions. The title falls back to the field name when the definition
// gives none.
std::vector<Column> resolve(const Table& table, const std::vector<std::string>& names) {
    std::vector<Column> columns;
    for (const std::string& name : names) {
        const int index = table.fieldIndex(name);
        const FieldDef& def = table.def().fields[static_cast<std::size_t>(index)];
        columns.push_back({index, def.type, def.title.empty() ? def.name : def.title});
    }
    return columns;
}

// Every type other than the two text types counts as numeric and is right-aligned.
bool isNumeric(FieldType type) {
    return type != FieldType::AnsiText && type != FieldType::UnicodeText;
}

// A Money field holding a whole number is still printed as an amount with the requested decimals;
// any other alternative of the value is printed through valueToText.
std::string amountText(const Value& value, int decimals, char separator) {
    if (const Money* money = std::get_if<Money>(&value))
        return money->toFixed(decimals, separator);
    if (const std::int64_t* whole = std::get_if<std::int64_t>(&value))
        return Money::fromWhole(*whole).toFixed(decimals, separator);
    return valueToText(value);
}

std::string cellText(const Value& value, FieldType type, int decimals, char separator) {
    if (type == FieldType::Money)
        return amountText(value, decimals, separator);
    return valueToText(value);
}

// What the aligned table shows of a cell.
std::string shownCell(const Value& value, FieldType type, char separator) {
    return visibleText(cellText(value, type, 2, separator));
}

void writePadded(std::ostream& out, const std::string& text, std::size_t width, bool right,
                 bool last) {
    // Lengths count UTF-8 characters, not bytes, and the min keeps the pad at zero when the text
    // is longer than the width.
    const std::size_t pad = width - std::min(width, utf8::length(text));
    if (right)
        out << std::string(pad, ' ') << text;
    else
        out << text << (last ? std::string() : std::string(pad, ' '));
}

} // namespace

std::string visibleText(std::string_view text) {
    static const char* const kHex = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    auto escaped = [&](unsigned code) {
        out += "\\x";
        out += kHex[code >> 4];
        out += kHex[code & 0xF];
    };
    // Bytes are checked one at a time. A C1 character is two UTF-8 bytes, C2 followed by 80 to 9F;
    // both are consumed and the second is printed, so C2 9B becomes \x9B. Other bytes, including
    // the rest of multibyte UTF-8, pass through unchanged, and a trailing C2 is kept as it is.
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        const auto next = i + 1 < text.size() ? static_cast<unsigned char>(text[i + 1]) : 0u;
        if (c < 0x20 || c == 0x7F) {
            escaped(c);
        } else if (c == 0xC2 && next >= 0x80 && next <= 0x9F) { // U+0080..U+009F
            escaped(next);
            ++i;
        } else {
            out += text[i];
        }
    }
    return out;
}

std::string csvField(std::string_view text) {
    // A field with none of these characters is returned unchanged; otherwise a"b,c becomes
    // "a""b,c".
    if (text.find_first_of(",\"\r\n") == std::string_view::npos)
        return std::string(text);
    std::string quoted = "\"";
    for (char c : text) {
        if (c == '"')
            quoted += '"';
        quoted += c;
    }
    return quoted + '"';
}

void writeCsv(const Table& table, const std::vector<std::string>& names, std::ostream& out) {
    const std::vector<Column> columns = resolve(table, names);
    // The CSV header uses the field names as given, not the titles.
    for (std::size_t i = 0; i < names.size(); ++i)
        out << (i ? "," : "") << csvField(names[i]);
    out << '\n';
    walkRows(table, [&](const std::vector<Value>& row) {
        for (std::size_t i = 0; i < columns.size(); ++i) {
            const Column& c = columns[i];
            out << (i ? "," : "")
                << csvField(cellText(row[static_cast<std::size_t>(c.index)], c.type, 4, '.'));
        }
        out << '\n';
    });
}

void writeAligned(const Table& table, const std::vector<std::string>& names, char separator,
                  std::ostream& out) {
    const std::vector<Column> columns = resolve(table, names);
    std::vector<std::size_t> widths;
    for (const Column& c : columns)
        widths.push_back(utf8::length(c.title));
    // Two passes over the rows rather than a copy of the table: widths first.
    walkRows(table, [&](const std::vector<Value>& row) {
        for (std::size_t i = 0; i < columns.size(); ++i) {
            const Column& c = columns[i];
            widths[i] = std::max(
                widths[i],
                utf8::length(shownCell(row[static_cast<std::size_t>(c.index)], c.type, separator)));
        }
    });
    auto writeLine = [&](const std::function<std::string(std::size_t)>& text) {
        for (std::size_t i = 0; i < columns.size(); ++i) {
            if (i)
                out << "  ";
            // Numeric columns are padded on the left; the last column takes no trailing padding.
            writePadded(out, text(i), widths[i], isNumeric(columns[i].type),
                        i + 1 == columns.size());
        }
        out << '\n';
    };
    writeLine([&](std::size_t i) { return columns[i].title; });
    writeLine([&](std::size_t i) { return std::string(widths[i], '-'); });
    walkRows(table, [&](const std::vector<Value>& row) {
        writeLine([&](std::size_t i) {
            const Column& c = columns[i];
            return shownCell(row[static_cast<std::size_t>(c.index)], c.type, separator);
        });
    });
}

// The kept names stay in their given order.
std::vector<std::string> gridColumns(const Table& table, const std::vector<std::string>& names,
                                     bool categoryMode) {
    std::vector<std::string> shown;
    for (const std::string& name : names) {
        // The two category names are decided by the mode alone, even when the table has no such
        // field; every other name is kept only if the table defines it and marks it visible.
        const bool isCategory = name == "Category" || name == "Cat";
        const FieldDef* def = table.def().field(name);
        if (isCategory ? categoryMode : (def && def->visible))
            shown.push_back(name);
    }
    return shown;
}

} // namespace quarlex::cli
