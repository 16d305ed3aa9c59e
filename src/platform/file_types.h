#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace scorebridge::platform {

// One entry of a file dialog's type list. The label is also the pattern list.
struct FileType {
  std::string label;
  std::vector<std::string> patterns;  // "*.db", or "*.*" for any file
};

// "db,bak" gives {"*.db;*.bak"} then {"*.*"}; the first entry is in force when
// the dialog opens.
std::vector<FileType> file_types(std::string_view filter);

// Whether `name` is offered under `type`, with the patterns read as Windows
// reads them: "*.*" matches any name, extensions match regardless of case.
bool file_type_matches(const FileType& type, std::string_view name);

}  // namespace scorebridge::platform
