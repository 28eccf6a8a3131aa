/*
 * Formats the closing text of a headless run: a timing line with its frames per second, then the
 * caller's debug state.
 */
#include "app/run_report.h"

#include <cstdio>

namespace talvenmor {

std::string format_run_report(std::int64_t frames, double seconds, std::string_view debug_state) {
  const double fps = seconds > 0 ? static_cast<double>(frames) / seconds : 0.0;
  char line[128];
  std::snprintf(line, sizeof line, "ran %lld frames in %.2f s (%.0f fps)\n", static_cast<long long>(frames), seconds,
                fps);
  std::string report = line;
  report.append(debug_state);
  report.push_back('\n');
  return report;
}

}  // namespace talvenmor
