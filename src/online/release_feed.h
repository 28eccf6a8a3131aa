// What the release server sends, turned into decisions: the latest-release
// answer, version numbers, the download for this computer and checksum lists.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace talvenmor::update {

struct Version {
  int major = 0;
  int minor = 0;
  int patch = 0;
  std::string prerelease;  // empty for a release
};

struct Asset {
  std::string name;
  std::string url;     // browser download address
  uint64_t size = 0;   // 0 when the feed gives none
  std::string sha256;  // 64 lower-case hex digits, or empty
};

struct Release {
  std::string tag;
  std::string name;
  std::string body;  // Markdown notes
  std::string page;  // the release's web page
  bool draft = false;
  bool prerelease = false;
  std::vector<Asset> assets;  // feed order

  // First asset with exactly this name.
  std::optional<Asset> find(std::string_view asset) const;
};

enum class Platform { MacOS = 0, Windows = 1, Linux = 2 };

Platform current_platform();

// Reads one "latest release" answer; on failure nothing, with a message for
// the user in *error.
std::optional<Release> parse_release_json(std::string_view text, std::string* error);

std::optional<Version> parse_version(std::string_view text);
int compare_versions(const Version& a, const Version& b);
std::string to_string(const Version& version);

// "Talvenmor-<version>-<platform suffix>"; empty for an unknown platform.
std::string asset_name(Platform platform, std::string_view version);
std::optional<Asset> pick_asset(const Release& release, Platform platform);

// The lower-case digest listed for file_name in a sha256sum-style list, or
// empty when it is not listed.
std::string checksum_for(std::string_view list, std::string_view file_name);

}  // namespace talvenmor::update
