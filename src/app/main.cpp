// Entry point: parses the command line and starts the chosen mode.
#include <cstdio>

int main(int argc, char** argv) {
  (void)argc;
  (void)argv;
  std::printf("talvenmor\n");
  return 0;
}
