#pragma once
// The cells of the first worksheet of an Excel 97-2003 workbook, read from the
// BIFF8 records of its workbook stream in one walk. Every length is checked
// against the record that holds it; a record that does not hold what it
// claims makes the workbook refused, naming the sheet, row and column where
// they are known. Only the cells actually present are kept, whatever size
// the sheet claims.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace quarlex {

struct XlsCell {
    enum Kind : std::uint8_t {
        Number,
        Text,       // `text` indexes the sheet's texts
        Boolean,    // `code` is 0 or 1
        ErrorValue, // `code` is Excel's error code (0x07: #DIV/0!)
        Unreadable, // a formula result the workbook does not hold readably
                    // (a text result without its STRING record)
    };
    std::uint16_t row = 0;
    std::uint16_t column = 0;
    Kind kind = Number;
    std::uint8_t code = 0;
    union {
        double number = 0;
        std::uint32_t text;
    };
};

// UTF-8 texts kept end to end in one buffer.
class XlsTexts {
public:
    std::uint32_t add(std::string_view text);
    std::string_view at(std::uint32_t index) const;
    std::uint32_t size() const { return std::uint32_t(m_ends.size()); }
    std::string& buffer() { return m_chars; } // to append a text in pieces,
    std::uint32_t close();                    // then to end it
    void reserve(std::size_t texts) { m_ends.reserve(texts); }

private:
    std::string m_chars;
    std::vector<std::uint32_t> m_ends;
};

struct XlsSheetCells {
    std::string name; // UTF-8
    // The used area: the sheet's own DIMENSIONS record together with every
    // cell record, blank ones included. 0-based; empty when the sheet is.
    unsigned firstRow = 0, firstColumn = 0;
    unsigned rowCount = 0, columnCount = 0;
    // One per place, by row and then column; blank cells are not kept.
    std::vector<XlsCell> cells;
    XlsTexts texts;

    // The cell at an absolute row and column; nullptr when none is stored.
    const XlsCell* find(unsigned row, unsigned column) const;
    // Builds the row index that find() uses (once the cells are in order).
    void index();

private:
    unsigned m_indexFirstRow = 0;
    std::vector<std::uint32_t> m_rowStarts;
};

// "#DIV/0!" for 0x07 and so on, as a cell shows the error.
std::string_view xlsErrorText(unsigned code);

// The column as a spreadsheet names it: 0 is "A", 26 is "AA".
std::string xlsColumnLetters(unsigned column);

// From a whole workbook stream: the first worksheet that the workbook lists.
// Throws Error naming `file` (and the sheet, row and column where known) when
// the stream is damaged, encrypted, not BIFF8 or lists no worksheet.
XlsSheetCells readFirstWorksheet(std::string_view stream, const std::string& file);

} // namespace quarlex
