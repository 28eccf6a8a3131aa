// The ten numbered save-state slots of the running game, in one folder.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

namespace talvenmor::gba {
class Gba;
}

namespace talvenmor::states {

inline constexpr int kSlotCount = 10;
inline constexpr char kStateExtension[] = ".tvst";
// Battery-save backups kept by a load.
inline constexpr int kBatteryBackups = 10;

struct SlotInfo {
  int slot = 0;
  bool exists = false;
  std::string error;  // why an existing slot cannot be used; empty when usable
  std::int64_t saved_at = 0;
  std::uint64_t playtime = 0;
  std::string label;
  std::vector<std::uint16_t> thumbnail;  // 240x160 console colours
};

// Every operation reports failure as false plus, when `error` is given, a
// message for the user. The console is only changed by a successful load.
class Store {
public:
  // Creates the folder and moves a former automatic slot into slot 1.
  Store(std::filesystem::path folder, std::string rom, std::filesystem::path battery_save);

  std::filesystem::path file(int n) const;
  // n is clamped to 1..10.
  const SlotInfo& info(int n);
  // The usable slot saved last, or -1.
  int latest();

  bool save(int n, const gba::Gba& console, std::string* error = nullptr,
            const std::string& label = {});
  bool load(int n, gba::Gba& console, std::string* error = nullptr);
  bool can_undo() const { return has_undo_; }
  bool undo_load(gba::Gba& console, std::string* error = nullptr);
  bool remove(int n, std::string* error = nullptr);
  bool rename(int n, const std::string& label, std::string* error = nullptr);
  bool export_slot(int n, const std::filesystem::path& destination, std::string* error = nullptr);
  bool import_into(int n, const std::filesystem::path& source, std::string* error = nullptr);
  void refresh() { cache_valid_ = false; }

  // The console-free halves of save and load.
  bool save_snapshot(int n, std::vector<std::uint8_t> snapshot,
                     std::span<const std::uint16_t> frame, std::uint64_t frame_count,
                     std::string* error, const std::string& label);
  bool read_snapshot(int n, std::vector<std::uint8_t>& snapshot, std::string* error);
  // Backs up the battery save unless the newest backup already holds it.
  void backup_battery_save() const;

  std::filesystem::path dir;
  std::string rom_id;  // at most 64 bytes
  std::filesystem::path save_path;
  int migrated = 0;  // slots shifted by the migration at construction

private:
  std::filesystem::path companion(int n, const char* extension) const;
  // Writes a slot file (previous one kept as ".bak") and its thumbnail picture.
  bool write_slot(int n, std::span<const std::uint8_t> bytes,
                  std::span<const std::uint16_t> thumbnail, std::string* error);

  std::array<SlotInfo, kSlotCount> cache_;
  bool cache_valid_ = false;
  std::vector<std::uint8_t> undo_;
  bool has_undo_ = false;
};

// Moves "auto" + extension (and its ".png"/".bak") into slot 1, shifting the
// leading occupied slots up by one. Returns how many slots moved.
int migrate_auto_slot(const std::filesystem::path& folder, const std::string& extension);

// "Slot " and the number.
std::string slot_name(int n);
// Play time of a frame count as "h:mm:ss".
std::string format_playtime(std::uint64_t frames);

}  // namespace talvenmor::states
