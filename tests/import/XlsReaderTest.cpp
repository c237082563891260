/*
 * Checks the .xls reader at three levels. The first is the helpers that turn a stored number or
 * text into display text or Money; the second is readFirstWorksheet fed BIFF8 workbook streams
 * built byte by byte with the record helpers here; the third is XlsSheet opening workbook files
 * from the QUARLEX_WORKBOOKS folder. A built stream is a globals substream (BOF, optional records
 * such as an SST, one BOUNDSHEET holding the sheet's offset, EOF), followed by the sheet's BOF,
 * cell records and EOF. Refusals are Error exceptions whose text is matched in part, and the
 * memory test forks so that the child's peak is measured on its own.
 */
#include "import/XlsReader.h"

#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <stdexcept>
#include <vector>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>

#include "base/Error.h"
#include "import/XlsBiff8.h"

namespace quarlex::test {
namespace {

// value() throws when the literal does not parse, so a mistyped expectation fails the test instead
// of comparing against nothing.
Money money(const char* text) {
    return Money::parse(text).value();
}

// Numbers print as plain decimals without an exponent, even 1e20 and 0.00001, and negative zero
// prints as 0.
TEST(XlsCellTest, NumberAsText) {
    struct Case {
        double value;
        const char* text;
    } cases[] = {
        {12345678.0, "12345678"},
        {1234.5599999999999, "1234.56"},
        {0.1, "0.1"},
        {-5, "-5"},
        {-0.0, "0"},
        {1e20, "100000000000000000000"},
        {0.00001, "0.00001"},
        {123456789012.0, "123456789012"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(xlsNumberText(c.value), c.text) << c.value;
}

TEST(XlsCellTest, NumberAsMoneyRoundsToFourDecimals) {
    struct Case {
        double value;
        const char* money;
    } cases[] = {
        {1234.5599999999999, "1234.56"},
        {0.1 + 0.2, "0.3"},
        {-1234.56, "-1234.56"},
        {2.00015, "2.0002"},
        {2.00005, "2"}, // a tie goes to the even neighbour
        {123456789.12345, "123456789.1234"},
        {900000000000000.0, "900000000000000"},
    };
    // 0.1 + 0.2 is stored as 0.30000000000000004 and comes out as 0.3 once rounded to four places.
    for (const Case& c : cases)
        EXPECT_EQ(xlsNumberMoney(c.value), money(c.money)) << c.value;
    // Values past the accepted range (9e14 passes, 1e20 does not), infinity and NaN throw Error
    // instead of producing an amount.
    for (double bad :
         {1e20, std::numeric_limits<double>::infinity(), std::numeric_limits<double>::quiet_NaN()})
        EXPECT_THROW(xlsNumberMoney(bad), Error) << bad;
}

// The short cut for amounts near a whole count of ten-thousandths gives what
// rounding the shortest decimal form gives.
TEST(XlsCellTest, NumberAsMoneyAgreesWithTheShortestDecimalForm) {
    // A fixed seed keeps the 200,000 values the same on every run, so a failure can be repeated.
    std::mt19937_64 rng(6);
    for (int i = 0; i < 200000; ++i) {
        int decimals = int(rng() % 7);
        // An integer of magnitude up to 10^12 is divided by 10^0 to 10^6, and every third one by a
        // further 1000, so values carry up to nine decimals and exercise the rounding to four.
        double value = double(std::int64_t(rng() % 2000000000000ULL) - 1000000000000LL) /
                       std::pow(10.0, decimals) * (i % 3 == 0 ? 1e-3 : 1);
        char buf[64];
        auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value);
        ASSERT_EQ(ec, std::errc());
        // The expectation parses the shortest text to_chars gives for the value; the reader's
        // result must equal it.
        ASSERT_EQ(xlsNumberMoney(value), Money::parse(std::string_view(buf, end - buf)).value())
            << std::string_view(buf, end - buf);
    }
}

// A comma or a point, spaces around, a sign and an empty text (read as 0) are accepted; grouping
// spaces, exponents, a second separator, a bare sign or separator and a 20-digit value give
// nullopt.
TEST(XlsCellTest, TextAsMoneyTakesPlainDecimalNumbersOnly) {
    struct Case {
        const char* text;
        const char* money; // nullptr: not a number
    } cases[] = {
        {"1500,50", "1500.5"},
        {" 300.4 ", "300.4"},
        {"-12", "-12"},
        {"+7", "7"},
        {"", "0"},
        {"  ", "0"},
        {",5", "0.5"},
        {"5,", "5"},
        {"1 000", nullptr},
        {"1e3", nullptr},
        {"12a", nullptr},
        {"1,2,3", nullptr},
        {"1.2,3", nullptr},
        {"+", nullptr},
        {",", nullptr},
        {"--1", nullptr},
        {"99999999999999999999", nullptr},
    };
    for (const Case& c : cases) {
        std::optional<Money> m = xlsTextMoney(c.text);
        if (c.money)
            EXPECT_EQ(m, money(c.money)) << c.text;
        else
            EXPECT_FALSE(m) << c.text;
    }
}

// ---- the workbook stream's records ------------------------------------------

std::string record(std::uint16_t id, const std::string& data) {
    // A BIFF record: a 16-bit id and a 16-bit data length, both little-endian, then the data.
    std::string r;
    r += char(id & 0xFF);
    r += char(id >> 8);
    r += char(data.size() & 0xFF);
    r += char(data.size() >> 8);
    return r + data;
}
std::string le16(unsigned v) {
    return {char(v & 0xFF), char((v >> 8) & 0xFF)};
}
std::string le32(unsigned v) {
    return le16(v & 0xFFFF) + le16(v >> 16);
}
std::string bof(unsigned kind) {
    // A BOF with version 0x0600 and the substream kind: stream() passes 0x0005 for the globals and
    // 0x0010 for the worksheet, and the Excel 5.0/95 case writes version 0x0500 instead.
    return record(0x0809, le16(0x0600) + le16(kind) + std::string(12, '\0'));
}
std::string eof() {
    return record(0x000A, "");
}
std::string boundSheet(unsigned offset, const std::string& latinName) {
    // BOUNDSHEET: the sheet BOF's offset in the stream, a zero state byte, a type byte (0 here,
    // while the chart-only case writes 2), the name's length, a zero option byte for 8-bit
    // characters, then the name.
    return record(0x0085, le32(offset) + '\0' + '\0' + char(latinName.size()) + '\0' + latinName);
}
std::string formula(unsigned row, unsigned col, const std::string& result8) {
    // FORMULA: row, column, XF index 15 and the 8-byte cached result, followed by zero flags, a
    // zero 32-bit field and an empty expression.
    return record(0x0006, le16(row) + le16(col) + le16(15) + result8 + le16(0) + le32(0) + le16(0));
}
std::string numberResult(double v) {
    std::string bytes(8, '\0');
    std::memcpy(bytes.data(), &v, 8);
    return bytes;
}
std::string specialResult(unsigned kind, unsigned value) {
    // An 8-byte result whose last two bytes are 0xFFFF, so it is no number. As the tests use it,
    // the first byte picks the kind: 0 for a text held in a following STRING record, 1 for a
    // boolean, 2 for an error and 3 for an empty text. The third byte is the boolean or error
    // code.
    return std::string{char(kind), 0, char(value), 0, 0, 0, char(0xFF), char(0xFF)};
}

// Globals listing one sheet named "S" (and `globals` records), then the sheet.
std::string stream(const std::string& sheetRecords, const std::string& globals = "") {
    std::string head = bof(0x0005) + globals;
    std::string entry = boundSheet(0, "S");
    // The BOUNDSHEET's offset must point past itself; entry is built with offset 0 only to measure
    // it, as its length does not depend on the offset. With no globals the offset is 20 (BOF) + 13
    // (BOUNDSHEET) + 4 (EOF) = 37.
    std::size_t offset = head.size() + entry.size() + eof().size();
    return head + boundSheet(unsigned(offset), "S") + eof() + bof(0x0010) + sheetRecords + eof();
}

XlsSheetCells read(std::string_view stream) {
    // S.xls is the file name the error messages quote.
    return readFirstWorksheet(stream, "S.xls");
}

std::string dimensions(unsigned firstRow, unsigned lastRow, unsigned firstCol, unsigned lastCol) {
    // DIMENSIONS: first and last row as 32-bit values, first and last column as 16-bit, then a
    // reserved field. The last row and column are one past the used area, so dimensions(1, 7, 1,
    // 4) means 6 rows and 3 columns.
    return record(0x0200,
                  le32(firstRow) + le32(lastRow) + le16(firstCol) + le16(lastCol) + le16(0));
}
std::string number(unsigned row, unsigned col, double v) {
    return record(0x0203, le16(row) + le16(col) + le16(15) + numberResult(v));
}
std::string rk(unsigned row, unsigned col, unsigned value) {
    return record(0x027E, le16(row) + le16(col) + le16(15) + le32(value));
}
// A LABEL of Latin text (8-bit), `count` claiming its length.
std::string label(unsigned row, unsigned col, const std::string& text, std::size_t count) {
    // The zero byte marks 8-bit characters; writing count apart from the text lets a case claim
    // more characters than follow.
    return record(0x0204, le16(row) + le16(col) + le16(15) + le16(unsigned(count)) + '\0' + text);
}
std::string labelSst(unsigned row, unsigned col, unsigned index) {
    // LABELSST: a cell holding the 0-based index of a string in the SST.
    return record(0x00FD, le16(row) + le16(col) + le16(15) + le32(index));
}
// An SST of Latin texts in one record.
std::string sst(const std::vector<std::string>& texts) {
    // Total and unique string counts are both the list's size; each string is a 16-bit character
    // count, a zero flag byte and its 8-bit characters.
    std::string body = le32(unsigned(texts.size())) + le32(unsigned(texts.size()));
    for (const std::string& t : texts)
        body += le16(unsigned(t.size())) + '\0' + t;
    return record(0x00FC, body);
}

const XlsCell& at(const XlsSheetCells& s, unsigned row, unsigned col) {
    // Throws instead of returning null, so a missing cell fails the test with its coordinates.
    const XlsCell* c = s.find(row, col);
    if (!c)
        throw std::runtime_error("no cell at " + std::to_string(row) + "," + std::to_string(col));
    return *c;
}

TEST(XlsBiff8Test, ReadsCornerAndEveryKindOfStoredResult) {
    // A text result split over a CONTINUE record, compressed then UTF-16.
    std::string string = record(0x0207, le16(6) + '\0' + "Sum:");
    // The STRING record claims 6 characters but holds 4 compressed ones; the CONTINUE's first
    // byte, 1, makes the remaining two UTF-16.
    std::string more = record(0x003C, std::string(1, '\1') + "\x16\x04\x30\x04");
    // The STRING and its CONTINUE follow the formula at row 3, column 2 and supply its text
    // result; the formula at row 5 has none after it and so is read as Unreadable.
    std::string sheet = record(0x0200, le32(2) + le32(9) + le16(1) + le16(4) + le16(0)) +
                        formula(3, 1, numberResult(2.5)) + formula(3, 2, specialResult(0, 0)) +
                        string + more + formula(4, 1, specialResult(1, 1)) +
                        formula(4, 2, specialResult(2, 7)) + formula(4, 3, specialResult(3, 0)) +
                        formula(5, 1, specialResult(0, 0)); // its STRING is missing

    XlsSheetCells x = read(stream(sheet));

    EXPECT_EQ(x.name, "S");
    // DIMENSIONS covers rows 2 to 9 and columns 1 to 4, which is 7 rows and 3 columns; cell 0,0
    // lies outside it.
    EXPECT_EQ(x.firstRow, 2u);
    EXPECT_EQ(x.firstColumn, 1u);
    EXPECT_EQ(x.rowCount, 7u);
    EXPECT_EQ(x.columnCount, 3u);
    EXPECT_EQ(at(x, 3, 1).kind, XlsCell::Number);
    EXPECT_EQ(at(x, 3, 1).number, 2.5);
    EXPECT_EQ(at(x, 3, 2).kind, XlsCell::Text);
    EXPECT_EQ(x.texts.at(at(x, 3, 2).text), "Sum:Жа");
    EXPECT_EQ(at(x, 4, 1).kind, XlsCell::Boolean);
    EXPECT_EQ(at(x, 4, 1).code, 1);
    EXPECT_EQ(at(x, 4, 2).kind, XlsCell::ErrorValue);
    EXPECT_EQ(xlsErrorText(at(x, 4, 2).code), "#DIV/0!");
    EXPECT_EQ(at(x, 4, 3).kind, XlsCell::Text) << "an empty text result";
    EXPECT_EQ(x.texts.at(at(x, 4, 3).text), "");
    EXPECT_EQ(at(x, 5, 1).kind, XlsCell::Unreadable);
    EXPECT_FALSE(x.find(0, 0));
}

TEST(XlsBiff8Test, ReadsEveryCellRecord) {
    // MULRK for row 1, first column 2, with two XF and RK pairs and last column 3, giving cells
    // 1,2 and 1,3.
    std::string mulRk = record(0x00BD, le16(1) + le16(2) + le16(15) + le32(0x00000192) + le16(15) +
                                           le32(0x405EC000) + le16(3));
    // Every cell record kind once; LABEL appears 8-bit through label() and, built inline, with
    // flag 1 for UTF-16 characters.
    std::string sheet =
        dimensions(0, 3, 0, 4) + labelSst(0, 0, 1) + label(0, 1, "plain", 5) +
        record(0x0204, le16(0) + le16(2) + le16(15) + le16(2) + '\1' + "\x16\x04\x30\x04") +
        rk(0, 3, 0x3FF00000) + // 1.0 as the high bits of a double
        rk(1, 0, 0xFFFFFFFE) + // -1 as an integer
        rk(1, 1, 0x0001E243) + // 30864 / 100, integer form divided by 100
        mulRk + number(2, 0, 1234.5599999999999) +
        record(0x0205, le16(2) + le16(1) + le16(15) + '\1' + '\0') +        // TRUE
        record(0x0205, le16(2) + le16(2) + le16(15) + '\x2A' + '\1') +      // #N/A
        record(0x0201, le16(5) + le16(0) + le16(15)) +                      // BLANK widens the area
        record(0x00BE, le16(4) + le16(6) + le16(15) + le16(15) + le16(7)) + // MULBLANK G5:H5
        number(0, 3, 7) + // the place written again: the last cell counts
        number(0, 3, 8);

    // LABELSST index 1 selects the second SST string, one.
    XlsSheetCells x = read(stream(sheet, sst({"zero", "one"})));

    EXPECT_EQ(x.texts.at(at(x, 0, 0).text), "one");
    EXPECT_EQ(x.texts.at(at(x, 0, 1).text), "plain");
    EXPECT_EQ(x.texts.at(at(x, 0, 2).text), "Жа");
    EXPECT_EQ(at(x, 0, 3).number, 8);
    EXPECT_EQ(at(x, 1, 0).number, -1);
    EXPECT_EQ(at(x, 1, 1).number, 308.64);
    EXPECT_EQ(at(x, 1, 2).number, 100);
    EXPECT_EQ(at(x, 1, 3).number, 123);
    EXPECT_EQ(at(x, 2, 0).number, 1234.5599999999999);
    EXPECT_EQ(at(x, 2, 1).kind, XlsCell::Boolean);
    EXPECT_EQ(at(x, 2, 2).kind, XlsCell::ErrorValue);
    EXPECT_EQ(xlsErrorText(at(x, 2, 2).code), "#N/A");
    EXPECT_FALSE(x.find(5, 0)) << "blank cells are not kept";
    // The BLANK at row 5 and the MULBLANK over columns 6 and 7 widen the area past DIMENSIONS to 6
    // rows and 8 columns, although neither leaves a cell.
    EXPECT_EQ(x.rowCount, 6u);
    EXPECT_EQ(x.columnCount, 8u);
}

// The damage a hostile file can carry: refused, naming the file and, where a
// cell is known, its sheet, row and column, and never read past its record.
TEST(XlsBiff8Test, DamagedStreamsAreRefusedNamingThePlace) {
    // A BOF with version 0x0500 and only 4 filler bytes, followed by EOF; chartOnly lists a single
    // sheet of type 2 and no worksheet.
    std::string biff5 = record(0x0809, le16(0x0500) + le16(5) + std::string(4, '\0')) + eof();
    std::string chartOnly =
        bof(0x0005) + record(0x0085, le32(0) + '\0' + '\2' + '\1' + '\0' + "C") + eof();
    // Messages count rows and columns from 1 and write columns as letters: label(4, 2) is reported
    // as row 5, column C, and column 27 as AB. The short NUMBER has 10 data bytes, too few for its
    // 8-byte double. One MULRK pair needs a last column of 2, not 9. Cutting the stream to 30
    // bytes ends inside the BOUNDSHEET, which spans bytes 20 to 33.
    struct Case {
        const char* name;
        std::string stream;
        const char* text;
    } cases[] = {
        {"a LABEL claiming more characters than it holds", stream(label(4, 2, "Иванов", 46)),
         "Файл «S.xls» повреждён: лист S, строка 5, столбец C: текст ячейки (46 символов) "
         "длиннее своей записи"},
        {"a LABELSST beyond the shared strings", stream(labelSst(0, 27, 2), sst({"a", "b"})),
         "лист S, строка 1, столбец AB: ячейка ссылается на строку 3 общей таблицы строк, а в "
         "ней 2 строк"},
        {"a NUMBER cut short", stream(record(0x0203, le16(9) + le16(0) + le16(15) + le32(0))),
         "лист S, строка 10, столбец A: запись ячейки (0x0203) короче положенного: 10 байт"},
        {"a MULRK whose last column does not match its length",
         stream(record(0x00BD, le16(1) + le16(2) + le16(15) + le32(2) + le16(9))),
         "лист S, строка 2, столбец C: запись ряда ячеек не сходится со своей длиной"},
        {"an SST claiming more strings than it holds",
         stream("", record(0x00FC, le32(5) + le32(5) + le16(1) + '\0' + "a")),
         "общая таблица строк (SST) обрывается на строке 2 из 5"},
        {"an SST string running past its CONTINUE",
         stream("", record(0x00FC, le32(1) + le32(1) + le16(10) + '\0' + "abc") +
                        record(0x003C, "\0de")),
         "общая таблица строк (SST) обрывается на строке 1 из 1"},
        {"a text result cut short",
         stream(formula(0, 0, specialResult(0, 0)) + record(0x0207, le16(50) + '\0' + "abc")),
         "лист S, строка 1, столбец A: текст результата формулы обрывается"},
        {"a sheet name longer than its entry",
         bof(0x0005) + record(0x0085, le32(0) + '\0' + '\0' + '\x09' + '\0' + "S") + eof(),
         "имя листа в оглавлении книги (BOUNDSHEET) длиннее своей записи"},
        {"a sheet placed beyond the stream", bof(0x0005) + boundSheet(100000, "S") + eof(),
         "лист S не начинается там, где указывает оглавление книги"},
        {"a sheet without its end",
         stream(number(0, 0, 1)).substr(0, stream(number(0, 0, 1)).size() - 4),
         "лист S не заканчивается записью EOF"},
        {"a record running past the end", stream("").substr(0, 30),
         "обрывается в конце потока книги"},
        {"an encrypted workbook", bof(0x0005) + record(0x002F, std::string(6, '\0')) + eof(),
         "Файл «S.xls» защищён паролем"},
        {"an Excel 5.0/95 workbook", biff5, "сохранён в формате Excel 5.0/95"},
        {"no beginning-of-file record", std::string("\x09\x08\x10", 3),
         "Файл «S.xls» не является книгой Excel 97-2003 (.xls)"},
        {"a chart and no worksheet", chartOnly, "В книге «S.xls» нет ни одного листа."},
    };
    // Each case must throw an Error containing the expected part; a read that returns is a
    // failure.
    for (const Case& c : cases) {
        try {
            read(c.stream);
            ADD_FAILURE() << c.name << ": read";
        } catch (const Error& e) {
            EXPECT_NE(std::string(e.what()).find(c.text), std::string::npos)
                << c.name << ": " << e.what();
        }
    }
    // Every cut of a good stream is either read or refused; each cut in a
    // buffer of its own size, so that the sanitizer build sees a read past it.
    std::string good = stream(
        formula(0, 0, numberResult(1)) + label(1, 1, "abc", 3) + labelSst(2, 2, 0), sst({"x"}));
    // Every prefix, from empty to one byte short of the whole, is copied into a vector of exactly
    // that size; a completed read and an Error are both accepted, while any other exception or a
    // crash fails the test.
    for (std::size_t n = 0; n < good.size(); ++n) {
        std::vector<char> cut(good.begin(), good.begin() + std::ptrdiff_t(n));
        try {
            read(std::string_view(cut.data(), cut.size()));
        } catch (const Error&) {
        }
    }
}

// Excel writes one DIMENSIONS record, before the cells. The used area is it
// together with the cells present; a later one is not the sheet's, and one
// that claims more than a sheet holds is not believed. Only the cells present
// are kept, whatever the claim.
TEST(XlsBiff8Test, UsedAreaIsTheFirstDimensionsTogetherWithTheCells) {
    // Cells at 1,1, 2,3 and 6,2 span rows 1 to 6 and columns 1 to 3, which is the area when no
    // DIMENSIONS is believed: 6 rows and 3 columns.
    const std::string cells = number(1, 1, 1) + number(2, 3, 2) + number(6, 2, 3);
    struct Case {
        const char* name;
        std::string sheet;
        unsigned firstRow, firstColumn, rows, columns;
    } cases[] = {
        {"as Excel writes it", dimensions(1, 7, 1, 4) + cells, 1, 1, 6, 3},
        {"wider than the cells", dimensions(0, 10, 0, 18) + cells, 0, 0, 10, 18},
        {"no record", cells, 1, 1, 6, 3},
        {"narrower than the cells", dimensions(2, 3, 2, 3) + cells, 1, 1, 6, 3},
        {"a second one claiming 933,000 x 18",
         dimensions(1, 7, 1, 4) + number(1, 1, 1) + dimensions(0, 933000, 0, 18) + number(2, 3, 2) +
             number(6, 2, 3),
         1, 1, 6, 3},
        {"a small second one amid the cells",
         dimensions(1, 7, 1, 4) + number(1, 1, 1) + dimensions(0, 1, 0, 1) + number(2, 3, 2) +
             number(6, 2, 3),
         1, 1, 6, 3},
        {"600,000 rows claimed", dimensions(0, 600000, 0, 18) + cells, 1, 1, 6, 3},
        {"300 columns claimed", dimensions(0, 10, 0, 300) + cells, 1, 1, 6, 3},
        {"the whole sheet claimed", dimensions(0, 65536, 0, 256) + cells, 0, 0, 65536, 256},
    };
    // Claims of 600,000 rows or 300 columns exceed a sheet and fall back to the cells' span, while
    // exactly 65536 x 256 is accepted.
    for (const Case& c : cases) {
        XlsSheetCells x = read(stream(c.sheet));
        EXPECT_EQ(x.firstRow, c.firstRow) << c.name;
        EXPECT_EQ(x.firstColumn, c.firstColumn) << c.name;
        EXPECT_EQ(x.rowCount, c.rows) << c.name;
        EXPECT_EQ(x.columnCount, c.columns) << c.name;
        // Whatever area is reported, exactly the three written cells are kept.
        ASSERT_EQ(x.cells.size(), 3u) << c.name << ": no cell is lost or added";
        EXPECT_EQ(at(x, 1, 1).number, 1) << c.name;
        EXPECT_EQ(at(x, 2, 3).number, 2) << c.name;
        EXPECT_EQ(at(x, 6, 2).number, 3) << c.name;
    }
}

// ---- workbooks ---------------------------------------------------------------

std::string workbook(const std::string& name) {
    // QUARLEX_WORKBOOKS is a macro naming the folder of test workbooks.
    return std::string(QUARLEX_WORKBOOKS) + "/" + name + ".xls";
}

std::string repeated(const std::string& text, std::size_t n) {
    std::string out;
    for (std::size_t i = 0; i < n; ++i)
        out += text;
    return out;
}

// Shared strings continued over CONTINUE records: each piece that goes on
// with a string's characters says again whether they are 8-bit or 16-bit;
// rich text runs and phonetic data after the characters are stepped over.
// FreeXL refused the first two and read 122 KB past its buffer on the third.
TEST(XlsSheetTest, LongTextsOverContinueRecords) {
    XlsSheet sheet(workbook("long_strings"));
    const std::string expected[] = {
        repeated("Ж", 11990) + "0123456789",         // 12,000 characters, 16-bit
        repeated("x", 20000) + repeated("Щ", 12767), // 32,767: 8-bit, then 16-bit
        repeated("é", 65534) + "z",                  // 65,535, 8-bit
        "Иванов Сергей",                             // with rich text runs
        "Сидорова",                                  // with phonetic data
    };
    // Five rows of shared strings and three of LABEL cells.
    ASSERT_EQ(sheet.rowCount(), 8u);
    for (unsigned row = 0; row < 5; ++row)
        EXPECT_EQ(sheet.text(row, 0), expected[row]) << "row " << row + 1;
    // LABEL cells beside them.
    EXPECT_EQ(sheet.text(5, 1), "Петров");
    EXPECT_EQ(sheet.text(6, 1), "plain");
    EXPECT_EQ(sheet.text(7, 1), repeated("ё", 3000));
}

long residentKiB() {
    // The second field of /proc/self/statm is resident pages; multiplying by the page size over
    // 1024 gives KiB.
    std::ifstream statm("/proc/self/statm");
    long size = 0, resident = 0;
    statm >> size >> resident;
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

// FreeXL took memory in proportion to the size a sheet claims (179 MB for a
// 5.6 KB file claiming 600,000 rows); the cells present are what costs now.
// Read in a child process, whose peak is its own.
TEST(XlsSheetTest, ClaimedSizeCostsNoMemory) {
    for (const char* name : {"dimensions_600000_rows", "dimensions_whole_sheet"}) {
        const long before = residentKiB();
        // The child starts as a copy of this process, so its peak includes the parent's resident
        // memory, which is subtracted below.
        pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            try {
                XlsSheet sheet(workbook(name));
                std::size_t touched = 0;
                // Reads the last column of every row so that the whole claimed area is walked; the
                // volatile store keeps the loop from being dropped.
                for (unsigned row = 0; row < sheet.rowCount(); ++row)
                    touched += sheet.text(row, sheet.columnCount() - 1).size();
                volatile std::size_t kept = touched;
                (void)kept;
                // _exit ends the child without running the test framework's exit handlers; status
                // 3 means no rows, 4 an exception and 0 success.
                _exit(sheet.rowCount() > 0 ? 0 : 3);
            } catch (...) {
                _exit(4);
            }
        }
        int status = 0;
        rusage usage{};
        // wait4 returns the child's own resource use, and on Linux ru_maxrss is its peak resident
        // size in KiB.
        ASSERT_EQ(wait4(pid, &status, 0, &usage), pid);
        ASSERT_TRUE(WIFEXITED(status)) << name;
        EXPECT_EQ(WEXITSTATUS(status), 0) << name;
        // The child's peak may exceed the parent's resident size by less than 32 MiB.
        EXPECT_LT(usage.ru_maxrss - before, 32 * 1024) << name << ": KiB over the parent's";
    }
}

} // namespace
} // namespace quarlex::test
