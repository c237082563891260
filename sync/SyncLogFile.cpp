/*
 * Writes a run's log lines to the path the user chose. It first refuses a path naming any of the
 * run's own files, then joins the lines into one buffer for writeChosenFile.
 */
#include "sync/SyncLogFile.h"

#include <sys/stat.h>

#include "base/AtomicFile.h"
#include "base/Error.h"

namespace quarlex {

namespace {

// Two names count as one file when both stat and share device and inode, so links and other
// spellings match; a path that does not exist yet never matches.
bool sameFile(const std::string& a, const std::string& b) {
    struct stat sa {
    }, sb{};
    return ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
           sa.st_ino == sb.st_ino;
}

} // namespace

void saveSyncLog(const std::string& path, const std::vector<std::string>& lines,
                 const std::vector<std::string>& runFiles) {
    for (const std::string& file : runFiles)
        if (!file.empty() && sameFile(path, file))
            throw Error("Не удалось записать файл \"" + path + "\": это " + file +
                        ", файл самой синхронизации");
    std::string content = "\xEF\xBB\xBF"; // UTF-8 with its byte order mark, CR LF
    for (const std::string& line : lines) {
        content += line;
        content += "\r\n";
    }
    writeChosenFile(path, content);
}

} // namespace quarlex
