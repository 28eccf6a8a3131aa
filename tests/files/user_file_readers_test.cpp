// Every reader of a file the user hands over or keeps refuses a pipe at once
// instead of waiting for a writer that never comes.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <sys/stat.h>

#include "app/save_mode.h"
#include "support/child_process.h"
#include "support/temp_dir.h"
#include "gba/gba.h"
#include "platform/settings.h"
#include "states/store.h"

namespace talvenmor {
namespace {

namespace fs = std::filesystem;

TEST(UserFileReaders, RefuseAPipeWithoutWaiting) {
  struct Case {
    const char* name;
    const char* pipe;  // where the pipe sits, inside the test folder
    // Reads through the pipe's folder; true when the pipe was refused.
    std::function<bool(const fs::path& folder)> refused;
  };
  const Case cases[] = {
      {"settings", "settings.ini", [](const fs::path& folder) { return !Config(folder).load(); }},
      {"battery save", "game.sav",
       [](const fs::path& folder) {
         gba::Gba console(std::vector<std::uint8_t>(1024, 0), folder / "game.sav");
         return console.save_ram[0] == 0xFF;  // read as no save at all
       }},
      {"save to import", "other.srm",
       [](const fs::path& folder) {
         ::testing::internal::CaptureStderr();
         const int code = import_battery_save(folder / "game.sav", folder / "other.srm");
         const std::string err = ::testing::internal::GetCapturedStderr();
         return code == 1 && err.ends_with("other.srm: it is not a regular file\n");
       }},
      {"state to import", "in.tvst",
       [](const fs::path& folder) {
         states::Store store(folder / "states", "rom", folder / "game.sav");
         std::string error;
         return !store.import_into(1, folder / "in.tvst", &error) && error.ends_with(": it is not a regular file");
       }},
      {"slot", "states/slot-2.tvst",
       [](const fs::path& folder) {
         states::Store store(folder / "states", "rom", folder / "game.sav");
         return !store.info(2).exists && store.latest() == -1;
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing::TempDir tmp;
    fs::create_directories((tmp / c.pipe).parent_path());
    ASSERT_EQ(::mkfifo((tmp / c.pipe).c_str(), 0600), 0);
    const int code = testing::run_in_child([&] { return c.refused(tmp.path()) ? 0 : 1; }, std::chrono::seconds(5));
    EXPECT_EQ(code, 0) << "-1 means the reader blocked on the pipe";
    EXPECT_TRUE(fs::is_fifo(tmp / c.pipe)) << "the pipe was replaced";
  }
}

}  // namespace
}  // namespace talvenmor
