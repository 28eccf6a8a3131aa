// The saved sign-in token reader on arbitrary file contents: whatever it
// accepts holds no line break, and whatever store() writes reads back whole.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

#include "base/file_io.h"
#include "online/credentials.h"
#include "temp_folder.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace talvenmor;
  const std::filesystem::path& dir = fuzz_folder("token");
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const std::filesystem::path file = credentials::token_file(dir);
  if (!write_file_atomic(file, text, nullptr, NewFileAccess::Private)) std::abort();
  const std::string account(text.substr(0, text.find('\n')));
  std::string ignored;
  const std::optional<std::string> token = credentials::load(dir, account, &ignored);
  if (token && (token->empty() || token->find('\n') != std::string::npos || !ignored.empty())) __builtin_trap();
  if (size > 4096 && token) __builtin_trap();
  if (std::optional<credentials::Saved> saved = credentials::parse(text)) {
    // Storing what was read either refuses or reads back exactly.
    if (credentials::store(dir, saved->account, saved->token) &&
        credentials::load(dir, saved->account) != saved->token)
      __builtin_trap();
  }
  return 0;
}
