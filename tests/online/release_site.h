// A release site for the updater tests: a local server on 127.0.0.1 serving
// a feed, its checksum list and an AppImage-shaped download, with APPIMAGE,
// TMPDIR and TALVENMOR_UPDATE_URL pointing into a temporary folder.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "files/hash.h"
#include "support/temp_dir.h"
#include "online/local_server.h"

namespace talvenmor::testing {

namespace fs = std::filesystem;

inline constexpr const char* kAsset = "Talvenmor-1.8.0-Linux-x64.AppImage";

// An ELF header carrying the AppImage type-2 mark, padded to `size` bytes.
inline std::string appimage_bytes(size_t size, bool mark = true) {
  std::string bytes = std::string("\x7f" "ELF\x02\x01\x01\x00", 8) + (mark ? std::string("AI\x02", 3) : std::string(3, '\0'));
  while (bytes.size() < size) bytes += char('a' + bytes.size() % 26);
  return bytes;
}

inline std::string sha256_of(const std::string& bytes) {
  return sha256_hex(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
}

// A release as the feed describes it; the test server serves the files.
struct Feed {
  std::string tag = "v1.8.0";
  bool prerelease = false;
  bool draft = false;
  bool with_asset = true;
  bool with_sums = true;
  std::string asset_path;     // server path of the download; default /files/<asset>
  std::string sums_path;      // default /files/SHA256SUMS.txt
  long long size = -1;        // feed size of the download; -1 = the real size
  std::string digest;         // "sha256:..." or empty
  std::string page = "https://example.test/release";
};

class ReleaseSiteTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(dir_ / "srv");
    fs::create_directories(dir_ / "app");
    fs::create_directories(dir_ / "tmp");
    appimage_ = dir_ / "app" / "Talvenmor.AppImage";
    write_text(appimage_, "old version");
    server_ = std::make_unique<LocalServer>(dir_ / "srv");
    if (!server_->ok()) GTEST_SKIP() << "python3 could not start the local test server";
    env_.push_back(std::make_unique<ScopedEnv>("TMPDIR", (dir_ / "tmp").c_str()));
    env_.push_back(std::make_unique<ScopedEnv>("APPIMAGE", appimage_.c_str()));
    env_.push_back(std::make_unique<ScopedEnv>("TALVENMOR_UPDATE_URL", server_->url("/files/feed.json").c_str()));
    set_download(appimage_bytes(64 * 1024));
  }

  // The file served as the download and listed in SHA256SUMS.txt.
  void set_download(const std::string& bytes, const std::string& listed_hash = "") {
    download_ = bytes;
    write_text(dir_ / "srv" / kAsset, bytes);
    write_text(dir_ / "srv" / "SHA256SUMS.txt",
               std::string(64, '0') + "  other.bin\n" + (listed_hash.empty() ? sha256_of(bytes) : listed_hash) +
                   " *" + kAsset + "\n");
  }

  void publish(const Feed& feed) {
    std::string assets;
    if (feed.with_asset) {
      long long size = feed.size < 0 ? static_cast<long long>(download_.size()) : feed.size;
      assets += R"({"name": ")" + std::string(kAsset) + R"(", "browser_download_url": ")" +
                server_->url(feed.asset_path.empty() ? std::string("/files/") + kAsset : feed.asset_path) +
                R"(", "size": )" + std::to_string(size);
      if (!feed.digest.empty()) assets += R"(, "digest": ")" + feed.digest + "\"";
      assets += "}";
    }
    if (feed.with_sums) {
      if (!assets.empty()) assets += ",";
      assets += R"({"name": "SHA256SUMS.txt", "browser_download_url": ")" +
                server_->url(feed.sums_path.empty() ? "/files/SHA256SUMS.txt" : feed.sums_path) + R"(", "size": 10})";
    }
    write_text(dir_ / "srv" / "feed.json",
               R"({"tag_name": ")" + feed.tag + R"(", "name": "Talvenmor", "body": "## Fixes\n- faster",
                   "html_url": ")" + feed.page + R"(", "draft": )" + (feed.draft ? "true" : "false") +
                   R"(, "prerelease": )" + (feed.prerelease ? "true" : "false") + R"(, "assets": [)" + assets +
                   "]}");
  }

  fs::path staged() const { return dir_ / "app" / ".Talvenmor-update.AppImage"; }

  TempDir dir_;
  fs::path appimage_;
  std::string download_;
  std::unique_ptr<LocalServer> server_;
  std::vector<std::unique_ptr<ScopedEnv>> env_;
};

}  // namespace talvenmor::testing
