// The ".tvst" save-state file: header, thumbnail block and snapshot block.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

namespace talvenmor::states {

inline constexpr char kMagic[8] = {'M', 'F', 'U', 'S', 'S', 'T', 'A', 'T'};
inline constexpr std::uint32_t kFormatVersion = 1;
inline constexpr int kThumbnailWidth = 240;
inline constexpr int kThumbnailHeight = 160;
inline constexpr std::size_t kThumbnailPixels = kThumbnailWidth * kThumbnailHeight;
inline constexpr std::size_t kThumbnailBytes = kThumbnailPixels * 2;
inline constexpr std::size_t kMaxIdBytes = 64;        // rom_id and creator
inline constexpr std::size_t kMaxLabelBytes = 256;    // accepted when reading
inline constexpr std::size_t kLabelWriteBytes = 200;  // labels are cut to this when writing
inline constexpr std::size_t kMaxSnapshotBytes = 8u << 20;
inline constexpr std::size_t kBlockSlack = 1024;  // stored size may exceed the raw limit by this

inline constexpr char kNotAStateFile[] = "Not a Talvenmor save state file.";
inline constexpr char kOtherVersion[] =
    "This save state file is from a different version of Talvenmor.";
inline constexpr char kDamaged[] = "The save state file is damaged.";

// "talvenmor " followed by the program version.
std::string creator_text();

struct StateFile {
  std::string rom_id;
  std::string creator;
  std::int64_t saved_at = 0;
  std::uint64_t playtime = 0;
  std::string label;
  std::vector<std::uint16_t> thumbnail;  // kThumbnailPixels, console frame-buffer colours
  std::vector<std::uint8_t> snapshot;    // only filled when asked for
  std::size_t thumbnail_offset = 0;      // where the thumbnail block starts in the file
};

// The file's bytes; the label is cut to its first kLabelWriteBytes bytes and the
// thumbnail must hold kThumbnailPixels pixels.
std::vector<std::uint8_t> build_state_file(const StateFile& state);

// The header fields up to (not including) the thumbnail block, label cut as when
// writing.
std::vector<std::uint8_t> build_state_header(const StateFile& state);

// Reads a state file within its limits; the snapshot block only when wanted.
// On failure `error` (when given) receives the message for the user.
bool parse_state_file(std::span<const std::uint8_t> bytes, bool want_snapshot, StateFile& out,
                      std::string* error);

// A 240x160 8-bit RGB PNG of a console frame.
std::vector<std::uint8_t> encode_png(std::span<const std::uint16_t> frame);

// Writes encode_png atomically; failures are ignored by callers.
bool write_png(const std::filesystem::path& path, std::span<const std::uint16_t> frame);

}  // namespace talvenmor::states
