// A sign-in answer of the achievements service, as the client reads it, and
// what the program keeps of it: the token stored only when it can be read
// back whole, the avatar picture only within its limits.
#include <rc_api_user.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "online/picture.h"
#include "online/answer_check.h"
#include "online/credentials.h"
#include "temp_folder.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace talvenmor;
  const std::filesystem::path& dir = fuzz_folder("answer");
  const std::string body(reinterpret_cast<const char*>(data), size);
  rc_api_server_response_t answer{};
  answer.body = body.c_str();
  answer.body_length = body.size();
  answer.http_status_code = 200;
  rc_api_login_response_t login{};
  // Only answers that pass the check the client makes reach the library.
  if (json_escapes_sound(body) && rc_api_process_login_server_response(&login, &answer) == RC_OK && login.username && login.api_token) {
    credentials::erase(dir);
    if (credentials::store(dir, login.username, login.api_token)) {
      const std::optional<std::string> back = credentials::load(dir, login.username);
      if (!back || *back != login.api_token) __builtin_trap();
    }
  }
  rc_api_destroy_login_response(&login);
  // The same bytes as a badge or avatar answer.
  const Picture picture = decode_picture(std::span<const std::uint8_t>(data, size));
  if (!picture.rgba.empty() && (picture.width > kMaxPictureSide || picture.height > kMaxPictureSide))
    __builtin_trap();
  return 0;
}
