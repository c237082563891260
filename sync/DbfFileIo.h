#pragma once
// The system calls under the payroll table: the file opened without blocking
// and only when it is a regular file, whole reads and writes at an offset,
// little-endian header numbers, and the write lock a post holds.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace quarlex::dbf {

// The descriptor, or -1 with the system's reason in `why`. Never creates.
int openRegularFile(const std::string& path, bool writable, std::string& why);

// Reads up to `size` bytes at `at`; the count read (short at the end of the
// file). `err` is the errno of a failed read, else 0.
std::size_t preadAll(int fd, char* out, std::size_t size, std::uint64_t at, int& err);

// Writes all of `bytes` at `at`: 0, or the errno of the write that failed.
int pwriteAll(int fd, std::string_view bytes, std::uint64_t at);

inline std::uint32_t readLe(std::string_view bytes, std::size_t at, int count) {
    std::uint32_t n = 0;
    for (int i = count - 1; i >= 0; --i)
        n = n << 8 | static_cast<unsigned char>(bytes[at + static_cast<std::size_t>(i)]);
    return n;
}

inline void putLe(std::string& bytes, std::size_t at, std::uint32_t value, int count) {
    for (int i = 0; i < count; ++i)
        bytes[at + static_cast<std::size_t>(i)] = static_cast<char>((value >> (8 * i)) & 0xFF);
}

inline std::uint64_t recordOffset(int headerLength, int recordLength, int index) {
    return std::uint64_t(headerLength) + std::uint64_t(index) * std::uint64_t(recordLength);
}

// An fcntl write lock on the whole file (every byte, also past its end, where
// some programs lock records), released when the object goes. A lock held
// elsewhere is tried again until `wait` has passed.
class WriteLock {
public:
    WriteLock(int fd, std::chrono::milliseconds wait);
    ~WriteLock();
    WriteLock(const WriteLock&) = delete;
    WriteLock& operator=(const WriteLock&) = delete;

    bool held() const { return m_held; }
    // Why the lock was not taken: another holder, or the system's reason.
    const std::string& reason() const { return m_reason; }

private:
    int m_fd;
    bool m_held = false;
    std::string m_reason;
};

} // namespace quarlex::dbf
