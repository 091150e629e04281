/*
 * Exercises the zip reader end to end: each test builds an archive with the test ZipWriter, writes
 * it into a scratch folder and opens it with zip::open_zip. The fixture supplies write helpers and
 * three error probes, one for each stage: opening the archive, opening a member, and reading a
 * member's content. Each probe returns either the reader's error text or a fixed marker such as
 * "(opened)" or "(read)", so the exact messages are part of what is checked. Damaged archives come
 * either from ZipWriter spec overrides or from byte edits at offsets the builder reports in its
 * layout.
 */
#include "platform/zip/zip_reader.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "platform/parallel_for.h"
#include "support/scratch_dir.h"
#include "support/zip_writer.h"

namespace kestravon {
namespace {

using test::ZipEntrySpec;
using test::ZipMethod;
using test::ZipWriter;

// Text that compresses, but not to nothing.
std::string sample_text(std::size_t n, unsigned seed = 1) {
  // A fixed seed gives the same text on every run, so expected content can be rebuilt and
  // compared, while different seeds give different members.
  std::mt19937 rng(seed);
  static constexpr std::string_view kWords[] = {"local ", "function ", "end\n",    "Config.", "= true\n",
                                                "-- x\n", "vehicle",   "(source)", "\t",      "return "};
  std::string out;
  while (out.size() < n) out += kWords[rng() % std::size(kWords)];
  // Whole words are appended until the length is reached or passed, and the resize cuts the
  // overshoot of the last word. For n = 3 and a first word "local ", the result is "loc". An n of
  // zero returns an empty string.
  out.resize(n);
  return out;
}

// The bytes come from a seeded generator and compress poorly. The char cast keeps only the low 8
// bits of each 32-bit draw.
std::string random_bytes(std::size_t n, unsigned seed = 7) {
  std::mt19937 rng(seed);
  std::string out(n, '\0');
  for (char& c : out) c = static_cast<char>(rng());
  return out;
}

// Only the name, content and method are set; every other field keeps ZipEntrySpec's defaults, and
// tests change them afterwards to inject faults.
ZipEntrySpec spec_of(std::string name, std::string content, ZipMethod method = ZipMethod::Stored) {
  ZipEntrySpec spec;
  spec.name = std::move(name);
  spec.content = std::move(content);
  spec.method = method;
  return spec;
}

class ZipReaderTest : public ::testing::Test {
 protected:
  // Serialises the writer into the fixture's scratch folder and returns the path, so each test can
  // pass the result straight to open_zip or a probe.
  std::filesystem::path write(const ZipWriter& writer, const std::string& name = "a.zip") {
    const auto path = dir_.path() / name;
    writer.write(path);
    return path;
  }
  // Writes bytes unchanged, for archives edited after build() and for inputs that are not archives
  // at all.
  std::filesystem::path write_raw(const std::string& bytes, const std::string& name = "a.zip") {
    const auto path = dir_.path() / name;
    test::write_bytes(path, bytes);
    return path;
  }
  // A successful open yields "(opened)", so a single EXPECT_EQ checks both success and the exact
  // failure message.
  static std::string open_error(const std::filesystem::path& path) {
    auto archive = zip::open_zip(path);
    return archive ? std::string("(opened)") : archive.error().text;
  }
  // An archive that fails to open gives a wrapped text, so a test that expects a member error
  // cannot pass on an open failure.
  static std::string member_error(const std::filesystem::path& path, std::size_t i = 0) {
    auto archive = zip::open_zip(path);
    if (!archive) return "(archive failed: " + archive.error().text + ")";
    auto member = archive->open_member(i);
    return member ? std::string("(opened)") : member.error();
  }
  // Each earlier stage's failure is wrapped with that stage's name, so "(read)" alone means
  // opening, member opening and the full read all succeeded.
  static std::string read_error(const std::filesystem::path& path, std::size_t i = 0) {
    auto archive = zip::open_zip(path);
    if (!archive) return "(archive failed: " + archive.error().text + ")";
    auto member = archive->open_member(i);
    if (!member) return "(member failed: " + member.error() + ")";
    auto content = member->read_all();
    return content ? std::string("(read)") : content.error();
  }

  // Each test instance owns this folder, and every file the helpers write lives under it.
  test::ScratchDir dir_;
};

TEST_F(ZipReaderTest, ReadsEveryMethodAndLayout) {
  const std::string small = "print('hello')\n";
  const std::string big = sample_text(300000);
  const std::string noise = random_bytes(70000);
  for (const ZipMethod method : {ZipMethod::Stored, ZipMethod::Deflate, ZipMethod::Bzip2, ZipMethod::Zstd}) {
    // Layout 1 adds data descriptors, layout 2 marks entries ZIP64, and layout 3 does both and
    // also forces a ZIP64 end record, as set by the flags and the force_zip64_end call below.
    for (const int layout : {0, 1, 2, 3}) {
      SCOPED_TRACE("method " + std::to_string(static_cast<int>(method)) + " layout " + std::to_string(layout));
      ZipWriter writer;
      // The three contents are tiny, large but compressible, and incompressible. Each name embeds
      // the content size, so the names stay distinct.
      for (const std::string* content : {&small, &big, &noise}) {
        ZipEntrySpec spec;
        spec.name = "f" + std::to_string(content->size()) + ".bin";
        spec.content = *content;
        spec.method = method;
        spec.data_descriptor = layout == 1 || layout == 3;
        spec.zip64 = layout >= 2;
        writer.add(spec);
      }
      // A fourth, empty member checks that a zero-length member reads back as empty under each
      // method.
      writer.add_file("empty.txt", "", method);
      writer.force_zip64_end(layout == 3);
      const auto path = write(writer);

      auto archive = zip::open_zip(path);
      ASSERT_TRUE(archive) << archive.error().text;
      // The count is the three content members plus the empty one.
      ASSERT_EQ(archive->member_count(), 4u);
      const std::string* expected[] = {&small, &big, &noise};
      for (std::size_t i = 0; i < 3; ++i) {
        auto member = archive->open_member(i);
        ASSERT_TRUE(member) << member.error();
        EXPECT_EQ(member->size(), expected[i]->size());
        auto content = member->read_all();
        ASSERT_TRUE(content) << content.error();
        EXPECT_EQ(*content, *expected[i]);
      }
      // The same through a tiny buffer, as a streaming caller reads.
      auto member = archive->open_member(1);
      ASSERT_TRUE(member);
      std::string streamed;
      // An odd size of 777 makes reads end at points unrelated to any block or window boundary of
      // the decoders.
      char buf[777];
      for (;;) {
        auto n = member->read(buf);
        ASSERT_TRUE(n) << n.error();
        // A zero count marks the end of the member. The error check comes first, so a failure
        // never passes for end of data.
        if (*n == 0) break;
        streamed.append(buf, *n);
      }
      EXPECT_EQ(streamed, big);
      // Index 3 is the empty member, which was added last.
      auto empty = archive->open_member(3);
      ASSERT_TRUE(empty);
      auto empty_content = empty->read_all();
      ASSERT_TRUE(empty_content) << empty_content.error();
      EXPECT_EQ(*empty_content, "");
    }
  }
}

TEST_F(ZipReaderTest, MembersWithoutDataAreEmptyForEveryMethod) {
  // Each raw method number is written with zero bytes of data and must read back as empty content
  // rather than fail.
  for (const std::uint16_t method : {0, 8, 12, 93}) {
    SCOPED_TRACE(method);
    ZipEntrySpec spec = spec_of("empty.lua", "");
    spec.raw_method = method;  // no compressed bytes at all
    EXPECT_EQ(read_error(write(ZipWriter().add(spec))), "(read)");
  }
}

TEST_F(ZipReaderTest, KeepsCentralDirectoryOrderAndFolderFlags) {
  ZipWriter writer;
  // Names ending in a slash or a backslash count as folders even when added with add_file, as
  // "a\\" shows. An empty name is an ordinary member.
  writer.add_file("z.lua", "z").add_folder("b/").add_file("a\\", "").add_file("b/c.lua", "c").add_file("", "x");
  auto archive = zip::open_zip(write(writer));
  ASSERT_TRUE(archive);
  struct Row {
    const char* name;
    bool folder;
  } rows[] = {{"z.lua", false}, {"b/", true}, {"a\\", true}, {"b/c.lua", false}, {"", false}};
  // Members must come back in the order they were added, with their names unchanged.
  ASSERT_EQ(archive->member_count(), std::size(rows));
  for (std::size_t i = 0; i < std::size(rows); ++i) {
    SCOPED_TRACE(rows[i].name);
    auto member = archive->open_member(i);
    ASSERT_TRUE(member) << member.error();
    EXPECT_EQ(member->name(), rows[i].name);
    EXPECT_EQ(member->is_folder(), rows[i].folder);
    // entry(i) gives the directory record without opening the member, and its name must agree with
    // the opened member's name.
    EXPECT_EQ(archive->entry(i).name, rows[i].name);
  }
}

TEST_F(ZipReaderTest, DecodesNamesByTheUtf8Flag) {
  struct Case {
    const char* raw;
    bool utf8;
    const char* decoded;
  } cases[] = {
      {"caf\xC3\xA9.lua", true, "caf\xC3\xA9.lua"},
      {"caf\xC3\xA9.lua", false, "caf\xE2\x94\x9C\xC2\xAE.lua"},  // CP437: 0xC3 ├, 0xA9 ⌐ ... see table
      {"\x81"
       "ber/\x9B.txt",
       false,
       "\xC3\xBC"
       "ber/\xC2\xA2.txt"},
      {"bad\xFF\xFEname", true, "bad\xEF\xBF\xBD\xEF\xBF\xBDname"},
      {"cut\xE2\x82", true, "cut\xEF\xBF\xBD"},
      {"plain/ascii.lua", false, "plain/ascii.lua"},
  };
  // 0xA9 in code page 437 is U+2310 (reversed not sign).
  cases[1].decoded = "caf\xE2\x94\x9C\xE2\x8C\x90.lua";
  // Flagged names pass through with their bad byte sequences substituted. Unflagged names are
  // converted from code page 437. Plain ASCII is unchanged either way.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.raw);
    ZipEntrySpec spec;
    spec.name = c.raw;
    spec.utf8_flag = c.utf8;
    // Only the name and the UTF-8 flag vary; the writer fills every other field.
    auto archive = zip::open_zip(write(ZipWriter().add(spec)));
    ASSERT_TRUE(archive);
    EXPECT_EQ(archive->entry(0).name, c.decoded);
  }
}

TEST_F(ZipReaderTest, FindsTheEndRecordBehindCommentsAndStubs) {
  // Comments that themselves hold an end-record signature, and a stub before the archive.
  const std::string comments[] = {
      "see PK\x05\x06 here",
      // A whole (empty) end record inside the comment, with text after it.
      "PK\x05\x06" + std::string(18, '\0') + " trailing words",
  };
  // Each comment holds the end-record signature, so the reader must not take the first signature
  // it meets for the real record. The stub also puts bytes before the first local header.
  for (const std::string& comment : comments) {
    SCOPED_TRACE(comment.size());
    auto archive = zip::open_zip(
        write(ZipWriter().add_file("a.txt", "alpha", ZipMethod::Deflate).comment(comment).prefix("#!stub\n")));
    ASSERT_TRUE(archive) << archive.error().text;
    ASSERT_EQ(archive->member_count(), 1u);
    auto member = archive->open_member(0);
    ASSERT_TRUE(member) << member.error();
    EXPECT_EQ(member->read_all().value_or("?"), "alpha");
  }

  // An archive with no members still has an end record, and it opens with a member count of zero.
  auto empty = zip::open_zip(write(ZipWriter(), "empty.zip"));
  ASSERT_TRUE(empty) << empty.error().text;
  EXPECT_EQ(empty->member_count(), 0u);
}

TEST_F(ZipReaderTest, ReportsDamagedDirectories) {
  const test::ZipBytes good = ZipWriter().add_file("a.txt", "alpha").add_file("b.txt", "beta").build();
  // Each edit works on a fresh copy of the good bytes, so every case damages an intact archive and
  // the original is shared unchanged.
  auto damaged = [&](auto edit) {
    std::string bytes = good.bytes;
    edit(bytes);
    return bytes;
  };
  struct Case {
    const char* name;
    std::string bytes;
    const char* message;
  } cases[] = {
      {"not a zip", "hello, this is plain text and no archive at all",
       "invalid Zip archive: Could not find central directory end"},
      {"empty file", "", "invalid Zip archive: Could not find central directory end"},
      {"truncated", good.bytes.substr(0, good.bytes.size() - 5),
       "invalid Zip archive: Could not find central directory end"},
      {"bad central signature", damaged([&](std::string& b) { b[good.layout.central_header_offsets[1]] = 'X'; }),
       "invalid Zip archive: Invalid Central Directory header"},
      {"count too high", damaged([&](std::string& b) {
         // The count becomes 3, one more than the two members built, so the directory walk expects
         // a third central header where none exists.
         b[good.layout.end_offset + 10] = 3;
         b[good.layout.end_offset + 8] = 3;
       }),
       "invalid Zip archive: Invalid Central Directory header"},
      {"count absurd", damaged([&](std::string& b) {
         // Writing 0xFF into these bytes makes the count far larger than the directory could hold.
         // It must give the same header error as a count that is off by one.
         b[good.layout.end_offset + 11] = '\xFF';
         b[good.layout.end_offset + 10] = '\xFF';
       }),
       "invalid Zip archive: Invalid Central Directory header"},
      {"directory size beyond start", damaged([&](std::string& b) { b[good.layout.end_offset + 15] = '\x7F'; }),
       "invalid Zip archive: Central directory lies outside the archive"},
      {"multi-disk", damaged([&](std::string& b) { b[good.layout.end_offset + 4] = 1; }),
       "unsupported Zip archive: Support for multi-disk files is not implemented"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(open_error(write_raw(c.bytes)), c.message);
  }
}

TEST_F(ZipReaderTest, ReportsHostileZip64Records) {
  ZipEntrySpec spec;
  spec.name = "big.bin";
  spec.content = "content";
  spec.zip64 = true;
  // The archive has one ZIP64 entry and a forced ZIP64 end record. It must open cleanly first, so
  // each later failure comes from its own edit alone.
  const test::ZipBytes good = ZipWriter().add(spec).force_zip64_end().build();
  ASSERT_EQ(open_error(write_raw(good.bytes, "good.zip")), "(opened)");

  std::string no_extra = good.bytes;  // the central extra's id no longer names ZIP64
  no_extra[good.layout.central_header_offsets[0] + 46 + spec.name.size()] = 0x55;
  EXPECT_EQ(open_error(write_raw(no_extra)), "invalid Zip archive: Invalid zip64 extra field");

  std::string bad_record = good.bytes;  // neither the recorded offset nor the fallback holds the record
  bad_record[good.layout.zip64_end_offset] = 'X';
  EXPECT_EQ(open_error(write_raw(bad_record, "b.zip")),
            "invalid Zip archive: Invalid zip64 end of central directory record");

  // Local-header offset far past the end of the file.
  ZipEntrySpec far = spec;
  // An offset close to the largest 64-bit value still lets the archive open. The failure appears
  // only when the member is opened, as the local header error.
  far.local_offset_override = 0x7FFFFFFFFFFFFFF0ULL;
  EXPECT_EQ(member_error(write(ZipWriter().add(far), "far.zip")), "invalid Zip archive: Invalid local file header");

  // Compressed size past the end: the content read fails, nothing hangs.
  ZipEntrySpec huge = spec;
  // Both sizes are 2^40 bytes, far beyond the file, yet the archive and the member still open; the
  // error is raised only by the content read.
  huge.declared_compressed = 1ULL << 40;
  huge.declared_size = 1ULL << 40;
  EXPECT_EQ(read_error(write(ZipWriter().add(huge), "huge.zip")),
            "invalid Zip archive: Member data extends past the end of the archive");
}

// The encrypted member with an unsupported method still reports the password error, so encryption
// is checked before the method. The readable fourth member shows that refusals apply to single
// members.
TEST_F(ZipReaderTest, RefusesMembersItCannotRead) {
  ZipEntrySpec encrypted = spec_of("secret.lua", "xx");
  encrypted.encrypted = true;
  ZipEntrySpec lzma = spec_of("a.lua", "xx");
  lzma.raw_method = 14;
  ZipEntrySpec encrypted_lzma = lzma;
  encrypted_lzma.encrypted = true;
  ZipWriter writer;
  writer.add(encrypted).add(lzma).add(encrypted_lzma).add_file("ok.txt", "ok");
  const test::ZipBytes built = writer.build();
  const auto path = write_raw(built.bytes);
  EXPECT_EQ(member_error(path, 0), "unsupported Zip archive: Password required to decrypt file");
  EXPECT_EQ(member_error(path, 1), "unsupported Zip archive: Compression method not supported");
  EXPECT_EQ(member_error(path, 2), "unsupported Zip archive: Password required to decrypt file");
  EXPECT_EQ(member_error(path, 3), "(opened)");

  std::string bad_local = built.bytes;
  // Only the fourth member's local header is damaged. The central directory still opens, so the
  // error appears when that member is opened.
  bad_local[built.layout.local_header_offsets[3] + 1] = 'Q';
  EXPECT_EQ(member_error(write_raw(bad_local, "b.zip"), 3), "invalid Zip archive: Invalid local file header");
}

TEST_F(ZipReaderTest, RefusesMembersWhoseDataOverlap) {
  const std::string text = sample_text(20000);
  const test::ZipBytes plain =
      ZipWriter().add_file("a.lua", text, ZipMethod::Deflate).add_file("b.lua", "beta").build();
  // This is the length of the first member's data as written, measured from its data start to the
  // second member's local header. For example, data starting at byte 39 with the next header at
  // 5039 gives 5000.
  const std::uint64_t first_data_len = plain.layout.local_header_offsets[1] - plain.layout.data_offsets[0];

  // Many names for one stream, each pointing at the first member's local header.
  ZipWriter shared;
  shared.add_file("res/f0.lua", text, ZipMethod::Deflate);
  for (int i = 1; i < 30; ++i) {
    ZipEntrySpec alias = spec_of("res/f" + std::to_string(i) + ".lua", text, ZipMethod::Deflate);
    alias.local_offset_override = 0;
    shared.add(alias);
  }
  // This overlap is caught when the archive opens, before any member is opened.
  EXPECT_EQ(open_error(write(shared, "shared.zip")), "invalid Zip archive: Overlapped components (possible zip bomb)");

  // The first member's data run into the second one's local header.
  struct Case {
    const char* name;
    std::uint64_t first_compressed;
    const char* first;
  } cases[] = {
      {"ends right before the next header", first_data_len, "(opened)"},
      {"one byte into the next header", first_data_len + 1,
       "invalid Zip archive: Overlapped components (possible zip bomb)"},
      {"across the whole rest", first_data_len + (1u << 30),
       "invalid Zip archive: Overlapped components (possible zip bomb)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ZipEntrySpec first = spec_of("a.lua", text, ZipMethod::Deflate);
    // Only the declared compressed size changes. At the true length it touches nothing, and one
    // more byte reaches into the next local header.
    first.declared_compressed = c.first_compressed;
    const auto path = write(ZipWriter().add(first).add_file("b.lua", "beta"), "next.zip");
    // Here the overlap is reported when the member is opened, whereas the shared-stream case
    // failed at archive open.
    EXPECT_EQ(member_error(path, 0), c.first);
    // The second member reads fine in every case, so only the member whose span overlaps is
    // refused.
    EXPECT_EQ(read_error(path, 1), "(read)");
  }
}

TEST_F(ZipReaderTest, ChecksContentAtItsEnd) {
  const std::string text = sample_text(5000);
  for (const ZipMethod method : {ZipMethod::Stored, ZipMethod::Deflate, ZipMethod::Bzip2, ZipMethod::Zstd}) {
    SCOPED_TRACE(static_cast<int>(method));
    ZipEntrySpec wrong_crc = spec_of("a.lua", text, method);
    // The stored CRC does not match the content, and this holds for every method, Stored included.
    wrong_crc.crc_override = 0x12345678;
    const auto path = write(ZipWriter().add(wrong_crc));
    EXPECT_EQ(read_error(path), "Invalid checksum");
    // A prefix read does not reach the end, so it succeeds.
    auto archive = zip::open_zip(path);
    ASSERT_TRUE(archive);
    auto member = archive->open_member(0);
    ASSERT_TRUE(member);
    // 128 bytes is far short of the 5000-byte content, so the checksum is never reached.
    auto head = member->read_up_to(128);
    ASSERT_TRUE(head) << head.error();
    EXPECT_EQ(*head, text.substr(0, 128));
    // The failure comes only after every byte was delivered, and then stays.
    auto rest = member->read_all();
    ASSERT_FALSE(rest);
    EXPECT_EQ(rest.error(), "Invalid checksum");
    // A one-byte span is enough to show the member stays failed; a zero count here would look like
    // a normal end.
    char c;
    auto again = member->read(std::span<char>(&c, 1));
    ASSERT_FALSE(again);
    EXPECT_EQ(again.error(), "Invalid checksum");
  }
}

TEST_F(ZipReaderTest, NeverProducesMoreThanTheRecordedSize) {
  // 4 MiB of one repeated byte compresses to very little.
  const std::string bomb = std::string(4 << 20, 'A');
  for (const ZipMethod method : {ZipMethod::Stored, ZipMethod::Deflate, ZipMethod::Bzip2, ZipMethod::Zstd}) {
    SCOPED_TRACE(static_cast<int>(method));
    // Declares 1000 bytes, holds 4 MiB; the CRC is that of the first 1000.
    ZipEntrySpec lying = spec_of("bomb.txt", bomb, method);
    // The CRC matches the first 1000 bytes, so a reader that simply stopped at the declared size
    // would pass the checksum. The test demands the size error instead.
    lying.crc_override = test::crc32_of(bomb.substr(0, 1000));
    lying.declared_size = 1000;
    auto archive = zip::open_zip(write(ZipWriter().add(lying)));
    ASSERT_TRUE(archive);
    auto member = archive->open_member(0);
    ASSERT_TRUE(member);
    std::string got;
    char buf[4096];
    std::string error;
    for (;;) {
      auto n = member->read(buf);
      if (!n) {
        error = n.error();
        break;
      }
      if (*n == 0) break;
      got.append(buf, *n);
    }
    // Exactly the declared 1000 bytes are delivered before the error, never any of the excess.
    EXPECT_EQ(got.size(), 1000u);
    EXPECT_EQ(error, "invalid Zip archive: Member content does not match its recorded size");

    // Declares more than it holds: the content ends early.
    ZipEntrySpec short_one = spec_of("s.txt", "abc", method);
    // 10 bytes are declared but only 3 exist, so the content ends 7 bytes short and the same size
    // error is reported.
    short_one.declared_size = 10;
    EXPECT_EQ(read_error(write(ZipWriter().add(short_one), "s.zip")),
              "invalid Zip archive: Member content does not match its recorded size");
  }
}

TEST_F(ZipReaderTest, ReportsCorruptStreams) {
  const std::string text = sample_text(200000);
  struct Case {
    ZipMethod method;
    const char* message;
  } cases[] = {{ZipMethod::Deflate, "invalid Zip archive: Corrupt deflate stream"},
               {ZipMethod::Bzip2, "invalid Zip archive: Corrupt bzip2 stream"},
               {ZipMethod::Zstd, "invalid Zip archive: Corrupt Zstandard stream"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    const test::ZipBytes built = ZipWriter().add_file("a.txt", text, c.method).build();
    // Garbage in the middle of the stream.
    std::string garbled = built.bytes;
    const std::uint64_t data = built.layout.data_offsets[0];
    const std::uint64_t data_len = built.layout.central_directory_offset - data;
    // 64 bytes are overwritten starting a third of the way into the compressed data, with values i
    // * 37 cut to a byte. The data length runs up to the central directory because the only
    // member's data ends there.
    for (std::uint64_t i = data_len / 3; i < data_len / 3 + 64; ++i) garbled[data + i] = static_cast<char>(i * 37);
    const std::string garbled_error = read_error(write_raw(garbled, "g.zip"));
    // Garbage can still decode to some output, and then only the checksum catches it, so either
    // message is accepted.
    EXPECT_TRUE(garbled_error == c.message || garbled_error == "Invalid checksum") << garbled_error;

    // The stream cut short by a compressed size that stops halfway.
    ZipEntrySpec cut = spec_of("a.txt", text, c.method);
    // Half the real compressed length cuts the stream partway through. This must give the method's
    // corrupt-stream error, not a size error.
    cut.declared_compressed = data_len / 2;
    EXPECT_EQ(read_error(write(ZipWriter().add(cut), "c.zip")), c.message);
  }
}

TEST_F(ZipReaderTest, PrefixReadDecodesOnlyWhatItNeeds) {
  // Damage near the end of a large member: a 128-byte read never gets there.
  const std::string text = sample_text(4 << 20);
  for (const ZipMethod method : {ZipMethod::Deflate, ZipMethod::Bzip2, ZipMethod::Zstd}) {
    SCOPED_TRACE(static_cast<int>(method));
    test::ZipBytes built = ZipWriter().add_file("big.lua", text, method).build();
    const std::uint64_t end = built.layout.central_directory_offset;
    // 100 bytes are overwritten, lying between 200 and 100 bytes before the central directory, in
    // the tail of the single member's compressed data.
    for (std::uint64_t i = end - 200; i < end - 100; ++i) built.bytes[i] = '\x55';
    const auto path = write_raw(built.bytes);
    auto archive = zip::open_zip(path);
    ASSERT_TRUE(archive);
    auto member = archive->open_member(0);
    ASSERT_TRUE(member);
    auto head = member->read_up_to(128);
    ASSERT_TRUE(head) << head.error();
    EXPECT_EQ(*head, text.substr(0, 128));
    // The full read does reach the damage, which shows the edit really broke the stream; any
    // failure text is accepted.
    EXPECT_NE(read_error(path), "(read)");
  }
}

TEST_F(ZipReaderTest, ThreadsWithTheirOwnWindowsReadOneArchiveAtOnce) {
  // Small members interleaved with large ones, so the windows' read-ahead of
  // different threads covers overlapping parts of the file.
  ZipWriter writer;
  std::vector<std::string> expected;
  const ZipMethod methods[] = {ZipMethod::Stored, ZipMethod::Deflate, ZipMethod::Bzip2, ZipMethod::Zstd};
  for (unsigned i = 0; i < 400; ++i) {
    // Every fiftieth member is 200000 bytes, and the others grow by 7 bytes each from 100. Each
    // member uses its own seed.
    expected.push_back(i % 50 == 0 ? sample_text(200000, i) : sample_text(100 + i * 7, i));
    // The methods rotate through all four, so neighbouring members use different decoders.
    writer.add_file("m" + std::to_string(i) + ".lua", expected.back(), methods[i % 4]);
  }
  auto archive = zip::open_zip(write(writer));
  ASSERT_TRUE(archive) << archive.error().text;
  constexpr std::size_t kThreads = 8;
  // Each slot of got is written only by the thread t with i % kThreads == t, and each thread
  // writes only its own failures entry, so no two threads write the same element.
  std::vector<std::string> got(expected.size());
  std::vector<std::string> failures(kThreads);
  parallel_for(kThreads, [&](std::size_t t) {
    // Each thread owns its ReadWindow and passes it to open_member, while all threads share the
    // one archive object.
    zip::ReadWindow window;
    // Every thread reads both its own members whole and every member's head.
    for (std::size_t i = 0; i < expected.size(); ++i) {
      auto member = archive->open_member(i, window);
      if (!member) {
        failures[t] = member.error();
        // A thread stops at its first failure and keeps that message for the check below.
        return;
      }
      // Every thread opens all 400 members, reading its own whole and only the first 128 bytes of
      // the rest.
      auto content = i % kThreads == t ? member->read_all() : member->read_up_to(128);
      if (!content) {
        failures[t] = content.error();
        return;
      }
      if (i % kThreads == t) {
        got[i] = std::move(*content);
      } else if (*content != expected[i].substr(0, 128)) {
        failures[t] = "wrong head of member " + std::to_string(i);
        return;
      }
    }
  });
  // An empty string means that thread finished every member without a failure.
  for (const std::string& failure : failures) EXPECT_EQ(failure, "");
  EXPECT_EQ(got, expected);
}

TEST_F(ZipReaderTest, MissingFileIsAnOpenFailure) {
  // A missing path and a directory both fail at the OpenFile stage, with the system's error text.
  auto archive = zip::open_zip(dir_.path() / "absent.zip");
  ASSERT_FALSE(archive);
  EXPECT_EQ(archive.error().stage, zip::OpenError::Stage::OpenFile);
  EXPECT_EQ(archive.error().text, "No such file or directory");
  auto folder = zip::open_zip(dir_.path());
  ASSERT_FALSE(folder);
  EXPECT_EQ(folder.error().stage, zip::OpenError::Stage::OpenFile);
  EXPECT_EQ(folder.error().text, "Is a directory");
}

}  // namespace
}  // namespace kestravon
