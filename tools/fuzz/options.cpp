// The command line: the input split at NUL bytes into arguments.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "app/options.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::vector<std::string> args{"talvenmor"};
  std::string current;
  // Each NUL ends an argument, so two NULs in a row give an empty argument; args[0] stands for the
  // program name.
  for (std::size_t i = 0; i < size; ++i) {
    if (data[i] == 0) {
      args.push_back(current);
      current.clear();
    } else {
      current += static_cast<char>(data[i]);
    }
  }
  // Text after the last NUL becomes a final argument.
  if (!current.empty()) args.push_back(current);
  auto parsed = talvenmor::parse_command_line(args);
  (void)talvenmor::to_app_options(parsed.options);
  std::int32_t w = 0, h = 0;
  // Each argument after the program name also goes through window-size parsing.
  for (std::size_t i = 1; i < args.size(); ++i) talvenmor::parse_window_size(args[i], w, h);
  return 0;
}
