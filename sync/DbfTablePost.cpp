// DbfTable's posting: the one place where a record reaches the file, under a
// write lock, after the file was found as it was read.
#include <chrono>
#include <cstring>
#include <ctime>
#include <sys/stat.h>
#include <unistd.h>

#include "base/Error.h"
#include "sync/DbfFileIo.h"
#include "sync/DbfTable.h"
#include "sync/DbfText.h"

namespace quarlex {

using namespace dbf;

namespace {

// Long enough for the accounting program to finish a record of its own.
constexpr std::chrono::milliseconds kLockWait{3000};

const char* const kChanged = "таблица изменена другой программой во время синхронизации, "
                             "запустите синхронизацию ещё раз";

// Bytes 0 to 11 of the header: version, date of last update, record count,
// header length, record length.
constexpr std::size_t kHeadBytes = 12;

// The date of last update as the header keeps it: year - 1900, month, day.
std::string today() {
    const std::time_t now = std::time(nullptr);
    std::tm t{};
    localtime_r(&now, &t);
    return {static_cast<char>(t.tm_year), static_cast<char>(t.tm_mon + 1),
            static_cast<char>(t.tm_mday)};
}

} // namespace

void DbfTable::Post() {
    if (m_state == State::Browse)
        return;
    const bool append = m_state == State::Insert;
    const int record = append ? m_count : m_recNo;
    const std::string before = append ? std::string() : m_current;
    std::string bytes = std::move(m_buffer);
    Cancel();
    commit(record, bytes, append);
    if (record >= m_blockFirst && record < m_blockFirst + m_blockRecords)
        m_block.replace(static_cast<std::size_t>(record - m_blockFirst) *
                            static_cast<std::size_t>(m_recordLength),
                        bytes.size(), bytes);
    m_current = std::move(bytes);
    m_recNo = record;
    reindex(record, before, m_current, append);
}

void DbfTable::refuseChanged(const std::string& detail) const {
    fail(m_path + ": " + kChanged + " (" + detail + ")");
}

// Under the lock: the header's count and layout as read, and the record to be
// rewritten as read; for an append, nothing but the end mark (or a part of a
// record) past the counted records, which `tail` receives.
void DbfTable::checkUnchanged(int record, bool append, std::string& head, std::string& tail) const {
    int err = 0;
    head.assign(kHeadBytes, '\0');
    if (preadAll(m_fd, head.data(), head.size(), 0, err) != head.size())
        refuseChanged("заголовок не читается заново");
    const std::uint32_t count = readLe(head, 4, 4);
    if (count != static_cast<std::uint32_t>(m_count))
        refuseChanged("в заголовке " + std::to_string(count) + " записей, а при чтении было " +
                      std::to_string(m_count));
    if (readLe(head, 8, 2) != static_cast<std::uint32_t>(m_headerLength) ||
        readLe(head, 10, 2) != static_cast<std::uint32_t>(m_recordLength))
        refuseChanged("заголовок описывает другое устройство");
    const std::uint64_t at = recordOffset(m_headerLength, m_recordLength, record);
    if (!append) {
        std::string now(static_cast<std::size_t>(m_recordLength), '\0');
        if (preadAll(m_fd, now.data(), now.size(), at, err) != now.size() || now != m_current)
            refuseChanged("запись " + std::to_string(record + 1) +
                          " уже не та, что была прочитана");
        return;
    }
    struct stat st {};
    if (::fstat(m_fd, &st) != 0 || static_cast<std::uint64_t>(st.st_size) < at)
        refuseChanged("в файле уже нет его записей");
    const std::uint64_t past = static_cast<std::uint64_t>(st.st_size) - at;
    if (past >= static_cast<std::uint64_t>(m_recordLength))
        refuseChanged("за " + std::to_string(m_count) + " записями стоит ещё одна");
    tail.assign(static_cast<std::size_t>(past), '\0');
    if (preadAll(m_fd, tail.data(), tail.size(), at, err) != tail.size())
        refuseChanged("конец файла не читается заново");
}

// The record before the count that admits it, so that the file is whole
// after every post; an append overwrites the end mark and writes it anew
// after the record. A write the system refuses half-way is taken back: a
// record half written is worse than none.
void DbfTable::commit(int record, const std::string& bytes, bool append) {
    WriteLock lock(m_fd, kLockWait);
    if (!lock.held())
        refuseChanged(lock.reason());
    std::string head, tail;
    checkUnchanged(record, append, head, tail);
    std::string newHead = head;
    newHead.replace(1, 3, today());
    if (append)
        putLe(newHead, 4, static_cast<std::uint32_t>(m_count) + 1, 4);

    const std::uint64_t at = recordOffset(m_headerLength, m_recordLength, record);
    m_written = true;
    int err = pwriteAll(m_fd, append ? bytes + kEndMark : bytes, at);
    if (err == 0 && newHead != head)
        err = pwriteAll(m_fd, std::string_view(newHead).substr(1, 7), 1);
    if (err == 0) {
        m_count += append ? 1 : 0;
        return;
    }
    // Best effort: what fails here leaves the count admitting whole records only.
    if (append) {
        [[maybe_unused]] const int cut = ::ftruncate(m_fd, static_cast<off_t>(at + tail.size()));
        pwriteAll(m_fd, tail, at);
    } else {
        pwriteAll(m_fd, m_current, at);
    }
    pwriteAll(m_fd, std::string_view(head).substr(1, 7), 1);
    fail("Не удалось записать запись " + std::to_string(record + 1) + " таблицы " + m_path + ": " +
         std::strerror(err) + ". Запись не изменена, таблица осталась целой");
}

} // namespace quarlex
