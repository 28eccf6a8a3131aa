// SHA-1 (identifies ROMs and names battery saves) and SHA-256 (checks
// downloaded updates), both as published in FIPS 180-4.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>

namespace talvenmor {

std::array<std::uint8_t, 20> sha1(const std::uint8_t* data, std::size_t size);

// Lowercase hex digits of any digest.
std::string to_hex(std::span<const std::uint8_t> digest);

class Sha256 {
 public:
  Sha256();
  void update(const std::uint8_t* data, std::size_t size);
  // Ends the message; the object must not be updated afterwards.
  std::array<std::uint8_t, 32> finish();

 private:
  void block(const std::uint8_t* p);

  std::array<std::uint32_t, 8> h_;
  std::array<std::uint8_t, 64> buffer_{};
  std::size_t buffered_ = 0;
  std::uint64_t length_ = 0;
};

std::string sha256_hex(const std::uint8_t* data, std::size_t size);

// Reads the file in 64 KiB chunks; empty when it cannot be opened or read.
std::string sha256_file_hex(const std::filesystem::path& path);

}  // namespace talvenmor
