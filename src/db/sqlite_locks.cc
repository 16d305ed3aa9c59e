#include "db/sqlite_locks.h"

#include <sqlite3.h>

#include <cstddef>
#include <memory>

#include "db/look_only_vfs.h"

namespace scorebridge::db {
namespace {

constexpr int kHeaderRead = 20;
constexpr int kWriteVersion = 18;
constexpr int kReadVersion = 19;
constexpr unsigned char kWalVersion = 2;

struct FilenameFree {
  void operator()(const char* name) const { sqlite3_free_filename(name); }
};
struct MemoryFree {
  void operator()(void* memory) const { sqlite3_free(memory); }
};

sqlite3_vfs* look_vfs() {
  const char* name = look_only_vfs();
  return name != nullptr ? sqlite3_vfs_find(name) : nullptr;
}

}  // namespace

std::optional<bool> marked_for_wal(const std::string& path) {
  sqlite3_vfs* vfs = look_vfs();
  if (vfs == nullptr) return std::nullopt;
  // A database's name as SQLite hands it to a file layer, which may look for
  // parameters around it.
  const std::unique_ptr<const char, FilenameFree> name(
      sqlite3_create_filename(path.c_str(), "", "", 0, nullptr));
  const std::unique_ptr<void, MemoryFree> memory(sqlite3_malloc(vfs->szOsFile));
  if (!name || !memory) return std::nullopt;
  auto* file = static_cast<sqlite3_file*>(memory.get());
  file->pMethods = nullptr;
  int opened = 0;
  const int rc =
      vfs->xOpen(vfs, name.get(), file, SQLITE_OPEN_MAIN_DB | SQLITE_OPEN_READONLY, &opened);
  // A layer may hand back an open file along with an error; it is closed too.
  std::optional<bool> marked;
  if (file->pMethods != nullptr) {
    unsigned char header[kHeaderRead] = {};
    if (rc == SQLITE_OK && file->pMethods->xRead(file, header, kHeaderRead, 0) == SQLITE_OK) {
      marked = header[kWriteVersion] == kWalVersion && header[kReadVersion] == kWalVersion;
    }
    file->pMethods->xClose(file);
  }
  return marked;
}

std::optional<std::string> wal_index_path(const std::string& path) {
  sqlite3_vfs* vfs = look_vfs();
  if (vfs == nullptr) return std::nullopt;
  // The name that SQLite gives the file, symbolic links followed where the
  // system's layer follows them.
  std::string full(static_cast<std::size_t>(vfs->mxPathname) + 1, '\0');
  const int rc = vfs->xFullPathname(vfs, path.c_str(), static_cast<int>(full.size()), &full[0]);
  if (rc != SQLITE_OK && rc != SQLITE_OK_SYMLINK) return std::nullopt;
  full.resize(full.find('\0'));
  return full + "-shm";
}

}  // namespace scorebridge::db
