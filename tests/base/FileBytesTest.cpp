// What stands at an input file's name and is not a regular file is refused
// at once: never waited on, never read up to the limit first.
#include "base/FileBytes.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

#include "base/Error.h"

namespace quarlex {
namespace {

namespace fs = std::filesystem;

std::string errorOf(const std::string& path) {
    try {
        readWholeFile(path);
    } catch (const Error& e) {
        return e.what();
    }
    return {};
}

TEST(FileBytes, AFifoOrADeviceIsRefusedWithoutWaitingOrReading) {
    alarm(20); // a FIFO opened with blocking would hang here for good
    const fs::path dir =
        fs::temp_directory_path() / ("quarlex-filebytes-" + std::to_string(getpid()));
    fs::create_directories(dir);
    const fs::path fifo = dir / "sverka.txt";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    std::vector<std::string> names = {fifo.string(), dir.string()};
    if (fs::exists("/dev/zero"))
        names.push_back("/dev/zero");
    for (const std::string& name : names) {
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(errorOf(name), "Не удалось открыть файл \"" + name +
                                     "\": это не обычный файл (папка, канал или устройство)");
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2)) << name;
    }
    const fs::path plain = dir / "plain.txt";
    std::ofstream(plain) << "text";
    EXPECT_EQ(readWholeFile(plain.string()), "text");
    fs::remove_all(dir);
    alarm(0);
}

} // namespace
} // namespace quarlex
