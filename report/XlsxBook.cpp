/*
 * Wraps a libxlsxwriter workbook so that it is always released and its error codes become Error.
 * writeXlsxWhole opens a Book on the temporary path from writeFileAtomicallyBy, lets the caller
 * fill it, then closes it. An exception from `fill` skips close, and the Book destructor frees the
 * workbook unwritten.
 */
#include "report/XlsxBook.h"

#include <xlsxwriter.h>

#include "base/AtomicFile.h"
#include "base/Error.h"

namespace quarlex {

namespace {

[[noreturn]] void fail(const std::string& path, const std::string& why) {
    throw Error("Не удалось записать файл \"" + path + "\": " + why);
}

// The workbook closed whatever happens; an unclosed one is freed unwritten.
class Book {
public:
    Book(const std::string& tempPath, const std::string& path) {
        lxw_workbook_options options{};
        // In constant-memory mode each row goes to disk as it is written, so earlier rows cannot
        // be revisited.
        options.constant_memory = LXW_TRUE;
        m_book = workbook_new_opt(tempPath.c_str(), &options);
        if (!m_book)
            fail(path, "библиотека xlsxwriter не создала книгу");
    }
    ~Book() {
        if (m_book)
            lxw_workbook_free(m_book);
    }
    Book(const Book&) = delete;
    Book& operator=(const Book&) = delete;

    lxw_workbook* get() const { return m_book; }
    // The pointer is cleared before closing so that the destructor never frees it a second time.
    void close(const std::string& path) {
        lxw_workbook* book = m_book;
        m_book = nullptr; // workbook_close frees it, also when it fails
        checkXlsx(workbook_close(book), path);
    }

private:
    lxw_workbook* m_book = nullptr;
};

} // namespace

void checkXlsx(int rc, const std::string& path) {
    if (rc != LXW_NO_ERROR)
        fail(path, lxw_strerror(static_cast<lxw_error>(rc)));
}

void writeXlsxWhole(const std::string& path, const std::function<void(lxw_workbook*)>& fill) {
    writeFileAtomicallyBy(path, [&](const std::string& tempPath) {
        Book book(tempPath, path);
        fill(book.get());
        book.close(path);
    });
}

} // namespace quarlex
