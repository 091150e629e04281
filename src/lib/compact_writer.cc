#include "lib/compact_writer.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "platform/text/utf8.h"

namespace kestravon {

namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

// 1 where a byte cannot be copied as it is: controls, '"', '\\' and every
// non-ASCII byte (checked as UTF-8 on its own path).
constexpr std::array<std::uint8_t, 256> kSpecial = [] {
  std::array<std::uint8_t, 256> t{};
  for (int c = 0; c < 256; ++c) t[c] = (c < 0x20 || c == '"' || c == '\\' || c >= 0x80) ? 1 : 0;
  return t;
}();

using Sink = CompactSink;

// The high bit of each byte of the eight in word that kSpecial marks: 0x80
// and above, below 0x20 (adding 0x60 to the low seven bits does not reach the
// high bit), '"' and '\\'. Exact for every byte: no carry crosses a byte.
std::uint64_t special_bytes(std::uint64_t word) {
  constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
  constexpr std::uint64_t kLow7 = 0x7F7F7F7F7F7F7F7FULL;
  constexpr std::uint64_t kHigh = 0x8080808080808080ULL;
  const auto zero_bytes = [](std::uint64_t x) { return ~(((x & kLow7) + kLow7) | x | kLow7); };
  return (word & kHigh) | (~((word & kLow7) + kOnes * 0x60) & kHigh) | zero_bytes(word ^ (kOnes * '"')) |
         zero_bytes(word ^ (kOnes * '\\'));
}

std::uint64_t load_word(const unsigned char* p) {
  std::uint64_t word;
  std::memcpy(&word, p, 8);
  return word;
}

// The first byte from p on that kSpecial marks, or end. Eight bytes at a
// time: replies are mostly plain runs of a few dozen bytes.
const unsigned char* plain_run_end(const unsigned char* p, const unsigned char* const end) {
  while (end - p >= 8 && special_bytes(load_word(p)) == 0) p += 8;
  while (p < end && !kSpecial[*p]) ++p;
  return p;
}

// The JSON string's content from p to end and its closing quote.
void append_escaped_from(Sink& out, const unsigned char* p, const unsigned char* const end) {
  static constexpr char kHex[] = "0123456789abcdef";
  while (p < end) {
    const auto* run = p;
    p = plain_run_end(p, end);
    out.put(reinterpret_cast<const char*>(run), static_cast<std::size_t>(p - run));
    if (p == end) break;
    const unsigned char c = *p;
    if (c >= 0x80) {
      std::size_t consumed = 0;
      const std::size_t n = utf8_sequence_length(p, static_cast<std::size_t>(end - p), &consumed);
      if (n > 0) {
        out.put(reinterpret_cast<const char*>(p), n);
        p += n;
      } else {
        out.put(kReplacement);
        p += consumed;
      }
      continue;
    }
    char escape = 0;
    switch (c) {
      case '"':
        escape = '"';
        break;
      case '\\':
        escape = '\\';
        break;
      case '\b':
        escape = 'b';
        break;
      case '\t':
        escape = 't';
        break;
      case '\n':
        escape = 'n';
        break;
      case '\f':
        escape = 'f';
        break;
      case '\r':
        escape = 'r';
        break;
      default:
        break;
    }
    if (escape != 0) {
      const char pair[2] = {'\\', escape};
      out.put(pair, 2);
    } else {
      const char unicode[6] = {'\\', 'u', '0', '0', kHex[c >> 4], kHex[c & 0xF]};
      out.put(unicode, 6);
    }
    ++p;
  }
  out.put('"');
}

void append_escaped(Sink& out, std::string_view text) {
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  out.put('"');
  append_escaped_from(out, p, p + text.size());
}

void append_float(Sink& out, double x) {
  if (!std::isfinite(x)) {
    out.put("null");
    return;
  }
  // nlohmann's own shortest round-trip form, so floats read back the same.
  std::array<char, 64> digits{};
  const char* end = nlohmann::detail::to_chars(digits.data(), digits.data() + digits.size(), x);
  out.put(digits.data(), static_cast<std::size_t>(end - digits.data()));
}

// An upper bound for strings that need no escapes, and a fair guess otherwise,
// so the one buffer rarely has to grow.
template <class Json>
std::size_t estimate(const Json& j) {
  switch (j.type()) {
    case nlohmann::detail::value_t::object: {
      std::size_t n = 2;
      for (const auto& [key, value] : j.template get_ref<const typename Json::object_t&>())
        n += key.size() + 4 + estimate(value);
      return n;
    }
    case nlohmann::detail::value_t::array: {
      std::size_t n = 2;
      for (const auto& value : j) n += 1 + estimate(value);
      return n;
    }
    case nlohmann::detail::value_t::string:
      return j.template get_ref<const std::string&>().size() + 2;
    default:
      return 24;
  }
}

template <class Json>
void append_value(Sink& out, const Json& j) {
  using nlohmann::detail::value_t;
  switch (j.type()) {
    case value_t::object: {
      const auto& object = j.template get_ref<const typename Json::object_t&>();
      out.put('{');
      bool first = true;
      for (const auto& [key, value] : object) {
        if (!first) out.put(',');
        first = false;
        append_escaped(out, key);
        out.put(':');
        append_value(out, value);
      }
      out.put('}');
      return;
    }
    case value_t::array: {
      const auto& array = j.template get_ref<const typename Json::array_t&>();
      out.put('[');
      bool first = true;
      for (const auto& value : array) {
        if (!first) out.put(',');
        first = false;
        append_value(out, value);
      }
      out.put(']');
      return;
    }
    case value_t::string:
      append_escaped(out, j.template get_ref<const std::string&>());
      return;
    case value_t::boolean:
      out.put(j.template get<bool>() ? "true" : "false");
      return;
    case value_t::number_integer:
      out.number(j.template get<std::int64_t>());
      return;
    case value_t::number_unsigned:
      out.number(j.template get<std::uint64_t>());
      return;
    case value_t::number_float:
      append_float(out, j.template get<double>());
      return;
    case value_t::null:
      out.put("null");
      return;
    case value_t::binary:
    case value_t::discarded:
      break;
  }
  // Never in a reply; nlohmann's own text keeps them as they always were.
  out.put(j.dump(-1, ' ', false, nlohmann::detail::error_handler_t::replace));
}

template <class Json>
void append_all(std::string& out, const Json& j) {
  Sink sink(out, estimate(j));
  append_value(sink, j);
  sink.finish();
}

}  // namespace

void append_compact(std::string& out, const nlohmann::json& j) { append_all(out, j); }

void append_compact(std::string& out, const nlohmann::ordered_json& j) { append_all(out, j); }

void append_json_string(std::string& out, std::string_view text) {
  Sink sink(out, text.size() + 2);
  sink.text(text);
  sink.finish();
}

CompactSink::CompactSink(std::string& out, std::size_t expected) : out_(out) {
  const std::size_t used = out_.size();
  out_.reserve(used + expected);
  out_.resize(std::max<std::size_t>(out_.capacity(), used + 256));
  at_ = out_.data() + used;
  end_ = out_.data() + out_.size();
}

CompactSink::CompactSink(ReplyWriter& writer, std::size_t chunk) : out_(own_), writer_(&writer) {
  // Room for the longest fixed write (a number) whatever the chunk.
  own_.resize(std::max<std::size_t>(chunk, 32));
  at_ = own_.data();
  end_ = own_.data() + own_.size();
}

bool CompactSink::make_room(std::size_t n) {
  if (writer_ != nullptr) {
    if (at_ != own_.data()) writer_->write(std::string_view(own_.data(), static_cast<std::size_t>(at_ - own_.data())));
    at_ = own_.data();
    return n <= own_.size();
  }
  const std::size_t used = static_cast<std::size_t>(at_ - out_.data());
  out_.resize(std::max(out_.size() * 2, used + n));
  at_ = out_.data() + used;
  end_ = out_.data() + out_.size();
  return true;
}

void CompactSink::finish() {
  if (writer_ == nullptr) {
    out_.resize(static_cast<std::size_t>(at_ - out_.data()));
    return;
  }
  if (at_ != own_.data()) writer_->write(std::string_view(own_.data(), static_cast<std::size_t>(at_ - own_.data())));
  at_ = own_.data();
}

void CompactSink::text(std::string_view s) {
  if (static_cast<std::size_t>(end_ - at_) < s.size() + 2) {
    append_escaped(*this, s);
    return;
  }
  // The whole text fits as it is: plain words are copied as they are checked,
  // so a plain text (most lines of a reply) is looked at once.
  const auto* p = reinterpret_cast<const unsigned char*>(s.data());
  const auto* const end = p + s.size();
  *at_++ = '"';
  for (std::uint64_t word; end - p >= 8 && special_bytes(word = load_word(p)) == 0; p += 8, at_ += 8) {
    std::memcpy(at_, &word, 8);
  }
  while (p < end && !kSpecial[*p]) *at_++ = static_cast<char>(*p++);
  if (p == end) {
    *at_++ = '"';
    return;
  }
  append_escaped_from(*this, p, end);
}

}  // namespace kestravon
