/*
 * Tests saveSyncLog: each call writes the given lines to the named file as UTF-8 behind a byte
 * order mark, with CR LF after every line, replacing what was there. A symbolic link is followed
 * and stays a link, and a device or FIFO is written into, not replaced. When run files are passed,
 * any name that resolves to one of them is refused. Every failure is an Error whose text contains
 * the name.
 */
#include "sync/SyncLogFile.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include <sys/stat.h>

#include "DbfFixture.h"
#include "base/Error.h"

namespace quarlex::test {
namespace {

namespace fs = std::filesystem;

// The last line is empty, so kContent ends with two CR LF pairs: one closes the second line and
// one stands for the empty third.
const std::vector<std::string> kLines = {
    "1. Проверка наличия БД в папке:", "  1.1 папка ZP_TAB: обнаружена", ""};
const std::string kContent = "\xEF\xBB\xBF"
                             "1. Проверка наличия БД в папке:\r\n"
                             "  1.1 папка ZP_TAB: обнаружена\r\n"
                             "\r\n";

TEST(SyncLogFile, IsUtf8WithAByteOrderMarkAndCrLfAfterEveryLine) {
    ScratchDir dir;
    const fs::path file = dir.path() / "log.txt";
    saveSyncLog(file.string(), kLines);
    EXPECT_EQ(readBytes(file), kContent);
    saveSyncLog(file.string(), {}); // replaced without a question
    EXPECT_EQ(readBytes(file), "\xEF\xBB\xBF");
    // Exactly one entry in the folder: replacing the log leaves no second file beside it.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);
}

// The name the user chose means what it names.
TEST(SyncLogFile, ALinkIsFollowedAndADeviceOrFifoWrittenThrough) {
    ScratchDir dir;
    const fs::path target = dir.path() / "target.txt";
    // Longer than the new content, so a write that did not truncate would leave a tail of x
    // characters after kContent.
    writeBytes(target, "old log, longer than the new one: " + std::string(200, 'x'));
    const fs::path link = dir.path() / "link.txt";
    fs::create_symlink("target.txt", link); // relative, as users make them
    saveSyncLog(link.string(), kLines);
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(readBytes(target), kContent); // written whole

    const fs::path dangling = dir.path() / "dangling.txt";
    fs::create_symlink(dir.path() / "new.txt", dangling);
    // The link's target does not exist yet: the save creates new.txt there instead of replacing
    // the link.
    saveSyncLog(dangling.string(), kLines);
    EXPECT_TRUE(fs::is_symlink(dangling));
    EXPECT_EQ(readBytes(dir.path() / "new.txt"), kContent);

    saveSyncLog("/dev/null", kLines); // a device: written through, never replaced
    EXPECT_TRUE(fs::is_character_file("/dev/null"));

    const fs::path fifo = dir.path() / "fifo.txt";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    // Nobody reads it: an error at once, never a wait.
    EXPECT_THROW(saveSyncLog(fifo.string(), kLines), Error);
    std::string read;
    // Opening a FIFO for reading blocks until a writer opens it, so the reader runs in its own
    // thread.
    std::thread reader([&] { read = readBytes(fifo); });
    // The reader's open may come after ours: try until it is there.
    for (int i = 0; i < 200; ++i) {
        // Each failed try sleeps 10 ms, so 200 tries give the reader about two seconds to open its
        // end.
        try {
            saveSyncLog(fifo.string(), kLines);
            break;
        } catch (const Error&) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    reader.join();
    EXPECT_EQ(read, kContent);
    // The save wrote into the FIFO and did not put a regular file in its place.
    EXPECT_EQ(fs::status(fifo).type(), fs::file_type::fifo);
}

// The run's own files are never replaced by its log, under any name.
TEST(SyncLogFile, ATableOrTheSourceOfTheRunIsRefused) {
    ScratchDir dir;
    const fs::path table = dir.path() / "DATA" / "ZP" / "ZP_OPER" / "zp_sumPF.dbf";
    writeBytes(table, "table");
    const fs::path source = dir.path() / "sverka.txt";
    writeBytes(source, "source");
    const fs::path link = dir.path() / "log.txt";
    fs::create_symlink(table, link);
    const std::vector<std::string> runFiles = {table.string(), source.string()};
    // Four names for two files: the table, the source, a link to the table, and the table reached
    // through ZP/.., and each one is refused.
    for (const fs::path& name :
         {table, source, link,
          dir.path() / "DATA" / "ZP" / ".." / "ZP" / "ZP_OPER" / "zp_sumPF.dbf"}) {
        try {
            saveSyncLog(name.string(), kLines, runFiles);
            ADD_FAILURE() << "saved over " << name;
        } catch (const Error& e) {
            // The message contains the name as passed, even for the link or the path with "..".
            EXPECT_NE(std::string(e.what()).find(name.string()), std::string::npos) << e.what();
        }
    }
    EXPECT_EQ(readBytes(table), "table");
    EXPECT_EQ(readBytes(source), "source");
}

TEST(SyncLogFile, AFileThatCannotBeWrittenIsAnErrorNamingIt) {
    ScratchDir dir;
    const fs::path missing = dir.path() / "no such folder" / "log.txt";
    try {
        saveSyncLog(missing.string(), kLines);
        FAIL() << "no error";
    } catch (const Error& e) {
        EXPECT_NE(std::string(e.what()).find(missing.string()), std::string::npos) << e.what();
    }
    const fs::path folder = dir.path() / "a folder";
    fs::create_directories(folder / "inside");
    // A folder cannot take the log's place: the save throws and the folder's content is left as it
    // was.
    EXPECT_THROW(saveSyncLog(folder.string(), kLines), Error);
    EXPECT_TRUE(fs::exists(folder / "inside"));
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);
}

} // namespace
} // namespace quarlex::test
