/*
 * Turns the release server's latest-release answer into a Release with its assets, and helps
 * decide what to do with it. Asset entries are read through the Json helpers. parse_version and
 * compare_versions decide whether a tag is newer. pick_asset chooses the download for a platform
 * by its file name, and checksum_for pulls one file's digest out of a sha256sum-style list.
 */
#include "online/release_feed.h"

#include "base/text.h"
#include "online/json.h"

namespace talvenmor::update {

namespace {

constexpr std::string_view kProductPrefix = "Talvenmor-";
// Checked after every digit, so value * 10 never nears the int limit.
constexpr int kMaxVersionComponent = 1000000;

bool is_hex(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

bool all_hex(std::string_view text) {
  for (char c : text)
    if (!is_hex(c)) return false;
  return true;
}

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

std::string_view platform_suffix(Platform platform) {
  switch (platform) {
    case Platform::MacOS: return "-macOS.dmg";
    case Platform::Windows: return "-Windows-x64.exe";
    case Platform::Linux: return "-Linux-x64.AppImage";
  }
  // Only reached for a value outside the three enumerators; callers read the empty suffix as an
  // unknown platform.
  return {};
}

// A JSON number as a byte count; values no file can have read as unknown.
uint64_t to_size(double number) {
  // !(number >= 0) also catches NaN. 2^64 is the first double past the uint64_t range, so 1e20
  // reads as 0 and 12.7 as 12.
  if (!(number >= 0) || number >= 18446744073709551616.0) return 0;
  return static_cast<uint64_t>(number);
}

Asset read_asset(const Json& entry) {
  Asset asset;
  asset.name = entry.string_member("name");
  asset.url = entry.string_member("browser_download_url");
  if (const Json* size = entry.find("size"); size && size->kind == Json::Kind::Number)
    asset.size = to_size(size->number);
  constexpr std::string_view kDigestPrefix = "sha256:";
  std::string digest = entry.string_member("digest");
  // Accepted only as "sha256:" followed by exactly 64 hex digits, and stored lower-case; any other
  // form leaves sha256 empty.
  if (digest.size() == kDigestPrefix.size() + 64 && digest.starts_with(kDigestPrefix) &&
      all_hex(std::string_view(digest).substr(kDigestPrefix.size())))
    asset.sha256 = lower(std::string_view(digest).substr(kDigestPrefix.size()));
  return asset;
}

}  // namespace

std::optional<Asset> Release::find(std::string_view asset) const {
  for (const Asset& entry : assets)
    if (entry.name == asset) return entry;
  return std::nullopt;
}

// Always Linux.
Platform current_platform() { return Platform::Linux; }

std::optional<Release> parse_release_json(std::string_view text, std::string* error) {
  auto set_error = [&](const char* message) {
    if (error) *error = message;
  };
  std::optional<Json> root = parse_json(text);
  if (!root || root->kind != Json::Kind::Object) {
    set_error("The update server sent a reply Talvenmor couldn't read.");
    return std::nullopt;
  }
  std::string tag = root->string_member("tag_name");
  // A reply without a tag may be an error object; its "message" is shown, and "Not Found" becomes
  // a friendlier text.
  if (tag.empty()) {
    std::string message = root->string_member("message");
    if (message.empty()) set_error("The update server's reply had no version in it.");
    else if (message == "Not Found") set_error("No releases have been published yet.");
    else if (error) *error = "The update server said: " + message;
    return std::nullopt;
  }
  Release release;
  release.tag = std::move(tag);
  release.name = root->string_member("name");
  release.body = root->string_member("body");
  release.page = root->string_member("html_url");
  release.draft = root->true_member("draft");
  release.prerelease = root->true_member("prerelease");
  // A missing or non-array "assets" leaves the list empty.
  if (const Json* assets = root->find("assets"); assets && assets->kind == Json::Kind::Array) {
    for (const Json& entry : assets->array) {
      if (entry.kind != Json::Kind::Object) continue;
      Asset asset = read_asset(entry);
      // Entries without a name or a download address are dropped; the rest keep feed order.
      if (!asset.name.empty() && !asset.url.empty()) release.assets.push_back(std::move(asset));
    }
  }
  return release;
}

// Trims whitespace, drops one leading 'v', then reads up to three dot-separated numbers; missing
// ones stay 0. A '-' starts the prerelease, and anything from '+' on is dropped: "v1.2.3-rc.1+abc"
// gives 1, 2, 3 and "rc.1". Other text after the numbers is ignored, so "1.2.3x" reads as 1.2.3.
std::optional<Version> parse_version(std::string_view text) {
  while (!text.empty() && is_space(text.back())) text.remove_suffix(1);
  while (!text.empty() && is_space(text.front())) text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  if (text.front() == 'v' || text.front() == 'V') text.remove_prefix(1);

  Version version;
  int* components[3] = {&version.major, &version.minor, &version.patch};
  size_t pos = 0;
  for (int index = 0; index < 3; ++index) {
    if (index > 0) {
      // A dot without digits after it ends the number (1.x reads as 1.0.0).
      if (pos + 1 >= text.size() || text[pos] != '.' || text[pos + 1] < '0' || text[pos + 1] > '9')
        break;
      ++pos;
    }
    size_t start = pos;
    int value = 0;
    while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') {
      value = value * 10 + (text[pos] - '0');
      if (value > kMaxVersionComponent) return std::nullopt;
      ++pos;
    }
    if (pos == start) return std::nullopt;  // only the first can get here
    *components[index] = value;
  }
  if (pos < text.size() && text[pos] == '-') {
    std::string_view rest = text.substr(pos + 1);
    version.prerelease = std::string(rest.substr(0, rest.find('+')));
  }
  return version;
}

int compare_versions(const Version& a, const Version& b) {
  auto order = [](int x, int y) { return x < y ? -1 : (x > y ? 1 : 0); };
  if (int c = order(a.major, b.major)) return c;
  if (int c = order(a.minor, b.minor)) return c;
  if (int c = order(a.patch, b.patch)) return c;
  // A release ranks above its own prereleases: 1.0.0 > 1.0.0-rc.1.
  if (a.prerelease.empty() != b.prerelease.empty()) return a.prerelease.empty() ? 1 : -1;
  // Prerelease texts compare byte by byte, so "rc.10" sorts before "rc.9".
  int c = a.prerelease.compare(b.prerelease);
  return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

// Normalised form: "v01.2" prints as "1.2.0".
std::string to_string(const Version& version) {
  std::string text = std::to_string(version.major) + "." + std::to_string(version.minor) + "." +
                     std::to_string(version.patch);
  if (!version.prerelease.empty()) text += "-" + version.prerelease;
  return text;
}

// Linux and "1.2.3" give "Talvenmor-1.2.3-Linux-x64.AppImage".
std::string asset_name(Platform platform, std::string_view version) {
  std::string_view suffix = platform_suffix(platform);
  if (suffix.empty()) return {};
  std::string name(kProductPrefix);
  name += version;
  name += suffix;
  return name;
}

std::optional<Asset> pick_asset(const Release& release, Platform platform) {
  std::string_view suffix = platform_suffix(platform);
  if (suffix.empty()) return std::nullopt;
  // First an exact match on the name built from the normalised tag, so a tag "v1.2" finds
  // "Talvenmor-1.2.0-…". Failing that, the first asset in feed order with the product prefix and
  // the platform suffix is taken.
  if (std::optional<Version> version = parse_version(release.tag)) {
    if (std::optional<Asset> exact = release.find(asset_name(platform, to_string(*version))))
      return exact;
  }
  for (const Asset& asset : release.assets) {
    if (asset.name.size() > 9 && asset.name.starts_with(kProductPrefix) && asset.name.ends_with(suffix))
      return asset;
  }
  return std::nullopt;
}

// Reads line by line; the first matching line wins. A line needs 64 hex digits, a space or tab,
// then a name. The name may carry leading blanks, the '*' binary mark and a "./" prefix, which are
// all stripped: "ABC…  *./Talvenmor-1.2.3-Linux-x64.AppImage" matches that file name.
std::string checksum_for(std::string_view list, std::string_view file_name) {
  while (!list.empty()) {
    size_t end = list.find('\n');
    std::string_view line = list.substr(0, end);
    list = end == std::string_view::npos ? std::string_view() : list.substr(end + 1);

    // Removes a trailing '\r', so lists with CRLF line ends work.
    while (!line.empty() && (line.back() == ' ' || line.back() == '\t' || line.back() == '\r'))
      line.remove_suffix(1);
    // Size 66 ensures the separator at index 64 and at least one character of name.
    if (line.size() < 66 || !all_hex(line.substr(0, 64)) || (line[64] != ' ' && line[64] != '\t'))
      continue;
    std::string_view name = line.substr(65);
    while (!name.empty() && (name.front() == ' ' || name.front() == '\t')) name.remove_prefix(1);
    if (!name.empty() && name.front() == '*') name.remove_prefix(1);
    if (name.size() > 1 && name.starts_with("./")) name.remove_prefix(2);
    if (name == file_name) return lower(line.substr(0, 64));
  }
  return {};
}

}  // namespace talvenmor::update
