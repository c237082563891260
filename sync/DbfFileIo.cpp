/*
 * Thin POSIX helpers under the table file. They open only regular files, retry interrupted or
 * short positional reads and writes, and take a whole-file fcntl write lock, polling it until a
 * deadline. Failures come back as errno values or reason strings, never as exceptions.
 */
#include "sync/DbfFileIo.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace quarlex::dbf {

int openRegularFile(const std::string& path, bool writable, std::string& why) {
    // Non-blocking for the open itself: a FIFO at the name must not hang the
    // program.
    const int flags = (writable ? O_RDWR : O_RDONLY) | O_CLOEXEC | O_NONBLOCK;
    const int fd = ::open(path.c_str(), flags);
    if (fd < 0) {
        why = std::strerror(errno);
        return -1;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        why = "это не обычный файл";
        ::close(fd);
        return -1;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
}

// A read returning 0 (end of file) stops the loop with err 0, so a short count with no error means
// end of file; after a failure, the bytes read before it still count.
std::size_t preadAll(int fd, char* out, std::size_t size, std::uint64_t at, int& err) {
    err = 0;
    std::size_t done = 0;
    while (done < size) {
        const ssize_t n = ::pread(fd, out + done, size - done, static_cast<off_t>(at + done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            err = errno;
        if (n <= 0)
            break;
        done += static_cast<std::size_t>(n);
    }
    return done;
}

int pwriteAll(int fd, std::string_view bytes, std::uint64_t at) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n =
            ::pwrite(fd, bytes.data() + done, bytes.size() - done, static_cast<off_t>(at + done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return errno;
        // A write of zero bytes would loop forever, so it is reported as an I/O error.
        if (n == 0)
            return EIO;
        done += static_cast<std::size_t>(n);
    }
    return 0;
}

namespace {

bool setLock(int fd, short type, int& err) {
    struct flock lock {};
    lock.l_type = type;
    lock.l_whence = SEEK_SET;
    lock.l_start = 0;
    lock.l_len = 0; // to the end and beyond
    // F_SETLK never waits; any waiting happens in WriteLock's loop.
    if (::fcntl(fd, F_SETLK, &lock) == 0)
        return true;
    err = errno;
    return false;
}

} // namespace

WriteLock::WriteLock(int fd, std::chrono::milliseconds wait) : m_fd(fd) {
    const auto until = std::chrono::steady_clock::now() + wait;
    int err = 0;
    // A held lock is retried every 50 ms until the deadline, so a 200 ms wait makes about five
    // tries. EINTR retries at once, and any other error ends at the first try with the system's
    // reason.
    while (!(m_held = setLock(fd, F_WRLCK, err))) {
        if (err == EINTR)
            continue;
        if (err != EAGAIN && err != EACCES) {
            m_reason = std::string("cannot lock the file: ") + std::strerror(err);
            return;
        }
        if (std::chrono::steady_clock::now() >= until) {
            m_reason = "another program holds a lock on it";
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

WriteLock::~WriteLock() {
    int err = 0;
    // Only a lock actually taken is released; an unlock failure is ignored.
    if (m_held)
        setLock(m_fd, F_UNLCK, err);
}

} // namespace quarlex::dbf
