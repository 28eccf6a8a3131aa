/*
 * Manages numbered save-state slots in one folder for one ROM, where each slot has a state file
 * plus .png and .bak companions. Slot listings are parsed once into cache_ and parsed again after
 * any write, rename or removal clears cache_valid_. Saving builds a state file and writes it
 * atomically after copying the old file to .bak. Loading checks the ROM identity, backs up the
 * battery save and keeps the pre-load console state for one undo. Construction moves an "auto"
 * state file into slot 1, shifting occupied slots up.
 */
#include "states/store.h"

#include <cstdio>
#include <ctime>
#include <system_error>

#include "base/file_io.h"
#include "base/paths.h"
#include "files/battery_save.h"
#include "gba/gba.h"
#include "platform/trash.h"
#include "states/state_file.h"

namespace talvenmor::states {
namespace fs = std::filesystem;

namespace {

// Larger files cannot be valid states (8 MiB snapshot plus a small header).
constexpr std::uintmax_t kMaxStateFileBytes = 16u << 20;

constexpr char kLoadOtherRom[] = "That save state was made with a different ROM.";
constexpr char kListOtherRom[] = "Made with a different ROM.";
constexpr char kNothingToUndo[] = "There is nothing to undo.";
const char* const kCompanions[] = {kStateExtension, ".png", ".bak"};

bool fail(std::string* error, std::string message) {
  if (error) *error = std::move(message);
  return false;
}

fs::path slot_file(const fs::path& folder, int n, const std::string& extension) {
  return folder / ("slot-" + std::to_string(n) + extension);
}

// Keeps the current contents of a slot file as its ".bak" (best effort),
// written whole like the slot itself, so a kill never leaves it empty.
void keep_previous(const fs::path& file, const fs::path& bak) {
  std::vector<std::uint8_t> bytes;
  if (read_file(file, bytes, kMaxStateFileBytes)) write_file_atomic(bak, bytes);
}

}  // namespace

Store::Store(fs::path folder, std::string rom, fs::path battery_save)
    : dir(std::move(folder)), rom_id(std::move(rom)), save_path(std::move(battery_save)) {
  // Longer identities could never be read back from the files.
  if (rom_id.size() > kMaxIdBytes) rom_id.resize(kMaxIdBytes);
  std::error_code ec;
  // Errors are ignored here; a missing folder later shows up as failed reads and writes.
  fs::create_directories(dir, ec);
  migrated = migrate_auto_slot(dir, kStateExtension);
}

fs::path Store::file(int n) const { return slot_file(dir, n, kStateExtension); }

fs::path Store::companion(int n, const char* extension) const {
  return slot_file(dir, n, extension);
}

const SlotInfo& Store::info(int n) {
  // A rebuild covers every slot: each is read, parsed without its snapshot, and given listing
  // fields only when the ROM matches; otherwise `error` says why it is unusable.
  if (!cache_valid_) {
    for (int i = 1; i <= kSlotCount; ++i) {
      SlotInfo slot;
      slot.slot = i;
      std::vector<std::uint8_t> bytes;
      if (read_file(file(i), bytes, kMaxStateFileBytes)) {
        slot.exists = true;
        StateFile state;
        if (!parse_state_file(bytes, false, state, &slot.error)) {
          // error holds the parse message
        } else if (state.rom_id != rom_id) {
          slot.error = kListOtherRom;
        } else {
          slot.saved_at = state.saved_at;
          slot.playtime = state.playtime;
          slot.label = std::move(state.label);
          slot.thumbnail = std::move(state.thumbnail);
        }
      }
      cache_[i - 1] = std::move(slot);
    }
    cache_valid_ = true;
  }
  // Out-of-range numbers get the nearest slot, e.g. 0 gives slot 1; save_snapshot checks `slot` to
  // notice this.
  n = n < 1 ? 1 : n > kSlotCount ? kSlotCount : n;
  return cache_[n - 1];
}

int Store::latest() {
  int best = -1;
  std::int64_t best_time = 0;
  for (int i = 1; i <= kSlotCount; ++i) {
    const SlotInfo& s = info(i);
    if (!s.exists || !s.error.empty()) continue;
    // The strict comparison keeps the lowest slot number on equal times; -1 means no usable slot.
    if (best < 0 || s.saved_at > best_time) {
      best = i;
      best_time = s.saved_at;
    }
  }
  return best;
}

bool Store::save(int n, const gba::Gba& console, std::string* error, const std::string& label) {
  return save_snapshot(n, console.save_state(), console.framebuffer, console.frame_count, error,
                       label);
}

bool Store::save_snapshot(int n, std::vector<std::uint8_t> snapshot,
                          std::span<const std::uint16_t> frame, std::uint64_t frame_count,
                          std::string* error, const std::string& label) {
  StateFile state;
  state.label = label;
  // An empty label reuses the slot's current label, but only when that very slot holds a readable
  // state of this ROM.
  if (state.label.empty()) {
    const SlotInfo& current = info(n);
    if (current.slot == n && current.exists && current.error.empty()) state.label = current.label;
  }
  state.rom_id = rom_id;
  state.creator = creator_text();
  state.saved_at = static_cast<std::int64_t>(std::time(nullptr));
  state.playtime = frame_count;
  state.thumbnail.assign(frame.begin(), frame.end());
  state.snapshot = std::move(snapshot);
  std::vector<std::uint8_t> bytes = build_state_file(state);

  return write_slot(n, bytes, state.thumbnail, error);
}

bool Store::write_slot(int n, std::span<const std::uint8_t> bytes,
                       std::span<const std::uint16_t> thumbnail, std::string* error) {
  fs::path path = file(n);
  // The old file goes to .bak first. The cache is invalidated even when writing fails, since .bak
  // may have changed.
  keep_previous(path, companion(n, ".bak"));
  std::string why;
  bool written = write_file_atomic(path, bytes, &why);
  cache_valid_ = false;
  if (!written) return fail(error, "Could not write " + display_path(path) + ": " + why);
  write_png(companion(n, ".png"), thumbnail);  // the state stays usable without it
  return true;
}

bool Store::read_snapshot(int n, std::vector<std::uint8_t>& snapshot, std::string* error) {
  std::vector<std::uint8_t> bytes;
  // Any read failure, a missing file included, is reported as an empty slot.
  if (!read_file(file(n), bytes, kMaxStateFileBytes)) return fail(error, slot_name(n) + " is empty.");
  StateFile state;
  if (!parse_state_file(bytes, true, state, error)) return false;
  if (state.rom_id != rom_id) return fail(error, kLoadOtherRom);
  snapshot = std::move(state.snapshot);
  return true;
}

void Store::backup_battery_save() const {
  if (save_path.empty()) return;
  std::vector<std::uint8_t> current;
  if (!read_file(save_path, current)) return;  // nothing to back up
  fs::path folder = save_path.parent_path() / "backups";
  // The backup is skipped when the first backup list_backups returns already equals the current
  // file, so repeated loads add no duplicates.
  std::vector<fs::path> backups = list_backups(folder, path_utf8(save_path.stem()));
  if (!backups.empty()) {
    std::vector<std::uint8_t> newest;
    if (read_file(backups.front(), newest) && newest == current) return;
  }
  backup_save(save_path, folder, kBatteryBackups);
}

bool Store::load(int n, gba::Gba& console, std::string* error) {
  std::vector<std::uint8_t> snapshot;
  if (!read_snapshot(n, snapshot, error)) return false;
  // Reading the slot first means a bad slot touches neither the battery save nor undo_. This
  // capture is taken before the flush and load, so undo_load returns to the exact earlier state.
  std::vector<std::uint8_t> before = console.save_state();
  // Progress the game wrote in the last second is still only in memory; put it
  // on disk so the backup holds it before the snapshot's memory replaces it.
  console.flush_save();
  backup_battery_save();
  // On failure the previous undo_ is kept.
  if (!console.load_state(snapshot, error)) return false;
  undo_ = std::move(before);
  has_undo_ = true;
  return true;
}

bool Store::undo_load(gba::Gba& console, std::string* error) {
  if (!has_undo_) return fail(error, kNothingToUndo);
  if (!console.load_state(undo_, error)) return false;
  // Clearing after use makes a second undo report nothing to undo; a failed undo keeps undo_ for
  // another try.
  undo_ = std::vector<std::uint8_t>();
  has_undo_ = false;
  return true;
}

bool Store::remove(int n, std::string* error) {
  // Trashes the state file, then .png, then .bak; the first failure stops the loop and leaves
  // later companions in place.
  for (const char* extension : kCompanions) {
    fs::path path = companion(n, extension);
    if (!entry_exists(path)) continue;
    if (!move_to_trash(path)) {
      cache_valid_ = false;  // earlier files may have gone already
      return fail(error, "Could not move " + display_path(path) + " to the Trash.");
    }
  }
  cache_valid_ = false;
  return true;
}

bool Store::rename(int n, const std::string& label, std::string* error) {
  fs::path path = file(n);
  std::vector<std::uint8_t> bytes;
  if (!read_file(path, bytes, kMaxStateFileBytes)) return false;
  StateFile state;
  if (!parse_state_file(bytes, false, state, error)) return false;
  state.label = label;
  // Only the header is rebuilt with the new label, and the original thumbnail and snapshot blocks
  // are appended byte for byte without recompressing.
  std::vector<std::uint8_t> out = build_state_header(state);
  out.insert(out.end(), bytes.begin() + static_cast<std::ptrdiff_t>(state.thumbnail_offset),
             bytes.end());
  std::string why;
  bool written = write_file_atomic(path, out, &why);
  cache_valid_ = false;
  if (!written) return fail(error, "Could not write " + display_path(path) + ": " + why);
  return true;
}

bool Store::export_slot(int n, const fs::path& destination, std::string* error) {
  std::vector<std::uint8_t> bytes;
  if (!read_file(file(n), bytes, kMaxStateFileBytes)) return fail(error, slot_name(n) + " is empty.");
  fs::path target = destination;
  // A destination without the state extension gets it appended rather than replaced.
  if (target.extension() != kStateExtension) target += kStateExtension;
  std::string why;
  if (!write_file_atomic(target, bytes, &why)) return fail(error, "Could not write " + display_path(target) + ": " + why);
  return true;
}

bool Store::import_into(int n, const fs::path& source, std::string* error) {
  std::vector<std::uint8_t> bytes;
  std::string why;
  if (!read_file(source, bytes, kMaxStateFileBytes, &why))
    return fail(error, "Could not read " + display_path(source) + ": " + why);
  StateFile state;
  // The whole file, snapshot included, is parsed and its ROM checked before the unchanged bytes
  // reach write_slot, so a rejected import leaves the slot untouched.
  if (!parse_state_file(bytes, true, state, error)) return false;
  if (state.rom_id != rom_id) return fail(error, kLoadOtherRom);
  return write_slot(n, bytes, state.thumbnail, error);
}

int migrate_auto_slot(const fs::path& folder, const std::string& extension) {
  const std::string extensions[] = {extension, ".png", ".bak"};
  auto auto_file = [&](const std::string& ext) { return folder / ("auto" + ext); };
  if (!entry_exists(auto_file(extension))) return 0;

  // k counts the occupied slots before the first free one, e.g. slots 1 and 2 taken with 3 free
  // give k = 2. With every slot taken, k is kSlotCount-1 and the shift overwrites the last slot's
  // files.
  int k = kSlotCount - 1;
  for (int i = 1; i <= kSlotCount; ++i) {
    bool occupied = false;
    for (const std::string& ext : extensions) occupied |= entry_exists(slot_file(folder, i, ext));
    if (!occupied) {
      k = i - 1;
      break;
    }
  }
  // A missing source deletes the destination, so a companion left from the slot's former contents
  // does not sit beside the moved state.
  auto move = [](const fs::path& from, const fs::path& to) {
    std::error_code ec;
    if (entry_exists(from))
      fs::rename(from, to, ec);
    else
      fs::remove(to, ec);
  };
  // Shifting runs top down so each slot moves before it is overwritten; the auto files then become
  // slot 1, and k tells how many slots moved.
  for (int j = k + 1; j >= 2; --j)
    for (const std::string& ext : extensions)
      move(slot_file(folder, j - 1, ext), slot_file(folder, j, ext));
  for (const std::string& ext : extensions) move(auto_file(ext), slot_file(folder, 1, ext));
  return k;
}

std::string slot_name(int n) { return "Slot " + std::to_string(n); }

std::string format_playtime(std::uint64_t frames) {
  // Widening to 128 bits keeps the product from overflowing; 3725 seconds prints as 1:02:05.
  unsigned __int128 cycles = static_cast<unsigned __int128>(frames) * gba::kCyclesPerFrame;
  auto seconds = static_cast<unsigned long long>(cycles / gba::kClockHz);
  char text[64];
  std::snprintf(text, sizeof text, "%llu:%02llu:%02llu", seconds / 3600, seconds / 60 % 60,
                seconds % 60);
  return text;
}

}  // namespace talvenmor::states
