#pragma once

#include <optional>
#include <string>

namespace scorebridge::platform {

// What this account may do with a file, as the system decides when the file
// is opened (for root, too). Each question only asks: nothing is written or
// created, and a file that another program holds open is not refused for that.

// Whether the path leads (after symbolic links) to a FIFO, a device or a
// socket: something that holds no file's content, and whose opening or
// reading may wait for ever. Found without reading anything.
bool is_special_file(const std::string& path);

// Why the file cannot be opened for reading (the system's own short reason),
// or nothing when it can. Opening never waits, whatever the path leads to.
std::optional<std::string> read_failure(const std::string& path);

// Whether the file itself can be opened for writing.
bool may_write(const std::string& path);

// Whether files can be created and removed in the folder that holds the file
// (after symbolic links), as a database needs for its journal.
bool may_create_files_beside(const std::string& path);

}  // namespace scorebridge::platform
