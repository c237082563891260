// The synchronisation as the user runs it, through quarlex-cli: under a file
// size limit (ulimit -f), which must fail a write rather than kill the
// program, and with a log that cannot be saved after a failed run.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "DbfFixture.h"

namespace quarlex::test {
namespace {

namespace fs = std::filesystem;

struct Result {
    bool exited = false;
    int status = -1;
    std::string output; // standard output and error, through a pipe the limit does not touch
};

// quarlex-cli with `args`, its files limited to `fileLimit` bytes.
Result runCli(const std::vector<std::string>& args, rlim_t fileLimit) {
    int pipeFds[2];
    if (pipe(pipeFds) != 0)
        return {};
    const pid_t pid = fork();
    if (pid == 0) {
        if (dup2(pipeFds[1], 1) < 0 || dup2(pipeFds[1], 2) < 0)
            _exit(120);
        close(pipeFds[0]);
        rlimit limit{fileLimit, fileLimit};
        setrlimit(RLIMIT_FSIZE, &limit);
        std::vector<char*> argv{const_cast<char*>(QUARLEX_CLI_PATH)};
        for (const std::string& a : args)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(QUARLEX_CLI_PATH, argv.data());
        _exit(121);
    }
    close(pipeFds[1]);
    Result r;
    char buffer[4096];
    for (ssize_t n; (n = read(pipeFds[0], buffer, sizeof buffer)) > 0;)
        r.output.append(buffer, static_cast<std::size_t>(n));
    close(pipeFds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    r.exited = WIFEXITED(status);
    r.status = r.exited ? WEXITSTATUS(status) : WTERMSIG(status);
    return r;
}

TEST(SyncCli, AFileSizeLimitFailsTheAppendWhichIsTakenBackAndTheReasonSaid) {
    ScratchDir dir;
    const fs::path data = dir.path() / "DATA";
    fs::copy(std::string(QUARLEX_SAMPLES) + "/gorvel/DATA", data, fs::copy_options::recursive);
    const fs::path sums = data / "ZP" / "ZP_OPER" / "zp_sumPF.dbf";
    const std::string before = readBytes(sums);
    const std::uint32_t count = headerCount(before);
    // A folder that is not there: saving the log after the failed run fails too.
    const fs::path log = dir.path() / "missing" / "log.txt";
    const std::vector<std::string> sync = {"sync", std::string(QUARLEX_SAMPLES) + "/szv6", "--data",
                                           data.string(), "--overwrite"};
    struct Case {
        bool withLog;
        std::vector<std::string> reasons;
    };
    const Case cases[] = {
        {false, {"Не удалось записать запись " + std::to_string(count + 1), "File too large"}},
        // The log cannot be saved either: both are said.
        {true, {"File too large", "Не удалось записать файл \"" + log.string() + "\""}},
    };
    for (const Case& c : cases) {
        fs::copy_file(std::string(QUARLEX_SAMPLES) + "/gorvel/DATA/ZP/ZP_OPER/zp_sumPF.dbf", sums,
                      fs::copy_options::overwrite_existing);
        std::vector<std::string> args = sync;
        if (c.withLog)
            args.insert(args.end(), {"--log", log.string()});
        // Half a record more than the table: the first append cannot be whole.
        const Result r = runCli(args, before.size() + 39);
        ASSERT_TRUE(r.exited) << "killed by signal " << r.status;
        EXPECT_EQ(r.status, 1) << r.output;
        const std::string error = r.output.substr(r.output.rfind("error: "));
        for (const std::string& reason : c.reasons)
            EXPECT_NE(error.find(reason), std::string::npos) << reason << " in " << error;
        EXPECT_NE(r.output.find("! запись не обнаружена, добавляем."), std::string::npos);
        const std::string after = readBytes(sums);
        EXPECT_EQ(after.size(), before.size());
        EXPECT_EQ(headerCount(after), count);
        EXPECT_EQ(after.back(), '\x1A');
        EXPECT_FALSE(fs::exists(log));
        if (const auto read = readWithDbfread(sums)) {
            const std::string n = std::to_string(count);
            EXPECT_EQ(read->substr(0, read->find('\n')), "count=" + n + " read=" + n);
        }
    }
}

TEST(SyncCli, TheLogIsNeverSavedOverTheRunsTableOrSource) {
    ScratchDir dir;
    const fs::path data = dir.path() / "DATA";
    fs::copy(std::string(QUARLEX_SAMPLES) + "/gorvel/DATA", data, fs::copy_options::recursive);
    const fs::path recon = dir.path() / "sverka.txt";
    fs::copy_file(std::string(QUARLEX_SAMPLES) + "/recon/sverka.txt", recon);
    const fs::path sums = data / "ZP" / "ZP_OPER" / "zp_sumPF.dbf";
    const std::string sumsBefore = readBytes(sums), reconBefore = readBytes(recon);
    for (const fs::path& log : {sums, recon}) {
        const Result r =
            runCli({"sync", recon.string(), "--data", data.string(), "--log", log.string()},
                   RLIM_INFINITY);
        EXPECT_EQ(r.status, 1) << r.output;
        EXPECT_NE(r.output.find("error: Не удалось записать файл \"" + log.string()),
                  std::string::npos)
            << r.output;
    }
    EXPECT_EQ(readBytes(sums), sumsBefore);
    EXPECT_EQ(readBytes(recon), reconBefore);
}

} // namespace
} // namespace quarlex::test
