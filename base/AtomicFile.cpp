#include "base/AtomicFile.h"

#include <cerrno>
#include <cstring>
#include <filesystem>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "base/Error.h"

namespace quarlex {

namespace {

[[noreturn]] void fail(const std::string& path, const std::string& why) {
    throw Error("Не удалось записать файл \"" + path + "\": " + why);
}

[[noreturn]] void failErrno(const std::string& path, int err) {
    fail(path, std::strerror(err));
}

// The temporary file, removed unless it was renamed into place.
class TempFile {
public:
    TempFile(const std::string& path, mode_t mode) : m_path(tempPattern(path)) {
        m_fd = mkstemp(m_path.data());
        if (m_fd < 0)
            failErrno(path, errno);
        // mkstemp gives 0600; the file gets the mode a plain create would.
        if (fchmod(m_fd, mode) != 0) {
            const int err = errno;
            discard();
            failErrno(path, err);
        }
    }
    ~TempFile() { discard(); }
    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;

    int fd() const { return m_fd; }
    const std::string& path() const { return m_path; }

    // 0 or the errno of the failing close.
    int close() {
        const int rc = ::close(m_fd);
        m_fd = -1;
        return rc == 0 ? 0 : errno;
    }
    void keep() { m_kept = true; }

private:
    static std::string tempPattern(const std::string& path) {
        const std::filesystem::path p(path);
        // Appended, not prepended: GCC 12 warns falsely on a literal
        // prepended to a temporary.
        std::string name = ".";
        name += p.filename().string();
        name += ".XXXXXX";
        return (p.parent_path() / name).string();
    }
    void discard() {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = -1;
        if (!m_kept)
            ::unlink(m_path.c_str());
        m_kept = true;
    }

    std::string m_path;
    int m_fd = -1;
    bool m_kept = false;
};

// The mode of the file being replaced, else what a new file gets.
mode_t modeFor(const struct stat* existing) {
    if (existing && S_ISREG(existing->st_mode))
        return existing->st_mode & 07777;
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

void writeAll(int fd, std::string_view bytes, const std::string& path) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            failErrno(path, n < 0 ? errno : EIO);
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
}

// The name a chain of symbolic links leads to (the name itself when it is
// none), whether or not a file stands there.
std::string followLinks(const std::string& path) {
    std::filesystem::path name(path);
    for (int hops = 0; hops < 40; ++hops) {
        struct stat st {};
        if (::lstat(name.c_str(), &st) != 0 || !S_ISLNK(st.st_mode))
            return name.string();
        std::error_code ec;
        const std::filesystem::path target = std::filesystem::read_symlink(name, ec);
        if (ec)
            failErrno(path, ec.value());
        name = target.is_absolute() ? target : name.parent_path() / target;
    }
    failErrno(path, ELOOP);
}

void writeThrough(const std::string& path, std::string_view bytes) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0)
        fail(path, errno == ENXIO ? "этот канал (FIFO) никто не читает" : std::strerror(errno));
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    writeAll(fd, bytes, path);
}

} // namespace

namespace {

// Refuses what may not be replaced; the mode the new file gets.
mode_t checkedTarget(const std::string& path) {
    struct stat st {};
    const bool exists = ::lstat(path.c_str(), &st) == 0;
    if (exists && S_ISDIR(st.st_mode))
        fail(path, "на этом месте папка");
    // A link or a FIFO planted at the name is replaced by the rename, never
    // opened; a device or a socket is not ours to replace.
    if (exists && !S_ISREG(st.st_mode) && !S_ISLNK(st.st_mode) && !S_ISFIFO(st.st_mode))
        fail(path, "на этом месте не обычный файл");
    return modeFor(exists ? &st : nullptr);
}

void renameIntoPlace(TempFile& temp, const std::string& path) {
    if (::fsync(temp.fd()) != 0)
        failErrno(path, errno);
    if (const int err = temp.close(); err != 0)
        failErrno(path, err);
    if (::rename(temp.path().c_str(), path.c_str()) != 0)
        failErrno(path, errno);
    temp.keep();
}

} // namespace

void writeChosenFile(const std::string& path, std::string_view bytes) {
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0) {
        if (S_ISCHR(st.st_mode) || S_ISFIFO(st.st_mode))
            return writeThrough(path, bytes);
        if (S_ISDIR(st.st_mode))
            fail(path, "на этом месте папка");
        if (!S_ISREG(st.st_mode))
            fail(path, "на этом месте не обычный файл");
    }
    writeFileAtomically(followLinks(path), bytes);
}

void writeFileAtomically(const std::string& path, std::string_view bytes) {
    TempFile temp(path, checkedTarget(path));
    writeAll(temp.fd(), bytes, path);
    renameIntoPlace(temp, path);
}

void writeFileAtomicallyBy(const std::string& path,
                           const std::function<void(const std::string& tempPath)>& writer) {
    TempFile temp(path, checkedTarget(path));
    writer(temp.path());
    // The writer wrote through its own handle, which it closed: what reaches
    // the disk is synced through ours.
    renameIntoPlace(temp, path);
}

} // namespace quarlex
