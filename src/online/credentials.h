// The saved achievements sign-in: one account's token in a private file of
// the settings folder. The password is never saved.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace talvenmor::credentials {

// settings folder / "retroachievements.token".
std::filesystem::path token_file(const std::filesystem::path& settings_dir);

// Replaces the file with "<account>\n<token>\n", readable by the user only.
// False when it cannot be written, or when the file is a link or not a
// regular file (it is then left alone).
bool store(const std::filesystem::path& settings_dir, const std::string& account, const std::string& token);

// The token saved for `account`: present only when the file's first line is
// the account and its second line is non-empty. A file that is a link, not a
// regular file, or readable by other users is not trusted.
std::optional<std::string> load(const std::filesystem::path& settings_dir, const std::string& account);

// Deletes the token file (not a link's target).
void erase(const std::filesystem::path& settings_dir);

// Where the token is kept, for the sign-in form.
std::string location();

}  // namespace talvenmor::credentials
