#pragma once

#include <cstddef>
#include <map>
#include <string>
#include <vector>

#include "faults/disk_recorder.h"

namespace scorebridge::testing {

// What reaches the disk of the writes made to a file since its last sync,
// when the power goes: disks keep some, lose others, in any order, and a write
// under way may reach the disk for some of its sectors only.
enum class Loss {
  SyncedOnly,       // none of them
  Everything,       // all of them
  OlderHalf,        // the older half of them
  EveryOther,       // the first, third, fifth, ...
  TornLast,         // all but the last, and of that one its first half of sectors
  TornLastGarbled,  // the same, with the rest of the last one's range garbled
};

const std::vector<Loss>& every_loss();
const char* name_of(Loss loss);

// Which operations make what came before them durable.
enum class Durability {
  // A sync makes every earlier write and truncate of its file durable; a
  // file's creation and deletion are durable when they return, as SQLite's
  // own crash tests assume. A rollback journal's deletion commits its
  // transaction, so a commit is durable when it returns.
  AsSynced,
  // As synced, but a file's creation or deletion is durable only once its
  // folder is synced: by a deletion that asks for it, or by the first sync of
  // a file that the run created (SQLite's POSIX layer syncs a new journal's
  // folder then). Until then a deleted journal may come back, with what it
  // held at its last sync, whenever nothing unsynced reached the disk.
  NamesAwaitFolderSync,
  // The layer drops every sync: nothing written during the run is durable.
  SyncsDropped,
};

// Disks are written in sectors of this size: a torn write keeps or loses
// whole sectors of its range.
constexpr std::size_t kSectorSize = 512;

// The files of a recorded run as the disk holds them when the power goes
// right after the first `cut` operations: each file's name, without its
// folder, and its bytes. A file missing there is absent.
std::map<std::string, std::string> disk_after_power_cut(const Recording& recording, std::size_t cut,
                                                        Loss loss, Durability durability);

}  // namespace scorebridge::testing
