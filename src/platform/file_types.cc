/*
 * Turns a filter string into the entries of a dialog's type list and tests file names against one
 * entry. Semicolons separate entries and commas the extensions within one, so "db,bak;txt" gives
 * "*.db;*.bak", "*.txt" and the closing "*.*". Matching drops the star that starts each pattern
 * built here and compares the rest with the end of the name.
 */
#include "platform/file_types.h"

#include <algorithm>

namespace scorebridge::platform {
namespace {

constexpr std::string_view kAnyFile = "*.*";

// Empty parts are kept: "a,,b" gives three parts, and empty text gives one empty part. The views
// point into `text`, which must outlive them.
std::vector<std::string_view> split(std::string_view text, char separator) {
  std::vector<std::string_view> parts;
  std::size_t begin = 0;
  while (true) {
    const std::size_t end = text.find(separator, begin);
    parts.push_back(text.substr(begin, end == std::string_view::npos ? end : end - begin));
    if (end == std::string_view::npos) return parts;
    begin = end + 1;
  }
}

char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool ends_with_ignoring_case(std::string_view name, std::string_view suffix) {
  // Without this check the start iterator below would lie before the beginning of a shorter name.
  if (name.size() < suffix.size()) return false;
  return std::equal(suffix.begin(), suffix.end(), name.end() - suffix.size(),
                    [](char a, char b) { return ascii_lower(a) == ascii_lower(b); });
}

}  // namespace

std::vector<FileType> file_types(std::string_view filter) {
  std::vector<FileType> types;
  // An empty filter names no type of its own: only "any file" is offered.
  const std::vector<std::string_view> type_texts =
      filter.empty() ? std::vector<std::string_view>{} : split(filter, ';');
  for (std::string_view type_text : type_texts) {
    FileType type;
    for (std::string_view extension : split(type_text, ',')) {
      if (!type.label.empty()) type.label += ';';
      std::string pattern = "*." + std::string(extension);
      type.label += pattern;
      type.patterns.push_back(std::move(pattern));
    }
    types.push_back(std::move(type));
  }
  types.push_back(FileType{std::string(kAnyFile), {std::string(kAnyFile)}});
  return types;
}

bool file_type_matches(const FileType& type, std::string_view name) {
  return std::any_of(type.patterns.begin(), type.patterns.end(), [&](const std::string& pattern) {
    // Tested first, because the suffix rule would look for a literal ".*".
    if (pattern == kAnyFile) return true;
    // "*.db" matches names that end in ".db".
    return ends_with_ignoring_case(name, std::string_view(pattern).substr(1));
  });
}

}  // namespace scorebridge::platform
