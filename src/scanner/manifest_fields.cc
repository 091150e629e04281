#define PCRE2_CODE_UNIT_WIDTH 8
#include "scanner/manifest_fields.h"

#include <pcre2.h>

#include <memory>

namespace kestravon {

namespace {

// The separator is Unicode White_Space, spelled out because the library's own
// \s also takes U+180E, which has not been white space since Unicode 6.3.
constexpr std::string_view kNamePattern = R"((?m)^(?:name|resource_name)\p{White_Space}+['"]([^'"]+)['"])";
constexpr std::string_view kVersionPattern = R"((?m)^version\p{White_Space}+['"]([^'"]+)['"])";

struct CodeFree {
  void operator()(pcre2_code* code) const { pcre2_code_free(code); }
};
struct MatchDataFree {
  void operator()(pcre2_match_data* data) const { pcre2_match_data_free(data); }
};
struct CompileContextFree {
  void operator()(pcre2_compile_context* context) const { pcre2_compile_context_free(context); }
};
using Code = std::unique_ptr<pcre2_code, CodeFree>;

Code compile(std::string_view pattern) {
  // "^" must follow a line feed only, whatever default the library was built with.
  std::unique_ptr<pcre2_compile_context, CompileContextFree> context(pcre2_compile_context_create(nullptr));
  if (!context) return nullptr;
  pcre2_set_newline(context.get(), PCRE2_NEWLINE_LF);
  int error = 0;
  PCRE2_SIZE offset = 0;
  return Code(pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.data()), pattern.size(),
                            PCRE2_UTF | PCRE2_UCP | PCRE2_MULTILINE, &error, &offset, context.get()));
}

// Capture group 1 of the leftmost match of code in text.
std::optional<std::string> first_capture(const Code& code, std::string_view text) {
  if (!code) return std::nullopt;
  std::unique_ptr<pcre2_match_data, MatchDataFree> match(pcre2_match_data_create_from_pattern(code.get(), nullptr));
  if (!match) return std::nullopt;
  // The caller has checked the text; checking it again would double the cost.
  int rc = pcre2_match(code.get(), reinterpret_cast<PCRE2_SPTR>(text.data()), text.size(), 0, PCRE2_NO_UTF_CHECK,
                       match.get(), nullptr);
  if (rc < 2) return std::nullopt;
  const PCRE2_SIZE* ovector = pcre2_get_ovector_pointer(match.get());
  return std::string(text.substr(ovector[2], ovector[3] - ovector[2]));
}

}  // namespace

ManifestFields read_manifest_fields(std::string_view text) {
  ManifestFields fields;
  fields.name = first_capture(compile(kNamePattern), text);
  fields.version = first_capture(compile(kVersionPattern), text);
  return fields;
}

}  // namespace kestravon
