/*
 * Opens an .xls file and answers questions about the cells of its first worksheet.
 * readWorkbookFile maps the file, checks the compound-file signature, opens it with libgsf, finds
 * the Workbook stream by a case-insensitive name, bounds its size and passes its bytes to
 * readFirstWorksheet. XlsSheet keeps the cells that come back and addresses them relative to the
 * used area. It turns each cell kind into text or an amount and throws Error for any cell that
 * cannot become one.
 */
#include "import/XlsReader.h"

#include <fcntl.h>
#include <gsf/gsf.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <mutex>

#include "base/AsciiCase.h"
#include "base/Error.h"
#include "base/FileBytes.h"
#include "base/MessageText.h"

namespace quarlex {

namespace {

// The six ASCII whitespace characters; no other byte counts, so UTF-8 spaces such as the no-break
// space make a text not a number.
bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

[[noreturn]] void notANumber(std::string_view text) {
    throw Error(notAnAmount(text));
}

// A valid number that no amount can hold: said so, rather than that it is no
// number.
[[noreturn]] void tooLarge(std::string_view text) {
    throw Error("Число " + quotedText(text) +
                " слишком велико для суммы: суммы не превышают 922337203685477,5807 по модулю");
}

enum class TextAmount { Amount, NotANumber, TooLarge };

// Optional sign, digits with at most one '.' or ',' and digits, blanks around;
// blanks alone are 0.
TextAmount parseTextAmount(std::string_view text, Money& out) {
    std::size_t b = 0, e = text.size();
    while (b < e && isBlank(text[b]))
        ++b;
    while (e > b && isBlank(text[e - 1]))
        --e;
    std::string s(text.substr(b, e - b));
    if (s.empty()) {
        out = Money();
        return TextAmount::Amount;
    }
    std::size_t i = (s[0] == '+' || s[0] == '-') ? 1 : 0;
    bool digits = false, separator = false;
    for (; i < s.size(); ++i) {
        if (s[i] >= '0' && s[i] <= '9') {
            digits = true;
        } else if ((s[i] == '.' || s[i] == ',') && !separator) {
            separator = true;
            s[i] = '.';
        } else {
            return TextAmount::NotANumber;
        }
    }
    if (!digits)
        return TextAmount::NotANumber;
    std::optional<Money> m = Money::parse(s);
    if (!m)
        return TextAmount::TooLarge;
    out = *m;
    return TextAmount::Amount;
}

// Both error helpers never return, so the switch needs no return after them; NotANumber reaches
// the default branch.
Money textMoney(std::string_view text) {
    Money m;
    switch (parseTextAmount(text, m)) {
    case TextAmount::Amount:
        return m;
    case TextAmount::TooLarge:
        tooLarge(text);
    default:
        notANumber(text);
    }
}

} // namespace

std::string xlsNumberText(double value) {
    // Returning early also keeps to_chars from printing "-0".
    if (value == 0)
        return "0"; // also for -0
    char buf[400];
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed);
    if (ec != std::errc())
        return std::to_string(value);
    return std::string(buf, end);
}

// Example of the fast path: scaled 123400.0000004 rounds to whole 123400, the difference 4e-7 is
// under 1e-3, so the units are taken directly with no text round trip. Larger values, and values
// farther from a whole count, go through the shortest decimal text instead.
Money xlsNumberMoney(double value) {
    // Most amounts lie within a thousandth of a whole count of ten-thousandths.
    // Below 1e11 the shortest decimal form is then within 0.15 units of the
    // scaled value, far from a half, so both round to the same count.
    if (std::fabs(value) < 1e11) {
        double scaled = value * double(Money::kScale);
        double whole = std::nearbyint(scaled);
        if (std::fabs(scaled - whole) < 1e-3)
            return Money::fromUnits(static_cast<std::int64_t>(whole));
    }
    char buf[64];
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value);
    // On a to_chars failure the view is empty rather than pointing at unwritten bytes.
    std::string_view shortest(buf, ec == std::errc() ? std::size_t(end - buf) : 0);
    // Infinity and NaN are rejected as not a number, naming to_chars' own spelling of them.
    if (!std::isfinite(value))
        notANumber(shortest);
    std::optional<Money> m = Money::parse(shortest);
    // The message shows the fixed notation, so a huge value is printed as its digits rather than
    // in exponent form.
    if (!m)
        tooLarge(xlsNumberText(value));
    return *m;
}

std::optional<Money> xlsTextMoney(std::string_view text) {
    Money m;
    if (parseTextAmount(text, m) != TextAmount::Amount)
        return std::nullopt;
    return m;
}

// ---- the compound file ----------------------------------------------------------

namespace {

const char* const kSaveAgain = "Сохраните его в Excel как «Книга Excel 97-2003» и загрузите снова.";

// Deleter for the libgsf objects held in GsfPtr, so each reference is dropped on every exit path,
// throws included.
struct GObjectUnref {
    void operator()(void* p) const {
        if (p)
            g_object_unref(p);
    }
};
template <typename T> using GsfPtr = std::unique_ptr<T, GObjectUnref>;

struct ErrorFree {
    // Filled by gsf_infile_msole_new on failure and freed here; text() gives a placeholder when
    // libgsf left no message.
    GError* error = nullptr;
    ~ErrorFree() {
        if (error)
            g_error_free(error);
    }
    std::string text() const { return error && error->message ? error->message : "?"; }
};

// The file mapped into memory, opened without blocking (a FIFO named as the
// workbook must not hang the import) and only when it is a regular file.
class MappedFile {
public:
    explicit MappedFile(const std::string& path) {
        int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
        if (fd < 0) {
            const int err = errno;
            throw Error("Не удаётся открыть файл «" + path + "»: " +
                        (err == ENOENT   ? std::string("такого файла нет")
                         : err == EACCES ? std::string("нет прав на его чтение")
                                         : std::string(std::strerror(err))));
        }
        struct stat st {};
        const bool regular = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
        // An empty regular file is not mapped. m_data stays null, and startsWith then fails on the
        // size test before memcmp can touch it.
        if (regular && st.st_size > 0) {
            m_size = std::size_t(st.st_size);
            void* p = ::mmap(nullptr, m_size, PROT_READ, MAP_PRIVATE, fd, 0);
            m_data = p == MAP_FAILED ? nullptr : static_cast<const unsigned char*>(p);
        }
        // errno is saved before close() can overwrite it. It is only used below when mmap failed.
        const int err = errno;
        ::close(fd);
        // Thrown only after the descriptor is closed, so a directory or device leaves no open fd
        // behind.
        if (!regular)
            throw Error("Не удаётся открыть файл «" + path +
                        "»: это не обычный файл (папка, устройство или канал)");
        if (m_size > 0 && !m_data)
            throw Error("Не удаётся прочитать файл «" + path + "»: " + std::strerror(err));
    }
    ~MappedFile() {
        if (m_data)
            ::munmap(const_cast<unsigned char*>(m_data), m_size);
    }
    MappedFile(const MappedFile&) = delete;
    MappedFile& operator=(const MappedFile&) = delete;

    const unsigned char* data() const { return m_data; }
    std::size_t size() const { return m_size; }
    bool startsWith(std::string_view magic) const {
        return m_size >= magic.size() && std::memcmp(m_data, magic.data(), magic.size()) == 0;
    }

private:
    const unsigned char* m_data = nullptr;
    std::size_t m_size = 0;
};

[[noreturn]] void notAWorkbook(const std::string& path, const MappedFile& file) {
    if (file.startsWith("PK\x03\x04"))
        throw Error("Файл «" + path +
                    "» — книга Excel 2007 или новее (.xlsx), а не Excel 97-2003 (.xls). " +
                    kSaveAgain);
    throw Error("Файл «" + path + "» не является книгой Excel 97-2003 (.xls). " + kSaveAgain);
}

// Matches stream names case-insensitively. The caller wraps the result in GsfPtr, which releases
// it.
GsfInput* childNamed(GsfInfile* dir, const char* name) {
    int n = gsf_infile_num_children(dir);
    for (int i = 0; i < n; ++i) {
        const char* child = gsf_infile_name_by_index(dir, i);
        if (child && equalsIgnoringAsciiCase(child, name))
            return gsf_infile_child_by_index(dir, i);
    }
    return nullptr;
}

} // namespace

XlsSheetCells readWorkbookFile(const std::string& path) {
    static std::once_flag initialised;
    // gsf_init and the handler are set up once per process, even when several threads import at
    // the same time.
    std::call_once(initialised, [] {
        gsf_init();
        // libgsf reports on stderr what it meets in a damaged compound file
        // (its own checks, some at the critical level) and then fails or
        // reads on; the refusal or the walk of the records says what counts.
        g_log_set_handler(
            "libgsf:msole", GLogLevelFlags(G_LOG_LEVEL_MASK),
            [](const gchar*, GLogLevelFlags, const gchar*, gpointer) {}, nullptr);
    });

    // Declared before input, so the mapping outlives every libgsf object built on top of it; FALSE
    // tells gsf_input_memory_new not to free these bytes.
    MappedFile file(path);
    // The compound file's signature, and room for the header that follows it.
    if (!file.startsWith("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1") || file.size() < 512)
        notAWorkbook(path, file);
    GsfPtr<GsfInput> input(gsf_input_memory_new(file.data(), gsf_off_t(file.size()), FALSE));
    ErrorFree oleError;
    GsfPtr<GsfInfile> ole(gsf_infile_msole_new(input.get(), &oleError.error));
    if (!ole)
        throw Error("Файл «" + path + "» повреждён: его составной документ не читается (" +
                    oleError.text() + "). " + kSaveAgain);
    GsfPtr<GsfInput> stream(childNamed(ole.get(), "Workbook"));
    if (!stream) {
        // The temporary GsfPtr releases the child at once; only its presence is needed to tell the
        // older format apart.
        if (GsfPtr<GsfInput>(childNamed(ole.get(), "Book")))
            throw Error("Файл «" + path +
                        "» сохранён в формате Excel 5.0/95, который не читается. " + kSaveAgain);
        throw Error("Файл «" + path +
                    "» не является книгой Excel 97-2003 (.xls): в нём нет потока книги "
                    "(Workbook). " +
                    kSaveAgain);
    }
    // The size first: reading a larger stream would only exhaust the memory.
    const gsf_off_t size = gsf_input_size(stream.get());
    if (size < 0 || std::uint64_t(size) > kMaxInputFileBytes)
        throw Error("Файл «" + path + "» не читается: его книга занимает " + std::to_string(size) +
                    " байт, а книги больше 256 МиБ (268435456 байт) не читаются");
    // In one piece, owned by the stream object: where its sectors lie in
    // order in the file this is the mapping itself, no copy.
    const guint8* bytes =
        size > 0 ? gsf_input_read(stream.get(), std::size_t(size), nullptr) : nullptr;
    // A short read of a non-empty stream means the compound file ends before the size it declares.
    if (size > 0 && !bytes)
        throw Error("Файл «" + path + "» повреждён: поток книги обрывается. " + kSaveAgain);
    // The stream's buffer lives only as long as stream. readFirstWorksheet returns cells whose
    // names and texts are held in their own std::string buffers, built before the locals are
    // destroyed.
    return readFirstWorksheet(
        std::string_view(reinterpret_cast<const char*>(bytes), std::size_t(size)), path);
}

// ---- the sheet ------------------------------------------------------------------

XlsSheet::XlsSheet(const std::string& path) : m_cells(readWorkbookFile(path)) {}

const std::string& XlsSheet::name() const {
    return m_cells.name;
}
unsigned XlsSheet::rowCount() const {
    return m_cells.rowCount;
}
unsigned XlsSheet::columnCount() const {
    return m_cells.columnCount;
}
// Converts to the 1-based sheet row for messages. Example: firstRow 4 and row 0 give row 5.
unsigned XlsSheet::sheetRow(unsigned row) const {
    return m_cells.firstRow + row + 1;
}
// Example: firstColumn 2 and column 1 give absolute column 3, which is "D".
std::string XlsSheet::sheetColumn(unsigned column) const {
    return xlsColumnLetters(m_cells.firstColumn + column);
}

// Row and column are 0-based within the used area. Anything beyond it is treated as an empty cell
// rather than as an error.
const XlsCell* XlsSheet::cell(unsigned row, unsigned column) const {
    if (row >= m_cells.rowCount || column >= m_cells.columnCount)
        return nullptr;
    return m_cells.find(m_cells.firstRow + row, m_cells.firstColumn + column);
}

namespace {

[[noreturn]] void unreadableResult() {
    throw Error("Результат формулы не сохранён в книге: откройте её в Excel, пересчитайте и "
                "сохраните заново");
}

} // namespace

// An absent cell reads as "". A formula without a readable result throws rather than passing off
// as empty.
std::string XlsSheet::text(unsigned row, unsigned column) const {
    const XlsCell* c = cell(row, column);
    if (!c)
        return "";
    switch (c->kind) {
    case XlsCell::Number:
        return xlsNumberText(c->number);
    case XlsCell::Text:
        return std::string(m_cells.texts.at(c->text));
    case XlsCell::Boolean:
        return c->code != 0 ? "TRUE" : "FALSE";
    case XlsCell::ErrorValue:
        return std::string(xlsErrorText(c->code));
    case XlsCell::Unreadable:
        break;
    }
    unreadableResult();
}

// An absent cell is a zero amount. Booleans and error values are refused as not a number, with the
// text the cell would show.
Money XlsSheet::money(unsigned row, unsigned column) const {
    const XlsCell* c = cell(row, column);
    if (!c)
        return Money();
    switch (c->kind) {
    case XlsCell::Number:
        return xlsNumberMoney(c->number);
    case XlsCell::Text:
        return textMoney(m_cells.texts.at(c->text));
    case XlsCell::Boolean:
        notANumber(c->code != 0 ? "TRUE" : "FALSE");
    case XlsCell::ErrorValue:
        notANumber(xlsErrorText(c->code));
    case XlsCell::Unreadable:
        break;
    }
    unreadableResult();
}

} // namespace quarlex
