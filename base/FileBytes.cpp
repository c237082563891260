#include "base/FileBytes.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "base/Error.h"

namespace quarlex {

namespace {

// The callers name the file on a line of their own.
[[noreturn]] void refuseSize(std::uint64_t bytes) {
    throw Error("Файл длиной " + std::to_string(bytes) +
                " байт не читается: файлы больше 256 МиБ (268435456 байт) программа не читает");
}

[[noreturn]] void refuseGrowth() {
    throw Error("Файл длиннее 256 МиБ (268435456 байт): такие файлы программа не читает");
}

} // namespace

void readWholeFile(const std::string& path, ByteBuffer& bytes) {
    // Without blocking: a FIFO at the name (swapped in after a folder was
    // listed, say) would otherwise wait in open for a writer that never comes.
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        throw Error("Не удалось открыть файл \"" + path + "\": " + std::strerror(errno));
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    struct stat st {};
    if (::fstat(fd, &st) != 0)
        throw Error("Не удалось открыть файл \"" + path + "\": " + std::strerror(errno));
    // A device, a FIFO or a socket has no size to check before reading, and
    // /dev/zero would be read up to the limit first.
    if (!S_ISREG(st.st_mode))
        throw Error("Не удалось открыть файл \"" + path +
                    "\": это не обычный файл (папка, канал или устройство)");
    if (std::uint64_t(st.st_size) > kMaxInputFileBytes)
        refuseSize(std::uint64_t(st.st_size));
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    // At the size the file reports; a file that grows meanwhile (or reports
    // no size, as some kernel files do) is read on in steps, up to the limit.
    std::size_t want = st.st_size > 0 ? std::size_t(st.st_size) + 1 : 1 << 16;
    bytes.resize(0);
    bytes.reserve(want);
    std::size_t have = 0;
    while (true) {
        if (have > kMaxInputFileBytes)
            refuseGrowth();
        if (have == bytes.capacity()) {
            bytes.resize(have);
            bytes.reserve(std::min<std::size_t>(have * 2, kMaxInputFileBytes + 1));
        }
        const std::size_t room = std::min<std::size_t>(bytes.capacity(), kMaxInputFileBytes + 1);
        ssize_t got = ::read(fd, bytes.data() + have, room - have);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            throw Error("Не удалось прочитать файл \"" + path + "\": " + std::strerror(errno));
        }
        if (got == 0)
            break;
        have += size_t(got);
    }
    bytes.resize(have);
}

std::string readWholeFile(const std::string& path) {
    ByteBuffer bytes;
    readWholeFile(path, bytes);
    return std::string(bytes.data(), bytes.size());
}

} // namespace quarlex
