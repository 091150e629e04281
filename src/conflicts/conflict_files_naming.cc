#include "conflicts/conflict_files.h"

namespace kestravon {

std::string strip_conflict_suffix(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  std::size_t from = 0;
  for (std::size_t hit = text.find(kConflictSuffix); hit != std::string_view::npos;
       hit = text.find(kConflictSuffix, from)) {
    out.append(text.substr(from, hit - from));
    from = hit + kConflictSuffix.size();
  }
  out.append(text.substr(from));
  return out;
}

namespace {

bool has_extension(std::string_view name) {
  const std::size_t dot = name.rfind('.');
  return dot != std::string_view::npos && dot != 0 && dot + 1 < name.size();
}

}  // namespace

std::string conflict_file_name(std::string_view file_name) {
  std::string out(file_name);
  if (!has_extension(file_name)) out += '.';
  out += kConflictSuffix;
  return out;
}

std::string conflict_local_name(std::string_view conflict_name) {
  std::string local = strip_conflict_suffix(conflict_name);
  // Only a doubled dot before the suffix marks the "." added for a name without
  // an extension; a name like "a.kestravon-new." keeps its own trailing dot.
  const bool doubled = conflict_name.find(std::string(".") + std::string(kConflictSuffix)) != std::string_view::npos;
  if (doubled && local.size() > 1 && local.back() == '.') local.pop_back();
  return local;
}

}  // namespace kestravon
