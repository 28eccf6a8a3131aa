#include "app/bios_file.h"

#include "base/file_io.h"
#include "files/hash.h"
#include "gba/gba.h"

namespace talvenmor {
namespace {

// Anything larger is certainly not a BIOS and is not read into memory.
constexpr std::uintmax_t kMaxBiosFileSize = 64 * 1024 * 1024;

}  // namespace

BiosFile read_bios_file(const std::filesystem::path& path) {
  BiosFile file;
  read_file(path, file.image, kMaxBiosFileSize);  // an unreadable file reads as empty
  file.sha1 = to_hex(sha1(file.image.data(), file.image.size()));
  file.retail = file.image.size() == gba::kBiosSize && file.sha1 == kRetailBiosSha1;
  return file;
}

}  // namespace talvenmor
