/*
 * Replays the recorded operations up to the cut on a model of each file, keyed by full path, and
 * then works out what the disk would hold. In the model, a file is its durable bytes plus the
 * operations made since its last sync; a sync folds those into the durable bytes in recorded
 * order. Creations and deletions take effect at once, but may also keep a snapshot of the older
 * name for the case where its folder was never synced. The chosen loss comes in only after the
 * replay, on a copy of each file's durable bytes.
 */
#include "faults/power_cut.h"

#include <algorithm>

namespace scorebridge::testing {
namespace {

struct FileOnDisk {
  bool exists = false;
  std::string durable;
  // Points into the recording's operations, in recorded order, so the recording must outlive the
  // model.
  std::vector<const DiskOp*> unsynced;
  // Only while the folder has not been synced since the name was created or
  // deleted: whether the folder durably holds a file under the name, and
  // what that file durably holds.
  bool name_unsynced = false;
  bool durable_name_exists = false;
  std::string durable_name_bytes;
  // Created by the run: its first sync syncs its folder too.
  bool syncs_folder = false;
};

std::string folder_of(const std::string& path) {
  const auto slash = path.find_last_of("/\\");
  return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

void sync_folder(std::map<std::string, FileOnDisk>& files, const std::string& folder) {
  for (auto& [path, file] : files) {
    if (folder_of(path) == folder) file.name_unsynced = false;
  }
}

// The name changes from here on; what the folder durably holds stays as it
// was until the folder is synced.
void keep_durable_name(FileOnDisk& file) {
  // A second change before the folder sync must not replace the snapshot: for a journal deleted
  // and then created again, the folder still durably holds the one from before the deletion.
  if (file.name_unsynced) return;
  file.name_unsynced = true;
  file.durable_name_exists = file.exists;
  file.durable_name_bytes = file.durable;
}

std::string base_name(const std::string& path) {
  const auto slash = path.find_last_of("/\\");
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::size_t offset_of(const DiskOp& op) { return static_cast<std::size_t>(op.offset); }

void write_range(std::string& bytes, std::size_t offset, const std::string& data) {
  // A write beyond the end fills the gap with zeros: 4 bytes at offset 10 of a 6-byte file make it
  // 14 long.
  if (bytes.size() < offset + data.size()) bytes.resize(offset + data.size(), '\0');
  bytes.replace(offset, data.size(), data);
}

void apply(std::string& bytes, const DiskOp& op) {
  if (op.kind == DiskOp::Kind::Truncate) {
    // For a truncate the offset is the new size.
    bytes.resize(offset_of(op), '\0');
  } else {
    write_range(bytes, offset_of(op), op.bytes);
  }
}

// Neither the old bytes nor the new: what a sector holds when the power went
// while it was written.
std::string garbage(std::size_t size) {
  std::string bytes(size, '\0');
  // Values run from 1 to 251, never zero, starting 90, 241. They depend on the index alone, so the
  // same cut rebuilds the same disk.
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 151 + 89) % 251 + 1);
  return bytes;
}

// A write that reached the disk for the first half of its sectors only; a
// truncate under way did not happen.
void apply_torn(std::string& bytes, const DiskOp& op, bool garbled) {
  // The empty case must leave here, since end - 1 below would wrap around at offset 0.
  if (op.kind != DiskOp::Kind::Write || op.bytes.empty()) return;
  const std::size_t begin = offset_of(op);
  const std::size_t end = begin + op.bytes.size();
  const std::size_t first_sector = begin / kSectorSize;
  const std::size_t sectors = (end - 1) / kSectorSize - first_sector + 1;
  // 4096 bytes at offset 1024 cover sectors 2 to 9, so the kept part ends at 6 * 512 = 3072. A
  // write within one sector keeps nothing; the clamp then stops the end from falling before an
  // unaligned begin.
  const std::size_t kept_end = std::clamp((first_sector + sectors / 2) * kSectorSize, begin, end);
  write_range(bytes, begin, op.bytes.substr(0, kept_end - begin));
  if (garbled) write_range(bytes, kept_end, garbage(end - kept_end));
}

std::string as_lost(const FileOnDisk& file, Loss loss) {
  std::string bytes = file.durable;
  const std::size_t n = file.unsynced.size();
  for (std::size_t i = 0; i < n; ++i) {
    const DiskOp& op = *file.unsynced[i];
    const bool last = i + 1 == n;
    switch (loss) {
      case Loss::SyncedOnly:
        break;
      case Loss::Everything:
        apply(bytes, op);
        break;
      case Loss::OlderHalf:
        // Rounds up: of three operations the first two survive, and a lone one survives.
        if (i < (n + 1) / 2) apply(bytes, op);
        break;
      case Loss::EveryOther:
        if (i % 2 == 0) apply(bytes, op);
        break;
      case Loss::TornLast:
      case Loss::TornLastGarbled:
        if (last) {
          apply_torn(bytes, op, loss == Loss::TornLastGarbled);
        } else {
          apply(bytes, op);
        }
        break;
    }
  }
  return bytes;
}

}  // namespace

const std::vector<Loss>& every_loss() {
  static const std::vector<Loss> losses = {Loss::SyncedOnly, Loss::Everything,
                                           Loss::OlderHalf,  Loss::EveryOther,
                                           Loss::TornLast,   Loss::TornLastGarbled};
  return losses;
}

const char* name_of(Loss loss) {
  switch (loss) {
    case Loss::SyncedOnly:
      return "synced only";
    case Loss::Everything:
      return "everything";
    case Loss::OlderHalf:
      return "older half";
    case Loss::EveryOther:
      return "every other";
    case Loss::TornLast:
      return "torn last";
    case Loss::TornLastGarbled:
      return "torn last, garbled";
  }
  return "?";
}

std::map<std::string, std::string> disk_after_power_cut(const Recording& recording, std::size_t cut,
                                                        Loss loss, Durability durability) {
  std::map<std::string, FileOnDisk> files;
  for (const auto& [path, bytes] : recording.initial) {
    // A file recorded without bytes did not exist when the run began.
    FileOnDisk& file = files[path];
    file.exists = bytes.has_value();
    file.durable = bytes.value_or("");
  }
  const bool names_await_folder_sync = durability == Durability::NamesAwaitFolderSync;
  for (std::size_t i = 0; i < cut && i < recording.ops.size(); ++i) {
    const DiskOp& op = recording.ops[i];
    FileOnDisk& file = files[op.path];
    switch (op.kind) {
      case DiskOp::Kind::Create:
        // Must come before the durable bytes are cleared, as the snapshot copies them.
        if (names_await_folder_sync) keep_durable_name(file);
        file.exists = true;
        file.durable.clear();
        file.unsynced.clear();
        file.syncs_folder = true;
        break;
      case DiskOp::Kind::Write:
      case DiskOp::Kind::Truncate:
        file.unsynced.push_back(&op);
        break;
      case DiskOp::Kind::Sync:
        // Pending operations then pile up for the whole run, and the durable bytes stay as they
        // began.
        if (durability == Durability::SyncsDropped) break;
        for (const DiskOp* earlier : file.unsynced) apply(file.durable, *earlier);
        file.unsynced.clear();
        if (file.syncs_folder) {
          file.syncs_folder = false;
          sync_folder(files, folder_of(op.path));
        }
        break;
      case DiskOp::Kind::Delete:
        if (names_await_folder_sync) keep_durable_name(file);
        file.exists = false;
        file.durable.clear();
        file.unsynced.clear();
        file.syncs_folder = false;
        // Clears the mark just set above, making this deletion durable at once.
        if (op.sync_directory) sync_folder(files, folder_of(op.path));
        break;
    }
  }
  std::map<std::string, std::string> disk;
  for (const auto& [path, file] : files) {
    // Only the harshest loss brings the old name back: a journal synced and then deleted reappears
    // with its synced bytes, while under the other losses it is gone.
    if (file.name_unsynced && loss == Loss::SyncedOnly) {
      if (file.durable_name_exists) disk[base_name(path)] = file.durable_name_bytes;
    } else if (file.exists) {
      disk[base_name(path)] = as_lost(file, loss);
    }
  }
  return disk;
}

}  // namespace scorebridge::testing
