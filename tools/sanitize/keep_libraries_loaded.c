/* Linked into every program of an AddressSanitizer build, never into a release.
 *
 * SDL loads the GL driver (Mesa with LLVM) when a window gets a renderer and
 * unloads it when video shuts down. What the driver still held in its globals
 * at that point is then reported as leaked, from "<unknown module>" or, once
 * the address range is reused, under the name of whatever library sits there
 * now, so no suppression could name it. With every library kept mapped until
 * exit, LeakSanitizer scans their globals like ours and names their frames
 * (tools/sanitize/lsan.supp). */
#include <dlfcn.h>

int dlclose(void* handle) {
  (void)handle;
  return 0;
}
