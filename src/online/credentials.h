// The saved achievements sign-in: one account's token in a private file of
// the settings folder. The password is never saved.
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace talvenmor::credentials {

// Longest account name and token ever stored; the service's are far shorter.
constexpr std::size_t kMaxAccountLength = 255;
constexpr std::size_t kMaxTokenLength = 512;

// settings folder / "retroachievements.token".
std::filesystem::path token_file(const std::filesystem::path& settings_dir);

struct Saved {
  std::string account;
  std::string token;
};

// The file's text: "<account>\n<token>\n". Nothing when there is no second
// line or it is empty.
std::optional<Saved> parse(std::string_view text);

// Puts "<account>\n<token>\n" in place by one atomic rename, readable by the
// user only; a file that already holds exactly this is not rewritten. False
// when it cannot be written, when the account or token is empty, too long or
// holds a line break, or when the file is a link or not a regular file (it is
// then left alone).
bool store(const std::filesystem::path& settings_dir, const std::string& account, const std::string& token);

// The token saved for `account`: present only when the file's first line is
// the account and its second line is non-empty. A file that is a link, not a
// regular file, larger than 4 KiB or readable by other users is not trusted;
// `ignored`, when given, then says why (empty when there is no file or it
// was used or names another account).
std::optional<std::string> load(const std::filesystem::path& settings_dir, const std::string& account,
                                std::string* ignored = nullptr);

// Deletes the token file (not a link's target). False, with the reason in
// `why`, when a file is there and could not be deleted.
bool erase(const std::filesystem::path& settings_dir, std::string* why = nullptr);

// Where the token is kept, for the sign-in form.
std::string location();

}  // namespace talvenmor::credentials
