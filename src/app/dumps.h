// Frame and sound dumps of automated runs: BMP pictures and WAV recordings.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>

namespace talvenmor {

// Writes 15-bit pixels (red in bits 0-4, green 5-9, blue 10-14; row-major,
// `width` per row, top row first) as a 24-bit BMP. True when every byte was
// written; `pixels` must hold width × height entries.
bool write_bmp(const std::filesystem::path& path, const std::uint16_t* pixels, int width, int height);

// Writes interleaved stereo 16-bit samples at 32768 Hz as a PCM WAV file.
// False when the file could not be opened or written.
bool write_wav(const std::filesystem::path& path, std::span<const std::int16_t> samples);

}  // namespace talvenmor
