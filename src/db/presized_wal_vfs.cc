#include "db/presized_wal_vfs.h"

#include <sqlite3.h>

#include <algorithm>
#include <array>

#include "db/file_layer_pass_through.h"

namespace scorebridge::db {
namespace {

constexpr char kName[] = "scorebridge-presized-wal";

// A WAL journal grows by this much at a time: a few syncs a run more, up to
// the size at which SQLite folds it into the file and starts it over.
constexpr sqlite3_int64 kChunk = 1 << 20;
// Where a whole chunk finds no room, the journal grows by whole blocks of this
// size, as far as the frame being written needs.
constexpr sqlite3_int64 kBlock = 4096;

// Each file is this struct, followed in the same allocation by the wrapped
// layer's file. SQLite hands it over zeroed only in part, so xOpen sets every
// field.
struct PresizedFile {
  sqlite3_file base;
  sqlite3_file* real;
  bool is_wal;
  // The size that the journal is known to have on the disk, synced.
  sqlite3_int64 kept_size;
};

constexpr int kOwnSize = static_cast<int>((sizeof(PresizedFile) + 15) / 16 * 16);

PresizedFile* presized(sqlite3_file* file) { return reinterpret_cast<PresizedFile*>(file); }

sqlite3_int64 round_up(sqlite3_int64 size, sqlite3_int64 unit) {
  return (size + unit - 1) / unit * unit;
}

int write_zeros(sqlite3_file* real, sqlite3_int64 from, sqlite3_int64 to) {
  static const std::array<char, 64 * 1024> zeros{};
  while (from < to) {
    const int amount = static_cast<int>(std::min<sqlite3_int64>(to - from, zeros.size()));
    const int rc = real->pMethods->xWrite(real, zeros.data(), amount, from);
    if (rc != SQLITE_OK) return rc;
    from += amount;
  }
  return SQLITE_OK;
}

// Makes the journal at least `end` bytes long on the disk, never writing over
// a byte that it already has.
int keep_room_for(PresizedFile* file, sqlite3_int64 end) {
  sqlite3_file* real = file->real;
  sqlite3_int64 size = 0;
  int rc = real->pMethods->xFileSize(real, &size);
  if (rc != SQLITE_OK) return rc;
  if (size < end) {
    rc = write_zeros(real, size, std::max(round_up(end, kChunk), size));
    if ((rc & 0xFF) == SQLITE_FULL) {
      rc = real->pMethods->xFileSize(real, &size);
      if (rc == SQLITE_OK) rc = write_zeros(real, size, round_up(end, kBlock));
    }
    if (rc != SQLITE_OK) return rc;
  }
  rc = real->pMethods->xSync(real, SQLITE_SYNC_NORMAL);
  if (rc != SQLITE_OK) return rc;
  rc = real->pMethods->xFileSize(real, &size);
  if (rc == SQLITE_OK) file->kept_size = size;
  return rc;
}

int file_write(sqlite3_file* file, const void* buffer, int amount, sqlite3_int64 offset) {
  PresizedFile* ours = presized(file);
  if (ours->is_wal && offset + amount > ours->kept_size) {
    const int rc = keep_room_for(ours, offset + amount);
    if (rc != SQLITE_OK) return rc;
  }
  return ours->real->pMethods->xWrite(ours->real, buffer, amount, offset);
}

int file_truncate(sqlite3_file* file, sqlite3_int64 size) {
  PresizedFile* ours = presized(file);
  ours->kept_size = std::min(ours->kept_size, size);
  return ours->real->pMethods->xTruncate(ours->real, size);
}

const sqlite3_io_methods kFileMethods = [] {
  sqlite3_io_methods methods = pass_through_file_methods();
  methods.xWrite = file_write;
  methods.xTruncate = file_truncate;
  return methods;
}();

int vfs_open(sqlite3_vfs* vfs, const char* name, sqlite3_file* file, int flags, int* out_flags) {
  auto* ours = presized(file);
  ours->is_wal = (flags & SQLITE_OPEN_WAL) != 0;
  ours->kept_size = 0;
  const int rc = open_wrapped(vfs, name, file, flags, out_flags, &kFileMethods);
  if (rc == SQLITE_OK && ours->is_wal) {
    sqlite3_int64 size = 0;
    // What the journal had when it was opened is kept as far as SQLite knows.
    if (ours->real->pMethods->xFileSize(ours->real, &size) == SQLITE_OK) ours->kept_size = size;
  }
  return rc;
}

const char* register_presized_wal_vfs(sqlite3_vfs& vfs) {
  if (sqlite3_initialize() != SQLITE_OK || sqlite3_vfs_find(nullptr) == nullptr) return nullptr;
  wrap_default_file_layer(vfs, kName, kOwnSize);
  vfs.xOpen = vfs_open;
  return sqlite3_vfs_register(&vfs, 0) == SQLITE_OK ? kName : nullptr;
}

}  // namespace

const char* presized_wal_vfs() {
  static sqlite3_vfs vfs{};
  static const char* const name = register_presized_wal_vfs(vfs);
  return name;
}

}  // namespace scorebridge::db
