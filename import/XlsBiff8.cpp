/*
 * Reads the first worksheet of an Excel 97-2003 workbook stream into a sorted list of cells and
 * their texts. readFirstWorksheet walks the workbook globals from offset 0 through Records,
 * refusing streams that are not BIFF8 or are encrypted, and collects the BOUNDSHEET entries and
 * the shared string table into Globals. A SheetReader then walks the chosen sheet from its
 * BOUNDSHEET offset and turns each cell record into an XlsCell. Text split across CONTINUE records
 * goes through Pieces, and Utf16Sink decodes it to UTF-8 into one XlsTexts store whose first
 * entries are the shared strings, so a LABELSST index is directly a text index. Every fault is
 * thrown as Error through Problem, naming the file, and finish() sorts and deduplicates the cells
 * and builds the row index that find() uses.
 */
#include "import/XlsBiff8.h"

#include <algorithm>
#include <bit>
#include <cstdio>
#include <limits>
#include <optional>

#include "base/Error.h"
#include "base/Utf8.h"

namespace quarlex {

namespace {

// ---- records ----------------------------------------------------------------

constexpr std::uint16_t kFormula = 0x0006;
constexpr std::uint16_t kEof = 0x000A;
constexpr std::uint16_t kFilePass = 0x002F;
constexpr std::uint16_t kContinue = 0x003C;
constexpr std::uint16_t kBoundSheet = 0x0085;
constexpr std::uint16_t kMulRk = 0x00BD;
constexpr std::uint16_t kMulBlank = 0x00BE;
constexpr std::uint16_t kRString = 0x00D6;
constexpr std::uint16_t kSst = 0x00FC;
constexpr std::uint16_t kLabelSst = 0x00FD;
constexpr std::uint16_t kDimensions = 0x0200;
constexpr std::uint16_t kBlank = 0x0201;
constexpr std::uint16_t kNumber = 0x0203;
constexpr std::uint16_t kLabel = 0x0204;
constexpr std::uint16_t kBoolErr = 0x0205;
constexpr std::uint16_t kString = 0x0207;
constexpr std::uint16_t kArray = 0x0221;
constexpr std::uint16_t kTable = 0x0236;
constexpr std::uint16_t kRk = 0x027E;
constexpr std::uint16_t kShrFmla = 0x04BC;
constexpr std::uint16_t kBof = 0x0809;

// The version word is the first 16-bit field of a BOF body; BIFF5 is recognised only to word its
// refusal more precisely.
constexpr std::uint16_t kBiff8 = 0x0600;
constexpr std::uint16_t kBiff5 = 0x0500;
// BOUNDSHEET type byte of a worksheet; readFirstWorksheet skips entries of any other type.
constexpr unsigned kWorksheet = 0;

// What an Excel 97-2003 sheet can hold; a DIMENSIONS record claiming more is
// not believed.
constexpr std::uint32_t kMaxRows = 65536;
constexpr std::uint32_t kMaxColumns = 256;

const char* const kSaveAgain = "Сохраните его в Excel как «Книга Excel 97-2003» и загрузите снова.";

// Little-endian reads that do not depend on host byte order; the caller must already have checked
// that the bytes lie inside the record.
std::uint16_t u16(const unsigned char* p) {
    return std::uint16_t(p[0] | (p[1] << 8));
}
std::uint32_t u32(const unsigned char* p) {
    return std::uint32_t(p[0]) | (std::uint32_t(p[1]) << 8) | (std::uint32_t(p[2]) << 16) |
           (std::uint32_t(p[3]) << 24);
}
// Gathers the eight little-endian bytes, most significant first, into the bit pattern of an IEEE
// double.
double f64(const unsigned char* p) {
    std::uint64_t bits = 0;
    for (int i = 7; i >= 0; --i)
        bits = (bits << 8) | p[i];
    return std::bit_cast<double>(bits);
}

// A view into the stream: data stays valid only while the stream's bytes do, and size never
// exceeds 65535 because it comes from a 16-bit length.
struct Record {
    std::uint16_t id = 0;
    const unsigned char* data = nullptr;
    std::size_t size = 0;
    std::size_t offset = 0; // of its header in the stream
};

// Keeps a reference to the file name, so it must not outlive that string; readFirstWorksheet keeps
// both on its own stack.
class Problem {
public:
    explicit Problem(const std::string& file) : m_file(file) {}

    [[noreturn]] void damaged(const std::string& what) const {
        throw Error("Файл «" + m_file + "» повреждён: " + what +
                    ". Откройте его в Excel и сохраните заново как «Книга Excel 97-2003».");
    }
    [[noreturn]] void notBiff8(std::uint16_t version) const {
        // Version 0 is passed when no BOF was found at all, which gets the general not-a-workbook
        // message.
        if (version == kBiff5)
            throw Error("Файл «" + m_file +
                        "» сохранён в формате Excel 5.0/95, который не читается. " + kSaveAgain);
        throw Error("Файл «" + m_file + "» не является книгой Excel 97-2003 (.xls). " + kSaveAgain);
    }
    [[noreturn]] void encrypted() const {
        throw Error("Файл «" + m_file +
                    "» защищён паролем: зашифрованная книга не читается. Снимите пароль в "
                    "Excel и сохраните книгу заново.");
    }
    [[noreturn]] void noSheet() const {
        throw Error("В книге «" + m_file + "» нет ни одного листа.");
    }

private:
    const std::string& m_file;
};

// Walks the records of the stream from an offset; a header or a body that
// runs past the end is damage.
class Records {
public:
    Records(std::string_view stream, std::size_t offset, const Problem& problem)
        : m_stream(stream), m_pos(offset), m_problem(problem) {}

    // Returns nullopt only when the position is exactly at the end. The length test is written as
    // left - 4 < length so that it cannot overflow; for example, 6 bytes left with a stated length
    // of 4 gives 2 < 4, which is damage.
    std::optional<Record> next() {
        if (m_pos >= m_stream.size())
            return std::nullopt;
        auto* p = reinterpret_cast<const unsigned char*>(m_stream.data()) + m_pos;
        std::size_t left = m_stream.size() - m_pos;
        if (left < 4 || left - 4 < u16(p + 2))
            m_problem.damaged("запись на смещении " + std::to_string(m_pos) +
                              " обрывается в конце потока книги");
        Record r{u16(p), p + 4, u16(p + 2), m_pos};
        m_pos += 4 + r.size;
        return r;
    }
    // Advances a copy, so the walker's own position does not move; the copy shares the stream and
    // the Problem.
    std::optional<Record> peek() const {
        Records copy = *this;
        return copy.next();
    }
    // The bodies of the CONTINUE records that follow.
    void takeContinues(std::vector<std::string_view>& parts) {
        // Consumes CONTINUE records only, so the next call to next() returns the first record of
        // any other kind.
        while (std::optional<Record> r = peek()) {
            if (r->id != kContinue)
                break;
            next();
            parts.emplace_back(reinterpret_cast<const char*>(r->data), r->size);
        }
    }

private:
    std::string_view m_stream;
    std::size_t m_pos;
    const Problem& m_problem;
};

// ---- text ---------------------------------------------------------------------

// UTF-16 code units (or the low bytes of compressed ones) as UTF-8; a lone
// surrogate becomes U+FFFD.
class Utf16Sink {
public:
    explicit Utf16Sink(std::string& out) : m_out(out) {}

    // The ASCII shortcut applies only when no high surrogate is pending. For example, D83D
    // followed by DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
    void add(std::uint16_t unit) {
        if (unit < 0x80 && !m_high) {
            m_out += char(unit);
            return;
        }
        if (m_high) {
            if (unit >= 0xDC00 && unit <= 0xDFFF) {
                utf8::append(m_out,
                             0x10000 + ((unsigned long)(m_high - 0xD800) << 10) + (unit - 0xDC00));
                m_high = 0;
                return;
            }
            // A pending high surrogate that is not followed by a low one becomes U+FFFD, and the
            // current unit is then handled as if it came first.
            utf8::append(m_out, 0xFFFD);
            m_high = 0;
        }
        if (unit >= 0xD800 && unit <= 0xDBFF)
            m_high = unit;
        else if (unit >= 0xDC00 && unit <= 0xDFFF)
            utf8::append(m_out, 0xFFFD);
        else
            utf8::append(m_out, unit);
    }
    // Must be called after the last unit of each text; without it, a text ending in a high
    // surrogate would silently lose that unit instead of ending with U+FFFD.
    void finish() {
        if (m_high)
            utf8::append(m_out, 0xFFFD);
        m_high = 0;
    }

private:
    std::string& m_out;
    std::uint16_t m_high = 0;
};

// A compressed character is one byte, taken as a code unit in U+0000 to U+00FF.
void addChars(const unsigned char* p, std::size_t count, bool wide, Utf16Sink& sink) {
    if (wide)
        for (std::size_t i = 0; i < count; ++i)
            sink.add(u16(p + 2 * i));
    else
        for (std::size_t i = 0; i < count; ++i)
            sink.add(p[i]);
}

// A record and the CONTINUE records after it read as one run of bytes. Plain
// bytes (headers, rich text runs, phonetic data) run on from one piece into
// the next; characters do not: a piece that goes on with them starts with its
// own option byte, which says whether they are compressed.
class Pieces {
public:
    explicit Pieces(std::vector<std::string_view> parts) : m_parts(std::move(parts)) {}

    // Returns false when the bytes run out; bytes already copied stay in out. Empty pieces are
    // passed over.
    bool read(unsigned char* out, std::size_t n) {
        for (std::size_t i = 0; i < n; ++i) {
            while (m_part < m_parts.size() && m_pos == m_parts[m_part].size())
                nextPart();
            if (m_part == m_parts.size())
                return false;
            out[i] = static_cast<unsigned char>(m_parts[m_part][m_pos++]);
        }
        return true;
    }
    // The count is 64-bit because callers pass a 32-bit phonetic size and a rich-text run count
    // times four.
    bool skip(std::uint64_t n) {
        while (n > 0) {
            if (m_part == m_parts.size())
                return false;
            // When the current piece is used up, here is 0 and the loop moves to the next piece
            // without consuming anything.
            std::size_t here = std::min<std::uint64_t>(n, m_parts[m_part].size() - m_pos);
            m_pos += here;
            n -= here;
            if (n > 0)
                nextPart();
        }
        return true;
    }
    // Example: 5 wide characters with 7 bytes left in the piece gives 3 here; the odd byte is
    // left, and the next piece's option byte decides the width of the other 2. A text that ends
    // exactly at a piece's end leaves the next piece to be read from its first byte.
    bool chars(std::size_t count, bool wide, Utf16Sink& sink) {
        while (count > 0) {
            if (m_part == m_parts.size())
                return false;
            std::string_view part = m_parts[m_part];
            const std::size_t width = wide ? 2 : 1;
            const std::size_t here = std::min(count, (part.size() - m_pos) / width);
            if (here == 0) {
                // The characters go on in the next piece, after its option
                // byte (an odd byte left here is not a character).
                nextPart();
                if (m_part == m_parts.size() || m_parts[m_part].empty())
                    return false;
                wide = (m_parts[m_part][0] & 1) != 0;
                m_pos = 1;
                continue;
            }
            addChars(reinterpret_cast<const unsigned char*>(part.data()) + m_pos, here, wide, sink);
            m_pos += here * width;
            count -= here;
        }
        return true;
    }
    // Used only to cap the SST reservation.
    std::size_t totalSize() const {
        std::size_t n = 0;
        for (std::string_view p : m_parts)
            n += p.size();
        return n;
    }

private:
    void nextPart() {
        ++m_part;
        m_pos = 0;
    }
    std::vector<std::string_view> m_parts;
    std::size_t m_part = 0;
    std::size_t m_pos = 0;
};

// Removes the following CONTINUE records from `records`, so the caller's walk resumes after them.
std::vector<std::string_view> partsFrom(const Record& first, Records& records) {
    std::vector<std::string_view> parts{
        std::string_view(reinterpret_cast<const char*>(first.data), first.size)};
    records.takeContinues(parts);
    return parts;
}

// ---- the workbook globals -----------------------------------------------------

struct SheetEntry {
    // Offset of the sheet's BOF record from the start of the stream.
    std::uint32_t offset = 0;
    unsigned type = 0;
    std::string name;
};

struct Globals {
    std::vector<SheetEntry> sheets;
    XlsTexts shared; // the SST
};

SheetEntry sheetEntry(const Record& r, const Problem& problem) {
    // position (4), visibility (1), type (1), length (1), options (1), characters
    if (r.size < 8)
        problem.damaged("запись листа в оглавлении книги (BOUNDSHEET) короче положенного");
    // Byte 4, the visibility, is not kept; the name has at most 255 characters because its count
    // is one byte.
    SheetEntry e{u32(r.data), r.data[5], {}};
    const std::size_t count = r.data[6];
    const bool wide = (r.data[7] & 1) != 0;
    if (count * (wide ? 2 : 1) > r.size - 8)
        problem.damaged("имя листа в оглавлении книги (BOUNDSHEET) длиннее своей записи");
    Utf16Sink sink(e.name);
    addChars(r.data + 8, count, wide, sink);
    sink.finish();
    return e;
}

// The header's second 32-bit word is taken as the number of unique strings; string i is closed as
// text i, so LABELSST indexes line up with the store.
void readSst(const Record& first, Records& records, XlsTexts& out, const Problem& problem) {
    Pieces in(partsFrom(first, records));
    unsigned char head[8];
    if (!in.read(head, 8))
        problem.damaged("общая таблица строк (SST) короче своего заголовка");
    const std::uint32_t unique = u32(head + 4);
    // Not more than the records could hold (three bytes the shortest string),
    // whatever the count claims.
    out = XlsTexts();
    // Example: a claim of 4,000,000,000 strings in 30,000 bytes reserves at most 10,000 entries.
    out.reserve(std::min<std::size_t>(unique, in.totalSize() / 3));
    for (std::uint32_t i = 0; i < unique; ++i) {
        // Four bytes, because the phonetic size is read into the same buffer.
        unsigned char h[4];
        bool ok = in.read(h, 3);
        const std::size_t count = u16(h);
        const unsigned options = h[2];
        std::uint16_t runs = 0;
        std::uint32_t phonetic = 0;
        // As the reads here use them, option bit 0x08 adds a 16-bit count of rich-text runs, bit
        // 0x04 adds a 32-bit phonetic size, and bit 0 marks wide characters.
        if (ok && (options & 0x08) != 0 && (ok = in.read(h, 2)))
            runs = u16(h);
        if (ok && (options & 0x04) != 0 && (ok = in.read(h, 4)))
            phonetic = u32(h);
        Utf16Sink sink(out.buffer());
        ok = ok && in.chars(count, (options & 1) != 0, sink);
        sink.finish();
        out.close();
        // The runs (4 bytes each) and the phonetic data follow the characters and are skipped;
        // running short in any of the three is damage.
        if (!ok || !in.skip(std::uint64_t(runs) * 4) || !in.skip(phonetic))
            problem.damaged("общая таблица строк (SST) обрывается на строке " +
                            std::to_string(i + 1) + " из " + std::to_string(unique));
    }
}

// The BOF id is checked before the walker starts, so a stream that is not a workbook gets the
// not-a-workbook message instead of the damage message.
Globals readGlobals(std::string_view stream, const Problem& problem) {
    if (stream.size() < 4 || u16(reinterpret_cast<const unsigned char*>(stream.data())) != kBof)
        problem.notBiff8(0);
    Records records(stream, 0, problem);
    std::optional<Record> bof = records.next();
    if (!bof || bof->id != kBof || bof->size < 4)
        problem.notBiff8(0);
    if (u16(bof->data) != kBiff8)
        problem.notBiff8(u16(bof->data));
    Globals g;
    while (std::optional<Record> r = records.next()) {
        switch (r->id) {
        case kEof:
            return g;
        // encrypted() never returns, so control does not continue into the BOUNDSHEET case.
        case kFilePass:
            problem.encrypted();
        case kBoundSheet:
            g.sheets.push_back(sheetEntry(*r, problem));
            break;
        // readSst also consumes its CONTINUE records, so this loop resumes after them.
        case kSst:
            readSst(*r, records, g.shared, problem);
            break;
        default:
            break;
        }
    }
    // Reached when the records run out without an EOF.
    problem.damaged("общая часть книги не заканчивается записью EOF");
}

// ---- the sheet ----------------------------------------------------------------

struct Box {
    // Half-open ranges: a single cell at (r, c) is {r, r+1, c, c+1}.
    std::uint32_t firstRow = 0, lastRow = 0; // last: one past
    std::uint32_t firstColumn = 0, lastColumn = 0;
    bool empty() const { return firstRow >= lastRow || firstColumn >= lastColumn; }
    // Union of bounding boxes, where an empty box contributes nothing. Example: {2,5,0,3} add
    // {7,8,1,2} gives {2,8,0,3}.
    void add(const Box& b) {
        if (b.empty())
            return;
        if (empty()) {
            *this = b;
            return;
        }
        firstRow = std::min(firstRow, b.firstRow);
        lastRow = std::max(lastRow, b.lastRow);
        firstColumn = std::min(firstColumn, b.firstColumn);
        lastColumn = std::max(lastColumn, b.lastColumn);
    }
    void add(unsigned row, unsigned column) { add(Box{row, row + 1u, column, column + 1u}); }
};

// With bit 1 set, the upper 30 bits are a signed integer (arithmetic shift); otherwise they are
// the top bits of a double whose low 32 bits are zero. Bit 0 then divides by 100, so rk = 403
// gives 100, then 1.0.
double rkValue(std::uint32_t rk) {
    double v = (rk & 2) != 0 ? double(std::int32_t(rk) >> 2)
                             : std::bit_cast<double>(std::uint64_t(rk & 0xFFFFFFFCu) << 32);
    return (rk & 1) != 0 ? v / 100 : v;
}

class SheetReader {
public:
    // The sheet's texts start with the workbook's shared ones, so that a
    // LABELSST cell's index is its text's.
    SheetReader(std::string_view stream, const SheetEntry& entry, XlsTexts shared,
                const Problem& problem)
        : m_records(stream, entry.offset, problem), m_sharedCount(shared.size()),
          m_problem(problem) {
        m_out.name = entry.name;
        m_out.texts = std::move(shared);
        // No record holds a cell in fewer than six bytes (MULRK), so this is
        // never outgrown: no copy while growing, and what is reserved beyond
        // the cells present is address space, not memory.
        if (entry.offset < stream.size())
            m_out.cells.reserve((stream.size() - entry.offset) / 6 + 1);
    }

    XlsSheetCells read() {
        std::optional<Record> bof = m_records.next();
        if (!bof || bof->id != kBof)
            m_problem.damaged("лист " + m_out.name + " не начинается там, где указывает " +
                              "оглавление книги");
        // Only records at depth 1 are read, so cells of embedded charts are ignored.
        int depth = 1; // charts inside the sheet bring their own BOF ... EOF
        while (std::optional<Record> r = m_records.next()) {
            if (r->id == kBof) {
                ++depth;
            } else if (r->id == kEof) {
                if (--depth == 0)
                    return finish();
            } else if (depth == 1) {
                record(*r);
            }
        }
        m_problem.damaged("лист " + m_out.name + " не заканчивается записью EOF");
    }

private:
    // Rows are shown from 1 and columns as letters.
    std::string place(unsigned row, unsigned column) const {
        return "лист " + m_out.name + ", строка " + std::to_string(row + 1) + ", столбец " +
               xlsColumnLetters(column);
    }
    // A record shorter than its fixed part; the place when it holds one.
    void need(const Record& r, std::size_t size) const {
        if (r.size >= size)
            return;
        char id[8];
        std::snprintf(id, sizeof id, "0x%04X", unsigned(r.id));
        std::string where =
            r.size >= 4 ? place(u16(r.data), u16(r.data + 2)) : "лист " + m_out.name;
        m_problem.damaged(where + ": запись ячейки (" + id + ") короче положенного: " +
                          std::to_string(r.size) + " байт вместо " + std::to_string(size));
    }

    // Every cell record starts with a 16-bit row and a 16-bit column, and each cell widens m_box.
    XlsCell& cell(const Record& r) {
        XlsCell& c = m_out.cells.emplace_back();
        c.row = u16(r.data);
        c.column = u16(r.data + 2);
        m_box.add(c.row, c.column);
        return c;
    }
    void number(const Record& r, double value) { cell(r).number = value; }
    void text(XlsCell& c, std::uint32_t index) {
        c.kind = XlsCell::Text;
        c.text = index;
    }

    // Fixed sizes as used here: NUMBER is 6 bytes of row, column and format followed by an 8-byte
    // double; RK is those 6 bytes followed by a 4-byte RK value. Records of other kinds are
    // ignored.
    void record(const Record& r) {
        switch (r.id) {
        case kDimensions:
            dimensions(r);
            break;
        case kNumber:
            need(r, 14);
            number(r, f64(r.data + 6));
            break;
        case kRk:
            need(r, 10);
            number(r, rkValue(u32(r.data + 6)));
            break;
        case kMulRk:
            mulRk(r);
            break;
        case kLabelSst:
            labelSst(r);
            break;
        case kLabel:
        case kRString:
            label(r);
            break;
        case kFormula:
            formula(r);
            break;
        // Byte 6 holds the value and byte 7 the flag that makes it an error code.
        case kBoolErr: {
            need(r, 8);
            XlsCell& c = cell(r);
            c.kind = r.data[7] != 0 ? XlsCell::ErrorValue : XlsCell::Boolean;
            c.code = r.data[6];
            break;
        }
        // A blank cell makes no XlsCell but widens the box, so formatted empty cells still count
        // toward the sheet's extent.
        case kBlank:
            need(r, 6);
            m_box.add(u16(r.data), u16(r.data + 2));
            break;
        case kMulBlank:
            mulBlank(r);
            break;
        default:
            break;
        }
    }

    void dimensions(const Record& r) {
        // Excel writes one, before the cells; a later one is not the sheet's.
        if (m_haveDimensions)
            return;
        // Set before the size check, so the first DIMENSIONS record wins even when it is too short
        // or out of range.
        m_haveDimensions = true;
        if (r.size < 12)
            return;
        // Rows are 32-bit and columns 16-bit, each last one one past the end; the box is adopted
        // only within the sheet limits.
        Box b{u32(r.data), u32(r.data + 4), u16(r.data + 8), u16(r.data + 10)};
        if (b.firstRow <= b.lastRow && b.lastRow <= kMaxRows && b.firstColumn <= b.lastColumn &&
            b.lastColumn <= kMaxColumns)
            m_declared = b;
    }

    // A run of cells in one row: first column, the cells, last column.
    std::size_t runLength(const Record& r, std::size_t each) const {
        // Layout: row (2), first column (2), the cells, last column (2). Example: a MULRK of 24
        // bytes gives n = 3, which holds for first 4 and last 6.
        need(r, 6);
        const std::size_t n = (r.size - 6) / each;
        const unsigned first = u16(r.data + 2), last = u16(r.data + r.size - 2);
        if ((r.size - 6) % each != 0 || n == 0 || last < first || last - first + 1 != n)
            m_problem.damaged(place(u16(r.data), first) +
                              ": запись ряда ячеек не сходится со своей длиной");
        return n;
    }
    void mulRk(const Record& r) {
        const std::size_t n = runLength(r, 6);
        const unsigned row = u16(r.data), first = u16(r.data + 2);
        for (std::size_t i = 0; i < n; ++i) {
            XlsCell& c = m_out.cells.emplace_back();
            c.row = std::uint16_t(row);
            c.column = std::uint16_t(first + i);
            // Each MULRK cell is a 2-byte format index followed by a 4-byte RK value.
            c.number = rkValue(u32(r.data + 4 + 6 * i + 2));
        }
        m_box.add(Box{row, row + 1, first, unsigned(first + n)});
    }
    void mulBlank(const Record& r) {
        const std::size_t n = runLength(r, 2);
        const unsigned row = u16(r.data), first = u16(r.data + 2);
        m_box.add(Box{row, row + 1, first, unsigned(first + n)});
    }

    void labelSst(const Record& r) {
        need(r, 10);
        const std::uint32_t index = u32(r.data + 6);
        // Checked against the count taken at construction, because the store later grows with
        // LABEL and formula texts.
        if (index >= m_sharedCount)
            m_problem.damaged(place(u16(r.data), u16(r.data + 2)) +
                              ": ячейка ссылается на строку " + std::to_string(index + 1) +
                              " общей таблицы строк, а в ней " + std::to_string(m_sharedCount) +
                              " строк");
        text(cell(r), index);
    }

    void label(const Record& r) {
        // Layout: row, column, format, a 16-bit character count at 6, the option byte at 8, and
        // characters from 9; the text must fit inside this record.
        need(r, 9);
        const std::size_t count = u16(r.data + 6);
        const bool wide = (r.data[8] & 1) != 0;
        if (count * (wide ? 2 : 1) > r.size - 9)
            m_problem.damaged(place(u16(r.data), u16(r.data + 2)) + ": текст ячейки (" +
                              std::to_string(count) + " символов) длиннее своей записи (" +
                              std::to_string(r.size) + " байт)");
        Utf16Sink sink(m_out.texts.buffer());
        addChars(r.data + 9, count, wide, sink);
        sink.finish();
        std::uint32_t index = m_out.texts.close();
        text(cell(r), index);
    }

    void formula(const Record& r) {
        need(r, 20);
        const unsigned char* value = r.data + 6;
        // The 8-byte result is a double unless its last two bytes are both 0xFF; in that case byte
        // 0 gives the kind of result.
        if (value[6] != 0xFF || value[7] != 0xFF) {
            number(r, f64(value));
            return;
        }
        XlsCell& c = cell(r);
        switch (value[0]) {
        case 0:
            stringResult(r, c);
            break;
        case 1:
            c.kind = XlsCell::Boolean;
            c.code = value[2] != 0 ? 1 : 0;
            break;
        case 2:
            c.kind = XlsCell::ErrorValue;
            c.code = value[2];
            break;
        case 3:
            // An empty-string result is stored as its own empty text, so it reads as text rather
            // than as a number.
            text(c, m_out.texts.add(""));
            break;
        default:
            c.kind = XlsCell::Unreadable; // a kind of result not known here
            break;
        }
    }

    // The text follows in a STRING record, after any shared-formula, array or
    // table record of the cell; without it the cell is refused when read.
    void stringResult(const Record& formulaRecord, XlsCell& c) {
        // The cell stays Unreadable unless a STRING record follows; any other record is left for
        // the main loop.
        c.kind = XlsCell::Unreadable;
        while (std::optional<Record> s = m_records.peek()) {
            if (s->id == kShrFmla || s->id == kArray || s->id == kTable) {
                m_records.next();
                continue;
            }
            if (s->id != kString)
                return;
            m_records.next();
            Pieces in(partsFrom(*s, m_records));
            unsigned char h[3];
            Utf16Sink sink(m_out.texts.buffer());
            // STRING body: 16-bit count, option byte, then characters, possibly continued in
            // CONTINUE records.
            bool ok = in.read(h, 3) && in.chars(u16(h), (h[2] & 1) != 0, sink);
            sink.finish();
            std::uint32_t index = m_out.texts.close();
            if (!ok)
                m_problem.damaged(place(u16(formulaRecord.data), u16(formulaRecord.data + 2)) +
                                  ": текст результата формулы обрывается");
            text(c, index);
            return;
        }
    }

    XlsSheetCells finish() {
        std::vector<XlsCell>& cells = m_out.cells;
        const auto before = [](const XlsCell& a, const XlsCell& b) {
            return a.row != b.row ? a.row < b.row : a.column < b.column;
        };
        // The stable sort keeps stream order for cells at the same place, so the dedup below keeps
        // the later one. Example: two records at (3,2) leave the second.
        if (!std::is_sorted(cells.begin(), cells.end(), before))
            std::stable_sort(cells.begin(), cells.end(), before);
        // A place written twice keeps its last cell.
        std::size_t kept = 0;
        for (std::size_t i = 0; i < cells.size(); ++i) {
            // After sorting, !before(previous, current) means the same place.
            if (kept > 0 && !before(cells[kept - 1], cells[i]))
                cells[kept - 1] = cells[i];
            else
                cells[kept++] = cells[i];
        }
        cells.resize(kept);
        // Must follow the sort and the dedup, because the row index and find() rely on sorted,
        // row-contiguous cells.
        m_out.index();

        // The declared box joined with the box of the cells present; when both are empty, the
        // extent fields keep their defaults.
        Box area = m_declared;
        area.add(m_box);
        if (!area.empty()) {
            m_out.firstRow = area.firstRow;
            m_out.firstColumn = area.firstColumn;
            m_out.rowCount = area.lastRow - area.firstRow;
            m_out.columnCount = area.lastColumn - area.firstColumn;
        }
        return std::move(m_out);
    }

    Records m_records;
    std::uint32_t m_sharedCount;
    const Problem& m_problem;
    XlsSheetCells m_out;
    bool m_haveDimensions = false;
    Box m_declared;
    Box m_box; // of the cell records
};

} // namespace

// ---- the texts and the cells' index -------------------------------------------

std::uint32_t XlsTexts::close() {
    // Texts are located by 32-bit end offsets, hence the 4 GiB limit.
    if (m_chars.size() > std::numeric_limits<std::uint32_t>::max())
        throw Error("Тексты книги занимают больше 4 ГиБ");
    m_ends.push_back(std::uint32_t(m_chars.size()));
    // The new text's index is the number of texts minus one.
    return std::uint32_t(m_ends.size() - 1);
}

std::uint32_t XlsTexts::add(std::string_view text) {
    m_chars += text;
    return close();
}

std::string_view XlsTexts::at(std::uint32_t index) const {
    // A text starts where the previous one ends; the index must be below the number of texts,
    // since it is not checked here.
    const std::uint32_t begin = index == 0 ? 0 : m_ends[index - 1];
    return std::string_view(m_chars).substr(begin, m_ends[index] - begin);
}

// Prefix sums of per-row counts: m_rowStarts[r] is the first cell of row firstRow + r. Example:
// rows 5,5,7 give counts [0,2,0,1], then [0,2,2,3], so row 6 is the empty range 2..2.
void XlsSheetCells::index() {
    m_rowStarts.clear();
    if (cells.empty())
        return;
    m_indexFirstRow = cells.front().row;
    const unsigned rows = cells.back().row - m_indexFirstRow + 1u;
    m_rowStarts.assign(rows + 1, 0);
    for (const XlsCell& c : cells)
        ++m_rowStarts[c.row - m_indexFirstRow + 1u];
    for (unsigned r = 0; r < rows; ++r)
        m_rowStarts[r + 1] += m_rowStarts[r];
}

// Rows outside the indexed range give nullptr; otherwise a binary search runs inside that row's
// slice.
const XlsCell* XlsSheetCells::find(unsigned row, unsigned column) const {
    if (m_rowStarts.empty() || row < m_indexFirstRow ||
        row - m_indexFirstRow + 1u >= m_rowStarts.size())
        return nullptr;
    const auto begin = cells.begin() + m_rowStarts[row - m_indexFirstRow];
    const auto end = cells.begin() + m_rowStarts[row - m_indexFirstRow + 1u];
    auto it = std::lower_bound(begin, end, column,
                               [](const XlsCell& c, unsigned col) { return c.column < col; });
    return it != end && it->column == column ? &*it : nullptr;
}

std::string_view xlsErrorText(unsigned code) {
    switch (code) {
    case 0x00:
        return "#NULL!";
    case 0x07:
        return "#DIV/0!";
    case 0x0F:
        return "#VALUE!";
    case 0x17:
        return "#REF!";
    case 0x1D:
        return "#NAME?";
    case 0x24:
        return "#NUM!";
    case 0x2A:
        return "#N/A";
    default:
        // Any code not listed gives the generic text.
        return "#ERROR!";
    }
}

std::string xlsColumnLetters(unsigned column) {
    std::string letters;
    // Bijective base 26. Column 26: n = 27 gives 'A', then n = 1 gives 'A', so "AA"; column 255
    // gives "IV".
    for (unsigned long n = column + 1ul; n > 0; n = (n - 1) / 26)
        letters.insert(letters.begin(), char('A' + (n - 1) % 26));
    return letters;
}

XlsSheetCells readFirstWorksheet(std::string_view stream, const std::string& file) {
    Problem problem(file);
    Globals g = readGlobals(stream, problem);
    // Takes the first worksheet entry in BOUNDSHEET order; the shared texts move into the reader,
    // so g.shared is not used afterwards.
    for (const SheetEntry& s : g.sheets)
        if (s.type == kWorksheet)
            return SheetReader(stream, s, std::move(g.shared), problem).read();
    problem.noSheet();
}

} // namespace quarlex
