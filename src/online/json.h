// A small JSON reader for the release feed.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace talvenmor::update {

struct Json {
  enum class Kind { Null, Bool, Number, String, Array, Object };

  Kind kind = Kind::Null;
  bool boolean = false;
  double number = 0;
  std::string string;
  std::vector<Json> array;
  // Members in document order; duplicate keys are kept.
  std::vector<std::pair<std::string, Json>> object;

  // Declared here and defaulted below the class: clang checks the members'
  // default construction while Json is still incomplete otherwise.
  Json();

  // First member with this key, or null when absent or not an object.
  const Json* find(std::string_view key) const;
  // The member's text when it is a string, else empty.
  std::string string_member(std::string_view key) const;
  // True only when the member is the boolean true.
  bool true_member(std::string_view key) const;
};

inline Json::Json() = default;

// Nesting deeper than this many arrays or objects is refused.
inline constexpr int kJsonMaxDepth = 64;

// Parses one JSON document; nothing when it is malformed or followed by
// anything but whitespace.
std::optional<Json> parse_json(std::string_view text);

}  // namespace talvenmor::update
