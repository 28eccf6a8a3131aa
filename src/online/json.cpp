/*
 * Parses JSON text into a Json tree by recursive descent over one string_view with a single
 * cursor, pos_. parse_value looks at the next character and hands off to the object, array,
 * string, literal or number reader. Each nested object or array raises the depth by one, and
 * nesting deeper than kJsonMaxDepth is refused. Any failure returns false all the way up, so
 * parse_json yields nothing. The lookup helpers scan an object's members in document order.
 */
#include "online/json.h"

#include <cstdint>
#include <cstdlib>

namespace talvenmor::update {

// A linear scan, so when a key appears twice the earlier member wins.
const Json* Json::find(std::string_view key) const {
  if (kind != Kind::Object) return nullptr;
  for (const auto& [name, value] : object)
    if (name == key) return &value;
  return nullptr;
}

// Returns a copy. An absent member and a non-string member both give empty text, the same as a
// real "".
std::string Json::string_member(std::string_view key) const {
  const Json* member = find(key);
  return member && member->kind == Kind::String ? member->string : std::string();
}

// A missing member, a string "true" or a number 1 all give false.
bool Json::true_member(std::string_view key) const {
  const Json* member = find(key);
  return member && member->kind == Kind::Bool && member->boolean;
}

namespace {

class JsonParser {
 public:
  explicit JsonParser(std::string_view text) : text_(text) {}

  // The whole text must be one value: "{} x" parses the object, then fails because pos_ stops
  // short of the end.
  std::optional<Json> parse_document() {
    Json value;
    skip_whitespace();
    if (!parse_value(value, 0)) return std::nullopt;
    skip_whitespace();
    if (pos_ != text_.size()) return std::nullopt;
    return value;
  }

 private:
  bool at_end() const { return pos_ >= text_.size(); }
  // At the end this yields '\0', which no case or comparison accepts, so callers can peek without
  // their own bounds check.
  char peek() const { return at_end() ? '\0' : text_[pos_]; }

  void skip_whitespace() {
    while (!at_end()) {
      char c = text_[pos_];
      // Only the four whitespace characters JSON allows are skipped; '\f' or '\v' stop the skip
      // and then fail as unexpected input.
      if (c != ' ' && c != '\t' && c != '\n' && c != '\r') return;
      ++pos_;
    }
  }

  bool consume_word(std::string_view word) {
    // substr clamps at the end, so a truncated "tru" compares unequal instead of reading past the
    // text.
    if (text_.substr(pos_, word.size()) != word) return false;
    pos_ += word.size();
    return true;
  }

  // depth is the enclosing container's level; objects and arrays get depth + 1. Any other first
  // character, including end of text, falls to the number reader, which rejects it. out.kind is
  // set before parsing, but callers discard out when false comes back.
  bool parse_value(Json& out, int depth) {
    switch (peek()) {
      case '{': return parse_object(out, depth + 1);
      case '[': return parse_array(out, depth + 1);
      case '"':
        out.kind = Json::Kind::String;
        return parse_string(out.string);
      case 't':
        out.kind = Json::Kind::Bool;
        out.boolean = true;
        return consume_word("true");
      case 'f':
        out.kind = Json::Kind::Bool;
        out.boolean = false;
        return consume_word("false");
      case 'n':
        out.kind = Json::Kind::Null;
        return consume_word("null");
      default:
        out.kind = Json::Kind::Number;
        return parse_number(out.number);
    }
  }

  bool parse_object(Json& out, int depth) {
    // The top-level container is at depth 1, so 64 nested containers are accepted and a 65th is
    // refused.
    if (depth > kJsonMaxDepth) return false;
    out.kind = Json::Kind::Object;
    ++pos_;  // '{'
    skip_whitespace();
    if (peek() == '}') {
      ++pos_;
      return true;
    }
    for (;;) {
      skip_whitespace();
      if (peek() != '"') return false;
      std::string key;
      if (!parse_string(key)) return false;
      skip_whitespace();
      if (peek() != ':') return false;
      ++pos_;
      skip_whitespace();
      Json value;
      // The depth passes through unchanged because parse_value adds one for a nested container
      // itself.
      if (!parse_value(value, depth)) return false;
      // Duplicate keys are appended rather than replaced.
      out.object.emplace_back(std::move(key), std::move(value));
      skip_whitespace();
      if (peek() == ',') {
        ++pos_;
        continue;
      }
      if (peek() == '}') {
        ++pos_;
        return true;
      }
      // After a ',' the loop needs another '"', so a trailing comma such as {"a":1,} is refused.
      // In an array, a trailing comma makes parse_value see ']' and fail as a number.
      return false;
    }
  }

  bool parse_array(Json& out, int depth) {
    if (depth > kJsonMaxDepth) return false;
    out.kind = Json::Kind::Array;
    ++pos_;  // '['
    skip_whitespace();
    if (peek() == ']') {
      ++pos_;
      return true;
    }
    for (;;) {
      skip_whitespace();
      Json value;
      if (!parse_value(value, depth)) return false;
      out.array.push_back(std::move(value));
      skip_whitespace();
      if (peek() == ',') {
        ++pos_;
        continue;
      }
      if (peek() == ']') {
        ++pos_;
        return true;
      }
      return false;
    }
  }

  static bool is_digit(char c) { return c >= '0' && c <= '9'; }

  // Follows the JSON number grammar: an optional '-' (no '+'), then a lone 0 or digits, an
  // optional fraction and an optional exponent. In "01" only the 0 is read, and the '1' then fails
  // in the caller. "-1.5e3" reads as -1500.
  bool parse_number(double& out) {
    size_t start = pos_;
    if (peek() == '-') ++pos_;
    if (peek() == '0') {
      ++pos_;
    } else if (is_digit(peek())) {
      while (is_digit(peek())) ++pos_;
    } else {
      return false;
    }
    if (peek() == '.') {
      ++pos_;
      if (!is_digit(peek())) return false;
      while (is_digit(peek())) ++pos_;
    }
    if (peek() == 'e' || peek() == 'E') {
      ++pos_;
      if (peek() == '+' || peek() == '-') ++pos_;
      if (!is_digit(peek())) return false;
      while (is_digit(peek())) ++pos_;
    }
    // strtod needs a terminated copy; the grammar above already vetted it.
    std::string digits(text_.substr(start, pos_ - start));
    // Only the exponent's size is left unchecked; for "1e999" strtod returns HUGE_VAL.
    out = std::strtod(digits.c_str(), nullptr);
    return true;
  }

  bool parse_hex4(uint32_t& out) {
    if (text_.size() - pos_ < 4) return false;
    out = 0;
    for (int i = 0; i < 4; ++i) {
      char c = text_[pos_++];
      // Each hex digit shifts in four bits: "00e9" gives 0xE9.
      out <<= 4;
      if (c >= '0' && c <= '9') out |= uint32_t(c - '0');
      else if (c >= 'a' && c <= 'f') out |= uint32_t(c - 'a' + 10);
      else if (c >= 'A' && c <= 'F') out |= uint32_t(c - 'A' + 10);
      else return false;
    }
    return true;
  }

  // Encodes at most 0x10FFFF, the largest value parse_escape can build. For example, 0xE9 becomes
  // C3 A9.
  static void append_utf8(std::string& out, uint32_t cp) {
    if (cp < 0x80) {
      out += char(cp);
    } else if (cp < 0x800) {
      out += char(0xC0 | (cp >> 6));
      out += char(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
      out += char(0xE0 | (cp >> 12));
      out += char(0x80 | ((cp >> 6) & 0x3F));
      out += char(0x80 | (cp & 0x3F));
    } else {
      out += char(0xF0 | (cp >> 18));
      out += char(0x80 | ((cp >> 12) & 0x3F));
      out += char(0x80 | ((cp >> 6) & 0x3F));
      out += char(0x80 | (cp & 0x3F));
    }
  }

  // On entry pos_ is just past the backslash.
  bool parse_escape(std::string& out) {
    if (at_end()) return false;
    char c = text_[pos_++];
    switch (c) {
      case '"': out += '"'; return true;
      case '\\': out += '\\'; return true;
      case '/': out += '/'; return true;
      case 'b': out += '\b'; return true;
      case 'f': out += '\f'; return true;
      case 'n': out += '\n'; return true;
      case 'r': out += '\r'; return true;
      case 't': out += '\t'; return true;
      case 'u': break;
      default: return false;
    }
    uint32_t cp = 0;
    if (!parse_hex4(cp)) return false;
    if (cp >= 0xDC00 && cp <= 0xDFFF) return false;  // low surrogate alone
    if (cp >= 0xD800 && cp <= 0xDBFF) {
      if (!consume_word("\\u")) return false;
      uint32_t low = 0;
      if (!parse_hex4(low) || low < 0xDC00 || low > 0xDFFF) return false;
      cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
    }
    append_utf8(out, cp);
    return true;
  }

  bool parse_string(std::string& out) {
    ++pos_;  // opening quote
    for (;;) {
      if (at_end()) return false;
      char c = text_[pos_++];
      if (c == '"') return true;
      // Raw control characters must be escaped. Bytes of 0x80 and above are copied as they are.
      if (static_cast<unsigned char>(c) < 0x20) return false;
      if (c == '\\') {
        if (!parse_escape(out)) return false;
      } else {
        out += c;
      }
    }
  }

  std::string_view text_;
  size_t pos_ = 0;
};

}  // namespace

std::optional<Json> parse_json(std::string_view text) { return JsonParser(text).parse_document(); }

}  // namespace talvenmor::update
