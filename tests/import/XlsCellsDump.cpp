// Prints the cells of a workbook's first sheet as our reader reads them, one
// JSON array a line ([row, column, kind, value], rows and columns from 0,
// kinds "n" number, "t" text, "b" boolean, "e" error code, "?" unreadable),
// after a first line with the sheet's name and used area; or one line
// {"refused": message} and exit status 1. compare_with_xlrd.py sets these
// against what xlrd reads.
//
// usage: xls_cells_dump FILE.xls
#include <charconv>
#include <cstdio>
#include <string>
#include <string_view>

#include "base/Error.h"
#include "import/XlsReader.h"

namespace {

std::string json(std::string_view text) {
    std::string out = "\"";
    for (char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += ch;
        } else if (c < 0x20) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\u%04x", c);
            out += buf;
        } else {
            out += ch;
        }
    }
    return out + "\"";
}

std::string number(double value) {
    char buf[64];
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value);
    return ec == std::errc() ? std::string(buf, end) : "null";
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: xls_cells_dump FILE.xls\n");
        return 2;
    }
    try {
        quarlex::XlsSheet sheet(argv[1]);
        const quarlex::XlsSheetCells& s = sheet.cells();
        std::printf("{\"sheet\": %s, \"area\": [%u, %u, %u, %u]}\n", json(s.name).c_str(),
                    s.firstRow, s.firstColumn, s.rowCount, s.columnCount);
        for (const quarlex::XlsCell& c : s.cells) {
            std::string value;
            const char* kind = "?";
            switch (c.kind) {
            case quarlex::XlsCell::Number:
                kind = "n";
                value = number(c.number);
                break;
            case quarlex::XlsCell::Text:
                kind = "t";
                value = json(s.texts.at(c.text));
                break;
            case quarlex::XlsCell::Boolean:
                kind = "b";
                value = std::to_string(c.code);
                break;
            case quarlex::XlsCell::ErrorValue:
                kind = "e";
                value = std::to_string(c.code);
                break;
            case quarlex::XlsCell::Unreadable:
                value = "null";
                break;
            }
            std::printf("[%u, %u, \"%s\", %s]\n", c.row, c.column, kind, value.c_str());
        }
    } catch (const quarlex::Error& e) {
        std::printf("{\"refused\": %s}\n", json(e.what()).c_str());
        return 1;
    }
    return 0;
}
