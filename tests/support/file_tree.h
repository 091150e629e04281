// Folder trees for tests, built from short listings of relative paths.
#pragma once

#include <filesystem>
#include <initializer_list>
#include <map>
#include <string>
#include <string_view>

namespace kestravon::test {

// Writes content to root/rel ("/"-separated), creating the parent folders.
void write_file(const std::filesystem::path& root, std::string_view rel, std::string_view content = {});

// Creates root/rel and its parents.
void make_folder(const std::filesystem::path& root, std::string_view rel);

// Builds a tree: entries ending with "/" are folders, the others empty files.
void make_tree(const std::filesystem::path& root, std::initializer_list<std::string_view> entries);

// The text of a file, or the empty text when it cannot be read.
[[nodiscard]] std::string read_text(const std::filesystem::path& path);

// Every entry below folder by relative path: "folder", "link:" and the link's
// target, or "file:" and the file's bytes; links are never followed. Empty
// when folder does not exist.
using Snapshot = std::map<std::string, std::string>;
[[nodiscard]] Snapshot snapshot_tree(const std::filesystem::path& folder);

}  // namespace kestravon::test
