#pragma once
// Writing a file whole: the bytes go to a temporary file in the same folder,
// which is then renamed over the name. A reader never sees half a file, and
// whatever stands at the name is replaced, never followed: a symbolic link
// is replaced itself (its target stays as it was), and so is a FIFO, never
// opened. A folder, a device or a socket at the name is an error naming it.
// Used for the HTML pages and the workbooks.
#include <functional>
#include <string>
#include <string_view>

namespace quarlex {

// Raises Error naming `path` when the file cannot be written; no temporary
// file is left behind then.
void writeFileAtomically(const std::string& path, std::string_view bytes);

// A name the user chose means what it names: a symbolic link is followed and
// its target written whole as above (a link to nothing creates its target), a
// character device or a FIFO is written through (a FIFO only while a program
// reads it: the program never waits for one), a folder, a block device or a
// socket is an error naming `path`. Used for the saved synchronisation log.
void writeChosenFile(const std::string& path, std::string_view bytes);

// The same for a writer that writes the file by its name (a library that
// opens the file itself): `writer` writes the temporary file `tempPath` and
// raises Error on failure, after which the temporary file is removed.
void writeFileAtomicallyBy(const std::string& path,
                           const std::function<void(const std::string& tempPath)>& writer);

} // namespace quarlex
