// The sums table shared with the accounting program: a second process that
// appends a row, changes a record or holds a lock while a run posts, and a
// comparison on a file the run may not write.
#include <gtest/gtest.h>

#include <chrono>
#include <fcntl.h>
#include <functional>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "GorvelFixture.h"
#include "OneEmployee.h"
#include "base/Error.h"
#include "sync/GorvelSync.h"

namespace quarlex::test {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

const char* const kChanged = "таблица изменена другой программой во время синхронизации, "
                             "запустите синхронизацию ещё раз";
using namespace one_employee;

// The run's log, which hands every line to `onLine` as it comes: the moment
// a line is logged the run is about to post the row it tells of.
class WatchedLog : public SyncLog {
public:
    std::function<void(const std::string&)> onLine;
    void clear() override {}
    void append(const std::string& line) override {
        if (onLine)
            onLine(line);
    }
};

// A row appended as the accounting program appends it: the record over the
// end mark, the mark after it, the count.
void appendInPlace(const fs::path& file, const DbfSpec& layout, const DbfRow& row) {
    std::string bytes = readBytes(file);
    const std::uint32_t count = headerCount(bytes);
    bytes.resize(recordOffset(layout, static_cast<int>(count)));
    bytes += recordBytes(layout, row) + "\x1A";
    putLe(bytes, 4, count + 1, 4);
    writeBytes(file, bytes);
}

// Runs `change` in a child process and waits for it.
void inOtherProcess(const std::function<void()>& change) {
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        change();
        _exit(0);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

// A child process that holds an fcntl write lock on the whole file for
// `hold`, then ends; returns once the lock is held.
pid_t holdLock(const fs::path& file, std::chrono::milliseconds hold) {
    int ready[2];
    if (pipe(ready) != 0)
        return -1;
    const pid_t pid = fork();
    if (pid == 0) {
        const int fd = ::open(file.c_str(), O_RDWR);
        struct flock lock {};
        lock.l_type = F_WRLCK;
        lock.l_whence = SEEK_SET;
        if (fd < 0 || fcntl(fd, F_SETLKW, &lock) != 0)
            _exit(1);
        const char byte = 1;
        if (write(ready[1], &byte, 1) != 1)
            _exit(1);
        usleep(static_cast<useconds_t>(hold.count() * 1000));
        _exit(0);
    }
    char byte = 0;
    close(ready[1]);
    if (read(ready[0], &byte, 1) != 1)
        return -1;
    close(ready[0]);
    return pid;
}

class SharedTableTest : public ::testing::Test {
protected:
    void SetUp() override {
        layout = sumsSpec(sumsRows());
        data = makeDataFolder(dir.path() / "DATA", staffSpec({{"101", "Иванов", kA}}), layout);
        fillTables(tables, reportRows(), paidRows());
    }
    // The run in overwrite mode; its error's text, empty when it went through.
    std::string run(bool overwrite = true) {
        GorvelSyncOptions options;
        options.dataDir = data.root.string() + "/";
        options.overwrite = overwrite;
        try {
            runGorvelSync(tables, options, log);
        } catch (const Error& e) {
            return e.what();
        }
        return {};
    }

    ScratchDir dir;
    DbfSpec layout;
    DataFolder data;
    WorkingTables tables;
    WatchedLog log;
};

const char* const kDiffers = "     ! расхождение стр. часть задолженность: 1500.00 по отчету, "
                             "1400.00 по данным Gorvel";
const char* const kMissing = "     ! запись не обнаружена, добавляем. Код:101 год:2011 "
                             "квартал:3 страховая(уплачено:0.00 задолженность:2000.00) "
                             "накопительная(уплачено:0.00 задолженность:600.00)";

// What the accounting program does meanwhile, just before the run posts the
// row of `line`: the run must refuse, and the file must stay as the other
// program left it.
TEST_F(SharedTableTest, AChangeByAnotherProgramWhileTheRunPostsIsRefusedAndKept) {
    struct Case {
        const char* name;
        const char* line;
        std::function<void(const DataFolder&, const DbfSpec&)> change;
    };
    const DbfRow theirs =
        sumsSpec({{"555", "2011", "3", "ОСН", "1.00", "1.00", "1.00", "1.00", "чужая"}}).rows[0];
    const Case cases[] = {
        {"another row appended before our append", kMissing,
         [&](const DataFolder& d, const DbfSpec& l) { appendInPlace(d.sums(), l, theirs); }},
        {"another row appended before our rewrite", kDiffers,
         [&](const DataFolder& d, const DbfSpec& l) { appendInPlace(d.sums(), l, theirs); }},
        {"the record we rewrite changed", kDiffers,
         [&](const DataFolder& d, const DbfSpec& l) {
             DbfRow changed = l.rows[1];
             changed.values[1] = "их правка";
             std::string bytes = readBytes(d.sums());
             bytes.replace(recordOffset(l, 1), static_cast<std::size_t>(recordLength(l)),
                           recordBytes(l, changed));
             writeBytes(d.sums(), bytes);
         }},
    };
    for (const Case& c : cases) {
        SetUp();
        std::string leftByOther;
        log.onLine = [&](const std::string& line) {
            if (line != c.line || !leftByOther.empty())
                return;
            inOtherProcess([&] { c.change(data, layout); });
            leftByOther = readBytes(data.sums());
        };
        const std::string error = run();
        ASSERT_FALSE(leftByOther.empty()) << c.name;
        EXPECT_NE(error.find(kChanged), std::string::npos) << c.name << ": " << error;
        EXPECT_NE(error.find(data.sums().string()), std::string::npos) << c.name << ": " << error;
        EXPECT_EQ(readBytes(data.sums()), leftByOther) << c.name;
    }
}

TEST_F(SharedTableTest, ALockHeldElsewhereIsWaitedForThenRefused) {
    // Released within the wait: the post goes through after it.
    pid_t holder = -1;
    log.onLine = [&](const std::string& line) {
        if (line == kDiffers)
            holder = holdLock(data.sums(), std::chrono::milliseconds(600));
    };
    auto start = Clock::now();
    EXPECT_EQ(run(), "");
    EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(500));
    ASSERT_GT(holder, 0);
    waitpid(holder, nullptr, 0);
    EXPECT_EQ(headerCount(readBytes(data.sums())), 3u);

    // Held on: after a few seconds the run is refused, nothing written.
    SetUp();
    const std::string before = readBytes(data.sums());
    log.onLine = [&](const std::string& line) {
        if (line == kDiffers)
            holder = holdLock(data.sums(), std::chrono::seconds(30));
    };
    start = Clock::now();
    const std::string error = run();
    const auto waited = Clock::now() - start;
    ASSERT_GT(holder, 0);
    kill(holder, SIGKILL);
    waitpid(holder, nullptr, 0);
    EXPECT_NE(error.find(kChanged), std::string::npos) << error;
    EXPECT_NE(error.find(data.sums().string()), std::string::npos) << error;
    EXPECT_GE(waited, std::chrono::seconds(2));
    EXPECT_LT(waited, std::chrono::seconds(20));
    EXPECT_EQ(readBytes(data.sums()), before);
}

// A comparison opens both tables read-only: it runs where the files cannot be
// written. As root the comparison runs in a child that has dropped to nobody,
// for whom the mode holds.
TEST_F(SharedTableTest, AComparisonRunsOnTablesThatCannotBeWritten) {
    const std::string before = readBytes(data.sums());
    fs::permissions(data.sums(),
                    fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    fs::permissions(data.staff(),
                    fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    std::vector<std::string> lines;
    log.onLine = [&](const std::string& line) { lines.push_back(line); };
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0))
            _exit(3);
        if (::open(data.sums().c_str(), O_RDWR) >= 0)
            _exit(4); // the file could be written: the test proves nothing
        const std::string error = run(false);
        _exit(error.empty() && lines.size() > 8 && lines.back() == kMissing ? 0 : 5);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(readBytes(data.sums()), before);
    // In overwrite mode the same file is refused when opened.
    if (geteuid() != 0) {
        EXPECT_NE(run(true).find("Не удалось открыть таблицу"), std::string::npos);
    }
}

} // namespace
} // namespace quarlex::test
