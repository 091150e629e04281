// Archives written by real tools read the same through our reader.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "platform/zip/zip_reader.h"
#include "support/file_tree.h"
#include "support/scratch_dir.h"
#include "support/tools.h"
#include "support/zip_writer.h"

namespace kestravon {
namespace {

// Runs the command through the shell and answers std::system's status, 0 when it succeeded.
int run(const std::string& command) { return std::system(command.c_str()); }

// name → content of every member, read through our reader.
std::map<std::string, std::string> read_all_members(const std::filesystem::path& zip_path) {
  std::map<std::string, std::string> out;
  auto archive = zip::open_zip(zip_path);
  EXPECT_TRUE(archive) << archive.error().text;
  if (!archive) return out;
  // A member that fails to open or read is reported and left out of the map, so expect_same_files
  // then fails on its name.
  for (std::size_t i = 0; i < archive->member_count(); ++i) {
    auto member = archive->open_member(i);
    EXPECT_TRUE(member) << member.error();
    if (!member) continue;
    auto content = member->read_all();
    EXPECT_TRUE(content) << member->name() << ": " << content.error();
    if (content) out[member->name()] = *content;
  }
  return out;
}

class ZipInteropTest : public ::testing::Test {
 protected:
  void SetUp() override {
    src_ = dir_.path() / "src";
    std::filesystem::create_directories(src_ / "myscript" / "client");
    files_["myscript/fxmanifest.lua"] = "fx_version 'cerulean'\ngame 'gta5'\nversion '1.2.0'\n";
    std::string big;
    // A large, repetitive text file of 20000 generated lines.
    for (int i = 0; i < 20000; ++i) big += "Config.Item" + std::to_string(i) + " = " + std::to_string(i * 7) + "\n";
    files_["myscript/config.lua"] = big;
    // Bytes that vary with the index, so zeros and high bytes pass through each method.
    std::string binary(70000, '\0');
    for (std::size_t i = 0; i < binary.size(); ++i) binary[i] = static_cast<char>((i * 2654435761u) >> 13);
    files_["myscript/client/data.bin"] = binary;
    // An empty member checks the size-zero case.
    files_["myscript/client/empty.lua"] = "";
    for (const auto& [name, content] : files_) test::write_bytes(src_ / name, content);
  }

  // Each source file must appear with the same content. Extra members, such as the folder entries
  // zip adds, are allowed.
  void expect_same_files(const std::filesystem::path& zip_path) {
    auto members = read_all_members(zip_path);
    for (const auto& [name, content] : files_) {
      SCOPED_TRACE(name);
      ASSERT_TRUE(members.count(name));
      EXPECT_EQ(members[name], content);
    }
  }

  test::ScratchDir dir_;
  std::filesystem::path src_;
  std::map<std::string, std::string> files_;
};

TEST_F(ZipInteropTest, InfoZipArchivesOfEachMethod) {
  ASSERT_TRUE(test::tool_installed("zip"));
  // -Z picks the compression method, so the same tree goes through each in turn.
  for (const char* method : {"store", "deflate", "bzip2"}) {
    SCOPED_TRACE(method);
    const auto out = dir_.path() / (std::string(method) + ".zip");
    ASSERT_EQ(run("cd '" + src_.string() + "' && zip -q -r -Z " + method + " '" + out.string() + "' myscript"), 0);
    expect_same_files(out);
    auto archive = zip::open_zip(out);
    ASSERT_TRUE(archive);
    // zip stores the folders too, first, with their trailing "/".
    EXPECT_EQ(archive->entry(0).name, "myscript/");
    EXPECT_TRUE(archive->entry(0).is_folder);
  }
}

TEST_F(ZipInteropTest, InfoZipStreamedToStdoutUsesDataDescriptors) {
  ASSERT_TRUE(test::tool_installed("zip"));
  const auto out = dir_.path() / "streamed.zip";
  // Writing to - and piping through cat leaves zip a stream it cannot seek back on. The test
  // expects the sizes to follow each member's data in descriptors.
  ASSERT_EQ(run("cd '" + src_.string() + "' && zip -q -r - myscript | cat > '" + out.string() + "'"), 0);
  expect_same_files(out);
}

TEST_F(ZipInteropTest, InfoZipForcedZip64AndPasswordArchives) {
  ASSERT_TRUE(test::tool_installed("zip"));
  const auto z64 = dir_.path() / "z64.zip";
  // -fz forces Zip64 records even though every file here is small.
  ASSERT_EQ(run("cd '" + src_.string() + "' && zip -q -r -fz '" + z64.string() + "' myscript"), 0);
  expect_same_files(z64);

  const auto locked = dir_.path() / "locked.zip";
  // One member locked with a password. The archive opens, but opening the member must fail with
  // exactly the message below.
  ASSERT_EQ(run("cd '" + src_.string() + "' && zip -q -P secret '" + locked.string() + "' myscript/fxmanifest.lua"), 0);
  auto archive = zip::open_zip(locked);
  ASSERT_TRUE(archive) << archive.error().text;
  ASSERT_EQ(archive->member_count(), 1u);
  auto member = archive->open_member(0);
  ASSERT_FALSE(member);
  EXPECT_EQ(member.error(), "unsupported Zip archive: Password required to decrypt file");
}

TEST_F(ZipInteropTest, PythonZipfileArchivesMatchPythonsOwnListing) {
  ASSERT_TRUE(test::tool_installed("python3"));
  const auto script = dir_.path() / "make.py";
  // For each method, Python writes the four files, a member with a non-ASCII name and a folder
  // entry, then lists each archive as label, name, size and folder flag.
  test::write_bytes(script, R"PY(
import sys, zipfile
src, out, listing = sys.argv[1], sys.argv[2], sys.argv[3]
methods = {"stored": zipfile.ZIP_STORED, "deflate": zipfile.ZIP_DEFLATED, "bzip2": zipfile.ZIP_BZIP2}
with open(listing, "w", encoding="utf-8") as lst:
    for label, method in methods.items():
        path = f"{out}/{label}.zip"
        with zipfile.ZipFile(path, "w", compression=method) as z:
            for name in ["myscript/fxmanifest.lua", "myscript/config.lua", "myscript/client/data.bin",
                         "myscript/client/empty.lua"]:
                z.write(f"{src}/{name}", name)
            z.writestr("myscript/locales/fran\u00e7ais.lua", "Locales['fr'] = {}\n")
            z.writestr("myscript/stream/", "")
        with zipfile.ZipFile(path) as z:
            for info in z.infolist():
                lst.write(f"{label}\t{info.filename}\t{info.file_size}\t{int(info.is_dir())}\n")
)PY");
  const auto listing = dir_.path() / "listing.tsv";
  ASSERT_EQ(run("python3 '" + script.string() + "' '" + src_.string() + "' '" + dir_.path().string() + "' '" +
                listing.string() + "'"),
            0);
  std::istringstream lines(test::read_text(listing));
  std::map<std::string, std::vector<std::string>> expected;
  // Rows are grouped by the label before the first tab. Each keeps name, size and folder flag in
  // Python's order.
  for (std::string line; std::getline(lines, line);) {
    const auto t1 = line.find('\t');
    expected[line.substr(0, t1)].push_back(line.substr(t1 + 1));
  }
  // One group for each of the three archives the script wrote.
  ASSERT_EQ(expected.size(), 3u);
  for (const auto& [label, rows] : expected) {
    SCOPED_TRACE(label);
    const auto path = dir_.path() / (label + ".zip");
    expect_same_files(path);
    auto archive = zip::open_zip(path);
    ASSERT_TRUE(archive);
    std::vector<std::string> ours;
    for (std::size_t i = 0; i < archive->member_count(); ++i) {
      const auto& e = archive->entry(i);
      ours.push_back(e.name + "\t" + std::to_string(e.uncompressed_size) + "\t" + (e.is_folder ? "1" : "0"));
    }
    // Our entries must match Python's listing in order, name, size and folder flag, the non-ASCII
    // name included.
    EXPECT_EQ(ours, rows);
  }
}

TEST_F(ZipInteropTest, ZstandardFrameFromTheZstdTool) {
  ASSERT_TRUE(test::tool_installed("zstd"));
  const auto plain = src_ / "myscript" / "config.lua";
  const auto frame = dir_.path() / "config.zst";
  // -f lets zstd overwrite an existing output file.
  ASSERT_EQ(run("zstd -q -19 -f '" + plain.string() + "' -o '" + frame.string() + "'"), 0);
  const std::string content = files_["myscript/config.lua"];
  test::ZipEntrySpec spec;
  spec.name = "myscript/config.lua";
  spec.content = test::read_text(frame);  // stored as given, labelled Zstandard
  spec.raw_method = 93;
  // The CRC and declared size describe the plain content, since the frame itself is stored as the
  // member's compressed bytes.
  spec.crc_override = test::crc32_of(content);
  spec.declared_size = content.size();
  const auto out = dir_.path() / "zstd.zip";
  test::ZipWriter().add(spec).write(out);
  auto members = read_all_members(out);
  EXPECT_EQ(members["myscript/config.lua"], content);
}

}  // namespace
}  // namespace kestravon
