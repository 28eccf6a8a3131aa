// The developer tool gbarun: runs a ROM headlessly and reports the run and
// the processor registers.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "gba_tests_support.h"

namespace talvenmor::gba {
namespace {

// The ROM path is wrapped in single quotes so that the shell keeps spaces in it as one argument.
std::string rom_arg() {
  std::string arg = "'";
  arg += testing::own_rom("irq_entry.gba").string();
  arg += "'";
  return arg;
}

// The command runs through the shell with stderr merged into stdout, and all of its output is
// collected. If popen fails, the result is empty and *status is left untouched.
std::string run(const std::string& args, int* status) {
  const std::string command = std::string(TALVENMOR_GBARUN) + " " + args + " 2>&1";
  FILE* pipe = popen(command.c_str(), "r");
  std::string out;
  if (!pipe) return out;
  char buf[256];
  while (std::fgets(buf, sizeof buf, pipe)) out += buf;
  *status = pclose(pipe);
  return out;
}

TEST(Gbarun, ReportsRunAndRegisters) {
  int status = -1;
  const std::string out = run(rom_arg() + " --frames 3", &status);
  EXPECT_EQ(status, 0) << out;
  // rfind with position 0 returns 0 only when the output begins with this text.
  EXPECT_EQ(out.rfind("ran 3 frames in ", 0), 0u) << out;
  EXPECT_NE(out.find(" frame=3\n"), std::string::npos) << out;
  EXPECT_NE(out.find("r12=00000000 r13=03007F00"), std::string::npos) << out;
  EXPECT_NE(out.find("\ncpsr="), std::string::npos) << out;
}

TEST(Gbarun, RejectsBadArguments) {
  int status = 0;
  // Running with no arguments must exit with a failure status.
  run("", &status);
  EXPECT_NE(status, 0);
  const std::string out = run("/nonexistent/rom.gba", &status);
  EXPECT_NE(status, 0);
  EXPECT_NE(out.find("cannot read"), std::string::npos) << out;
  // A BIOS path that cannot be read must also make the run fail.
  run(rom_arg() + " --bios /nonexistent", &status);
  EXPECT_NE(status, 0);
}

}  // namespace
}  // namespace talvenmor::gba
