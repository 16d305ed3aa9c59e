/*
 * Pins down how a dialog filter string becomes a list of file types, and which names each type
 * accepts. In the filter a comma joins extensions within one entry and a semicolon starts the next
 * entry; the catch-all comes last, even for an empty filter. The first test compares whole lists
 * through a local copy of label and patterns, and the second tries names on types built by the
 * same call.
 */
#include "platform/file_types.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace scorebridge::platform {
namespace {

struct Entry {
  std::string label;
  std::vector<std::string> patterns;
};

std::vector<Entry> entries_of(std::string_view filter) {
  std::vector<Entry> entries;
  for (const FileType& type : file_types(filter)) entries.push_back({type.label, type.patterns});
  return entries;
}

// Patterns must agree in order too: "*.db", "*.bak" is not equal to "*.bak", "*.db".
bool operator==(const Entry& a, const Entry& b) {
  return a.label == b.label && a.patterns == b.patterns;
}

void PrintTo(const Entry& e, std::ostream* os) { *os << '"' << e.label << '"'; }

const Entry kAnyFile{"*.*", {"*.*"}};

TEST(FileTypes, BuildsOneEntryPerTypeThenAnyFile) {
  struct Case {
    std::string filter;
    std::vector<Entry> expected;
  };
  const Case cases[] = {
      {"db,bak", {{"*.db;*.bak", {"*.db", "*.bak"}}, kAnyFile}},
      {"db", {{"*.db", {"*.db"}}, kAnyFile}},
      {"db;bak,old", {{"*.db", {"*.db"}}, {"*.bak;*.old", {"*.bak", "*.old"}}, kAnyFile}},
      {"", {kAnyFile}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(entries_of(c.filter), c.expected) << "filter \"" << c.filter << "\"";
  }
}

// Names are matched as Windows' dialog matches them, not as GTK's own patterns
// would: "*.*" takes names without a dot, extensions ignore case.
TEST(FileTypes, MatchesNamesAsWindowsDoes) {
  // Held in a named vector because the two references below point into it; at() throws if an entry
  // is missing.
  const std::vector<FileType> types = file_types("db,bak");
  const FileType& db_or_bak = types.at(0);
  const FileType& any_file = types.at(1);
  struct Case {
    std::string name;
    bool under_db_or_bak;
  };
  const Case cases[] = {
      {"maps.db", true},
      {"MAPS.DB", true},
      {"scores.Bak", true},
      {".db", true},
      {"backup.db.bak", true},
      {"\xc3\xa9t\xc3\xa9.DB", true},
      {"maps", false},
      {"db", false},
      {"mapsdb", false},
      {"maps.db.txt", false},
      {"maps.dbx", false},
      {"maps.d", false},
      {"", false},
      {"maps.db-journal", false},
      {"maps.", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(file_type_matches(db_or_bak, c.name), c.under_db_or_bak) << '"' << c.name << '"';
    EXPECT_TRUE(file_type_matches(any_file, c.name)) << '"' << c.name << '"';
  }
}

}  // namespace
}  // namespace scorebridge::platform
