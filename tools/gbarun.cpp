// gbarun: runs any ROM file through the console core headlessly (developer tool).
#include <cstdio>

int main(int argc, char** argv) {
  (void)argv;
  if (argc < 2) {
    std::fprintf(stderr, "usage: gbarun ROM [options]\n");
    return 2;
  }
  std::fprintf(stderr, "gbarun: the console core is not built yet\n");
  return 1;
}
