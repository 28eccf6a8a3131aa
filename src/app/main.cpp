// Entry point of the talvenmor program.
#include "app/entry.h"

int main(int argc, char** argv) { return talvenmor::run_main(argc, argv); }
