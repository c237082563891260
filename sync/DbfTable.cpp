// The table opened, its header read and checked, its records and fields read
// and the pending row's fields set. The lookups are in DbfTableLocate.cpp, the
// posting in DbfTablePost.cpp.
#include "sync/DbfTable.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "base/AsciiCase.h"
#include "base/CodePage.h"
#include "base/Error.h"
#include "base/WholeNumber.h"
#include "sync/DbfFileIo.h"
#include "sync/DbfText.h"

namespace quarlex {

using namespace dbf;

namespace {

// The dBASE file header and each field descriptor are 32 bytes long, and the descriptors end with
// a 0x0D byte.
constexpr std::size_t kFileHeader = 32;
constexpr std::size_t kDescriptor = 32;
constexpr char kDescriptorEnd = 0x0D;
// The header length is a 16-bit number: descriptors never reach past it.
constexpr std::size_t kMaxHead = 65536 + kDescriptor;
// Records are read in blocks of 128 KiB rather than one call per record.
constexpr std::size_t kBlockBytes = 128 * 1024;

// Money keeps at most four decimals, so wider fields get zeros appended: for 6 decimals, the
// four-decimal text of the amount is followed by "00".
std::string numberText(Money amount, int decimals, char separator) {
    std::string text = amount.toFixed(std::min(decimals, 4), separator);
    if (decimals > 4)
        text.append(static_cast<std::size_t>(decimals - 4), '0');
    return text;
}

const char* typeName(char type) {
    switch (type) {
    case 'C':
        return "character";
    case 'N':
        return "numeric";
    case 'F':
        return "float";
    case 'D':
        return "date";
    case 'L':
        return "logical";
    case 'M':
        return "memo";
    case 'Y':
        return "currency";
    case 'B':
        return "double";
    case 'I':
        return "integer";
    default:
        return "unknown";
    }
}

} // namespace

DbfTable::DbfTable(std::string path, Access access, char separator)
    : m_path(std::move(path)), m_separator(separator) {
    // open throws on any failure, so a constructed table always has a descriptor and a checked
    // header.
    open(access);
}

DbfTable::~DbfTable() {
    try {
        // Close can throw on a failed sync or close, and a destructor must not let that escape.
        Close();
    } catch (...) {
        // The error was the caller's to see through Close(); nothing more to do here.
    }
}

// Always throws, so callers such as field() may end without a return after it.
void DbfTable::fail(const std::string& what) const {
    throw Error(what);
}

void DbfTable::refuseOpen(const std::string& why) const {
    // What the accountant can do: the table is Gorvel's, so is its repair.
    fail("Не удалось открыть таблицу " + m_path + ": " + why +
         ". В таблицу ничего не записано; проверьте её средствами Gorvel (проверка и "
         "переиндексация базы) или восстановите из копии");
}

// ---- Opening -----------------------------------------------------------------------------

void DbfTable::open(Access access) {
    // Set first so that Edit and Insert can refuse on a table opened read-only.
    m_writable = access == Access::ReadWrite;
    std::string why;
    m_fd = openRegularFile(m_path, m_writable, why);
    if (m_fd < 0)
        refuseOpen(why);
    try {
        // A constructor that throws runs no destructor, so the descriptor is closed here before
        // the error goes on.
        readHeader();
    } catch (...) {
        ::close(m_fd);
        m_fd = -1;
        throw;
    }
}

// The file header, the descriptors up to their end mark, and the layout
// they give, checked as a whole before any record is read.
void DbfTable::readHeader() {
    struct stat st {};
    if (::fstat(m_fd, &st) != 0)
        refuseOpen(std::strerror(errno));
    const auto fileSize = static_cast<std::uint64_t>(st.st_size);
    if (fileSize < kFileHeader)
        refuseOpen("это не таблица dBASE (" + std::to_string(fileSize) + " байт)");
    // At most 64 KiB plus one descriptor is read, enough for any header a 16-bit length can
    // describe, or the whole file when it is smaller.
    std::string head(static_cast<std::size_t>(std::min<std::uint64_t>(fileSize, kMaxHead)), '\0');
    int err = 0;
    head.resize(preadAll(m_fd, head.data(), head.size(), 0, err));
    if (err != 0 || head.size() < kFileHeader)
        refuseOpen(err ? std::strerror(err) : "не читается заголовок");
    // dBASE keeps these little-endian: the record count at offset 4 (4 bytes), the header length
    // at 8 and the record length at 10 (2 bytes each).
    m_headerLength = static_cast<int>(readLe(head, 8, 2));
    m_recordLength = static_cast<int>(readLe(head, 10, 2));
    const std::uint32_t count = readLe(head, 4, 4);
    // Records are numbered with int, so a count above INT_MAX is refused rather than wrapped.
    if (count > static_cast<std::uint32_t>(INT_MAX))
        refuseOpen("заголовок насчитывает " + std::to_string(count) + " записей");
    m_count = static_cast<int>(count);
    m_indexMark = head[28] != 0;

    // The scan moves in 32-byte steps from offset 32 to the 0x0D mark; with two fields the mark
    // stands at 96.
    std::size_t terminator = kFileHeader;
    while (terminator < head.size() && head[terminator] != kDescriptorEnd)
        terminator += kDescriptor;
    if (terminator >= head.size())
        refuseOpen("у описаний полей нет завершающего знака (0x0D)");
    fillColumns(head, terminator);
    checkConsistency(fileSize);
}

void DbfTable::fillColumns(std::string_view head, std::size_t terminator) {
    if (terminator == kFileHeader)
        refuseOpen("заголовок не описывает ни одного поля");
    // The header length must cover the descriptors and their mark; with the mark at 96 it must be
    // at least 97.
    if (terminator + 1 > static_cast<std::size_t>(m_headerLength))
        refuseOpen("длина заголовка " + std::to_string(m_headerLength) +
                   " кончается внутри описаний полей, которые занимают " +
                   std::to_string(terminator + 1) + " байт");
    // Each descriptor has its name in the first 11 bytes up to a NUL, its type at 11, its width at
    // 16 and its decimals at 17. Offsets add up from 1, past the deletion flag: fields of widths
    // 10 and 8 sit at 1 and 11, and the record must be 19 bytes.
    int offset = 1; // after the deletion flag
    for (std::size_t at = kFileHeader; at < terminator; at += kDescriptor) {
        const std::string_view d = head.substr(at, kDescriptor);
        const std::string_view name = d.substr(0, std::min<std::size_t>(d.find('\0'), 11));
        Field f{std::string(name), d[11], static_cast<unsigned char>(d[16]),
                static_cast<unsigned char>(d[17]), offset};
        if (f.width < 1)
            refuseOpen("у поля " + f.name + " нет ширины");
        offset += f.width;
        m_fields.push_back(std::move(f));
    }
    // A Clipper-style long character field keeps its width's high byte in
    // the decimals: the widths no longer make the record, and every later
    // field would be read at the wrong place.
    if (offset != m_recordLength)
        refuseOpen("её поля занимают " + std::to_string(offset) +
                   " байт с отметкой удаления, а заголовок даёт записи по " +
                   std::to_string(m_recordLength) + " байт");
}

void DbfTable::checkConsistency(std::uint64_t fileSize) const {
    // Computed in 64 bits, so a large count times the record length cannot overflow.
    const std::uint64_t end =
        std::uint64_t(m_headerLength) + std::uint64_t(m_count) * std::uint64_t(m_recordLength);
    // A file shorter than the header promises is refused; a tail shorter than one record (such as
    // an end mark) is accepted.
    if (fileSize < end)
        refuseOpen("заголовок насчитывает " + std::to_string(m_count) + " записей по " +
                   std::to_string(m_recordLength) + " байт, а в файле " + std::to_string(fileSize) +
                   " байт");
    // What a write cut short between a record and its count leaves: an
    // append would land on it.
    if (fileSize - end >= std::uint64_t(m_recordLength))
        refuseOpen("за " + std::to_string(m_count) +
                   " записями, которые насчитывает заголовок, стоят ещё целых записей: " +
                   std::to_string((fileSize - end) / std::uint64_t(m_recordLength)));
}

void DbfTable::Close() {
    if (m_fd < 0)
        return;
    // The descriptor and cached state are dropped before syncing, so a failure below still leaves
    // the table closed and a second Close returns at once.
    const int fd = m_fd;
    m_fd = -1;
    m_state = State::Browse;
    m_lastIndex = nullptr;
    m_indexes.clear();
    m_block.clear();
    m_blockRecords = 0;
    std::string failure;
    // Only a table that was written to is synced. The first failure is the one reported, and an
    // EINTR from close does not count as failure.
    if (m_written && ::fdatasync(fd) != 0)
        failure = std::string("запись на диск не удалась: ") + std::strerror(errno);
    if (::close(fd) != 0 && errno != EINTR && failure.empty())
        failure = std::string("закрытие не удалось: ") + std::strerror(errno);
    if (!failure.empty())
        fail("Не удалось закрыть таблицу " + m_path + ": " + failure);
}

void DbfTable::requireFields(std::initializer_list<std::pair<std::string_view, Use>> uses) const {
    for (const auto& [name, use] : uses) {
        const Field& f = field(name);
        // A character field serves either use; a numeric use also takes any field that numeric()
        // accepts.
        const bool fits = f.type == 'C' || (use == Use::Number && f.numeric());
        if (!fits)
            fail("Таблицу " + m_path + " нельзя синхронизировать: её поле " + f.name +
                 " имеет тип " + f.type + " (" + typeName(f.type) + "), а нужно " +
                 (use == Use::Text ? "символьное поле (C)" : "числовое поле (N или F)") +
                 ". Это таблица другого устройства: в неё ничего не записано");
    }
}

// ---- Reading -----------------------------------------------------------------------------

const DbfTable::Field& DbfTable::field(std::string_view name) const {
    // Names are matched ignoring ASCII case, and the first match wins.
    for (const Field& f : m_fields)
        if (equalsIgnoringAsciiCase(f.name, name))
            return f;
    fail("В таблице " + m_path + " нет поля " + std::string(name) +
         ": это таблица другого устройства, в неё ничего не записано");
}

std::string DbfTable::describe(const Field& f) const {
    return f.name + " таблицы " + m_path;
}

std::string_view DbfTable::recordAt(int index) const {
    if (m_fd < 0)
        fail("The table " + m_path + " is closed");
    // On a miss the block is refilled from `index`: as many records as fit in 128 KiB, at least
    // one, none past m_count. With 200-byte records that is 655 per block.
    if (index < m_blockFirst || index >= m_blockFirst + m_blockRecords) {
        const auto length = static_cast<std::size_t>(m_recordLength);
        const int want =
            std::min(m_count - index, std::max(1, static_cast<int>(kBlockBytes / length)));
        m_block.resize(static_cast<std::size_t>(want) * length);
        int err = 0;
        const std::size_t got = preadAll(m_fd, m_block.data(), m_block.size(),
                                         recordOffset(m_headerLength, m_recordLength, index), err);
        m_blockFirst = index;
        // A partial record at the end is dropped by the division; only a read that returns no
        // whole record is an error.
        m_blockRecords = static_cast<int>(got / length);
        if (m_blockRecords == 0)
            fail("Не удалось прочитать запись " + std::to_string(index + 1) + " таблицы " + m_path +
                 ": " + (err ? std::strerror(err) : "файл кончается раньше"));
    }
    return std::string_view(m_block).substr(static_cast<std::size_t>(index - m_blockFirst) *
                                                static_cast<std::size_t>(m_recordLength),
                                            static_cast<std::size_t>(m_recordLength));
}

std::string_view DbfTable::rawField(const Field& f) const {
    // While browsing, fields come from the current record; while editing or inserting they come
    // from the pending buffer, so a field just set reads back its new text.
    const std::string& record = m_state == State::Browse ? m_current : m_buffer;
    if (record.empty())
        return {};
    return std::string_view(record).substr(static_cast<std::size_t>(f.offset),
                                           static_cast<std::size_t>(f.width));
}

int DbfTable::pendingRecordNumber() const {
    // A 1-based number for messages; a row being inserted would follow the last one.
    return (m_state == State::Insert ? m_count : m_recNo) + 1;
}

// Text that is no number reads as 0. Money refuses that and a number beyond
// its range alike; the same text with every digit 0 is a number exactly when
// the text is one, so what passes then was out of range: an error, never a 0
// that a run would write over the stored value.
Money DbfTable::storedNumber(const Field& f, std::string_view raw, int record) const {
    const std::string_view text = dropBlanks(raw);
    if (const auto m = parseGivenNumber(text, m_separator))
        return *m;
    // If "12x" fails, "00x" fails too, and 0 is returned. If a run of nines fails only for being
    // too large, its zeroed form parses, and the error below is raised.
    std::string zeroed(text);
    std::replace_if(
        zeroed.begin(), zeroed.end(), [](char c) { return c >= '1' && c <= '9'; }, '0');
    if (parseGivenNumber(zeroed, m_separator))
        fail("Число " + std::string(text) + " в поле " + describe(f) + ", запись " +
             std::to_string(record) +
             ", вне диапазона денежных сумм: таблица повреждена, "
             "проверьте её средствами Gorvel");
    return Money();
}

std::string DbfTable::asString(std::string_view name) const {
    const Field& f = field(name);
    const std::string_view raw = rawField(f);
    return decodeCp866(f.numeric() ? dropBlanks(raw) : dropTrailing(raw));
}

Money DbfTable::asMoney(std::string_view name) const {
    const Field& f = field(name);
    return storedNumber(f, rawField(f), pendingRecordNumber());
}

std::int64_t DbfTable::asInteger(std::string_view name) const {
    const Field& f = field(name);
    const std::string_view raw = rawField(f);
    // A whole number is read exactly; anything else, such as a value with decimals, goes through
    // storedNumber and is rounded.
    if (const auto n = parseWholeNumber(dropBlanks(raw)))
        return *n;
    return storedNumber(f, raw, pendingRecordNumber()).roundedWhole();
}

// ---- Changing rows -----------------------------------------------------------------------

void DbfTable::Edit() {
    if (!m_writable)
        fail("The table " + m_path + " is open read-only: no record can be changed");
    if (m_recNo < 0 || m_current.empty())
        fail("The table " + m_path + " has no current record to change");
    // Edit works on a copy, so Cancel leaves the current record untouched.
    m_buffer = m_current;
    m_state = State::Edit;
}

void DbfTable::Insert() {
    if (!m_writable)
        fail("The table " + m_path + " is open read-only: no record can be added");
    if (m_fd < 0)
        fail("The table " + m_path + " is closed");
    // A new record starts as spaces across its full length, including the deletion flag byte,
    // which a space marks as not deleted.
    m_buffer.assign(static_cast<std::size_t>(m_recordLength), ' ');
    m_state = State::Insert;
}

void DbfTable::Cancel() {
    m_buffer.clear();
    m_state = State::Browse;
}

void DbfTable::requireEditing(std::string_view name) const {
    if (m_state == State::Browse)
        fail("The table " + m_path + " is not being edited: the field " + std::string(name) +
             " cannot be set");
}

void DbfTable::setField(std::string_view name, std::string_view text) {
    requireEditing(name);
    const Field& f = field(name);
    if (f.numeric()) {
        // Blank text clears a numeric field to all spaces.
        if (dropBlanks(text).empty())
            return writeNumber(f, "");
        const auto number = parseGivenNumber(text, m_separator);
        if (!number)
            fail("The value '" + std::string(text) + "' is not a number for the field " +
                 describe(f));
        // The number is written out again with the field's decimals: "3,5" into a field with 2
        // decimals and ',' as the separator becomes "3,50" in the usual fixed form.
        return writeNumber(f, numberText(*number, f.decimals, m_separator));
    }
    std::string bytes = encodeCp866(text);
    // Only key fields are checked; other text that is too long is cut to the field's width below.
    if (isKeyField(f))
        checkKeyText(f, text, bytes);
    // Trailing spaces are the padding that reading drops again.
    bytes.resize(static_cast<std::size_t>(f.width), ' '); // cut or padded
    m_buffer.replace(static_cast<std::size_t>(f.offset), bytes.size(), bytes);
}

// A key is looked for as given: stored any other way, the row is never found
// again and every run would append it anew.
void DbfTable::checkKeyText(const Field& f, std::string_view text, const std::string& bytes) const {
    std::string why;
    // Three checks, in order: the encoded text must fit the width, it must decode back to the same
    // text (so every character exists in code page 866), and it must not end in spaces.
    if (bytes.size() > static_cast<std::size_t>(f.width))
        why = "не помещается в поле " + f.name + " (ширина " + std::to_string(f.width) + ")";
    else if (decodeCp866(bytes) != text)
        why = "содержит знаки, которых нет в кодовой странице 866, для поля " + f.name;
    else if (dropTrailing(bytes).size() != bytes.size())
        why = "кончается пробелами, которые поле " + f.name + " не хранит";
    if (!why.empty())
        fail("Значение '" + std::string(text) + "' " + why + " таблицы " + m_path + ", запись " +
             std::to_string(pendingRecordNumber()) +
             ": записанный иначе ключ больше не нашёлся бы, значение не записано");
}

void DbfTable::setField(std::string_view name, std::int64_t number) {
    requireEditing(name);
    const Field& f = field(name);
    std::string text = std::to_string(number);
    // For example, 7 written to a field with 2 decimals and '.' as the separator becomes "7.00"; a
    // non-numeric field gets plain "7".
    if (f.numeric() && f.decimals > 0)
        text += m_separator + std::string(static_cast<std::size_t>(f.decimals), '0');
    writeNumber(f, text);
}

void DbfTable::setField(std::string_view name, Money amount) {
    requireEditing(name);
    const Field& f = field(name);
    // A field that is not numeric receives two decimals.
    writeNumber(f, numberText(amount, f.numeric() ? f.decimals : 2, m_separator));
}

// Numbers stand right-aligned in numeric fields and left-aligned in others;
// one that does not fit is refused, never cut.
void DbfTable::writeNumber(const Field& f, const std::string& text) {
    if (text.size() > static_cast<std::size_t>(f.width))
        fail("Значение " + text + " не помещается в поле " + f.name + " (ширина " +
             std::to_string(f.width) + ") таблицы " + m_path + ", запись " +
             std::to_string(pendingRecordNumber()));
    // For example, "12.50" in a numeric field of width 8 becomes "   12.50", and in a character
    // field "12.50   ".
    const std::string pad(static_cast<std::size_t>(f.width) - text.size(), ' ');
    m_buffer.replace(static_cast<std::size_t>(f.offset), static_cast<std::size_t>(f.width),
                     f.numeric() ? pad + text : text + pad);
}

} // namespace quarlex
