#pragma once
// The saved synchronisation log: UTF-8 with a byte order mark, every line
// ended by CR LF. The name the user chose means what it names: a link is
// followed and its target written whole (into a new file beside it, renamed
// over it), a character device or FIFO is written through; a name that is one
// of the run's own files (its tables, its source) is refused, never replaced.
#include <string>
#include <vector>

namespace quarlex {

// Raises Error naming the file when it cannot be written or is one of
// `runFiles` (any name of the same file counts); the file is then left as it
// was.
void saveSyncLog(const std::string& path, const std::vector<std::string>& lines,
                 const std::vector<std::string>& runFiles = {});

} // namespace quarlex
