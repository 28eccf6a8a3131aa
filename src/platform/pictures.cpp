/*
 * Picks the screenshot folder from the first absolute choice among $XDG_PICTURES_DIR, SDL's
 * pictures folder and home/Pictures; relative values are skipped, and with no home folder the
 * result is empty.
 */
#include "platform/pictures.h"

#include <SDL3/SDL.h>

#include <cstdlib>

#include "base/paths.h"

namespace talvenmor {

std::filesystem::path pictures_dir() {
  if (const char* env = std::getenv("XDG_PICTURES_DIR"); env && env[0] == '/') return utf8_path(env);
  if (const char* folder = SDL_GetUserFolder(SDL_FOLDER_PICTURES); folder && folder[0] == '/')
    return utf8_path(folder).parent_path();  // SDL ends it with a separator
  const std::filesystem::path home = home_dir();
  return home.empty() ? home : home / "Pictures";
}

}  // namespace talvenmor
