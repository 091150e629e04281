// Draws the program's icon and writes the bundle's icon files and the raw
// window icon at build time:
//   make_icons OUT_DIR WINDOW_ICON_CC
// OUT_DIR/icons/ gets 32x32.png, 128x128.png, 128x128@2x.png, icon.icns and
// icon.ico; WINDOW_ICON_CC gets the 32x32 RGBA pixels as a C++ array.
#include <zlib.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

struct Point {
  double x, y;
};

// Projects p onto the line through a and b and clamps t to 0..1, so a point past either end is
// measured to that endpoint: for a=(0,0), b=(1,0), p=(2,1), t is 2 clamped to 1 and the distance
// is hypot(1,1), about 1.41.
double segment_distance(Point p, Point a, Point b) {
  const double dx = b.x - a.x, dy = b.y - a.y;
  const double t = std::clamp(((p.x - a.x) * dx + (p.y - a.y) * dy) / (dx * dx + dy * dy), 0.0, 1.0);
  return std::hypot(p.x - (a.x + t * dx), p.y - (a.y + t * dy));
}

// Coverage of the letter mark at p in unit coordinates (0..1 both ways).
bool in_mark(Point p) {
  // Half the stroke width: a point is inside when it lies within 0.075 of any of the three
  // segments, so each stroke is 0.15 units wide with round ends.
  constexpr double kStroke = 0.075;
  // A vertical stem, an arm from a point on the stem up to the top right, and a leg from near the
  // stem down to the bottom right.
  const Point top{0.36, 0.24}, bottom{0.36, 0.76}, joint{0.40, 0.54};
  const Point arm_top{0.68, 0.24}, leg_bottom{0.70, 0.76}, leg_start{0.49, 0.46};
  return segment_distance(p, top, bottom) < kStroke || segment_distance(p, joint, arm_top) < kStroke ||
         segment_distance(p, leg_start, leg_bottom) < kStroke;
}

// An opaque square: a diagonal gradient with a white mark, 4x4 supersampled.
Bytes draw(int size) {
  Bytes rgba(static_cast<std::size_t>(size) * size * 4);
  constexpr int kSamples = 4;
  for (int y = 0; y < size; ++y) {
    for (int x = 0; x < size; ++x) {
      // Runs from 0 at the top-left pixel to just under 1 at the bottom-right one; for size 32,
      // pixel (31,31) gives 62/64, about 0.97.
      const double g = (x + y) / (2.0 * size);
      const double bg[3] = {20 + 10 * g, 120 - 50 * g, 140 + 90 * g};
      int hits = 0;
      // Samples the centre of each of the 16 sub-cells, divided by size to reach unit coordinates;
      // each true from in_mark counts as one hit.
      for (int sy = 0; sy < kSamples; ++sy)
        for (int sx = 0; sx < kSamples; ++sx)
          hits += in_mark({(x + (sx + 0.5) / kSamples) / size, (y + (sy + 0.5) / kSamples) / size});
      const double cover = static_cast<double>(hits) / (kSamples * kSamples);
      std::uint8_t* px = &rgba[(static_cast<std::size_t>(y) * size + x) * 4];
      // Blends the background toward 250 by coverage: 8 of 16 hits give cover 0.5, so a red of 20
      // becomes 135.
      for (int c = 0; c < 3; ++c) px[c] = static_cast<std::uint8_t>(std::lround(bg[c] * (1 - cover) + 250 * cover));
      px[3] = 255;
    }
  }
  return rgba;
}

void put_be32(Bytes& out, std::uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(v >> shift));
}
void put_le16(Bytes& out, std::uint32_t v) {
  out.push_back(static_cast<std::uint8_t>(v));
  out.push_back(static_cast<std::uint8_t>(v >> 8));
}
void put_le32(Bytes& out, std::uint32_t v) {
  put_le16(out, v & 0xFFFF);
  put_le16(out, v >> 16);
}

// Writes the length of the data alone, then type and data, then a CRC over type and data only, as
// the PNG format requires.
void png_chunk(Bytes& out, const char* type, const Bytes& data) {
  put_be32(out, static_cast<std::uint32_t>(data.size()));
  Bytes typed(type, type + 4);
  typed.insert(typed.end(), data.begin(), data.end());
  out.insert(out.end(), typed.begin(), typed.end());
  put_be32(out, static_cast<std::uint32_t>(crc32(0, typed.data(), static_cast<uInt>(typed.size()))));
}

Bytes encode_png(const Bytes& rgba, int size) {
  Bytes raw;
  for (int y = 0; y < size; ++y) {
    // PNG prefixes each scanline with a filter byte.
    raw.push_back(0);  // no filter
    const auto row = rgba.begin() + static_cast<std::ptrdiff_t>(y) * size * 4;
    raw.insert(raw.end(), row, row + size * 4);
  }
  // compressBound gives the worst-case size; compress2 sets packed_size to the real length at
  // level 9, and the buffer is cut to it.
  uLongf packed_size = compressBound(static_cast<uLong>(raw.size()));
  Bytes packed(packed_size);
  compress2(packed.data(), &packed_size, raw.data(), static_cast<uLong>(raw.size()), 9);
  packed.resize(packed_size);

  Bytes png{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  Bytes header;
  put_be32(header, static_cast<std::uint32_t>(size));
  put_be32(header, static_cast<std::uint32_t>(size));
  // Bit depth 8 and colour type 6 (RGBA), then compression, filter and interlace methods all 0.
  header.insert(header.end(), {8, 6, 0, 0, 0});  // 8-bit RGBA
  png_chunk(png, "IHDR", header);
  png_chunk(png, "IDAT", packed);
  png_chunk(png, "IEND", {});
  return png;
}

// Icon group with PNG-coded images (16 to 256 pixels).
Bytes encode_ico(const std::vector<std::pair<int, Bytes>>& images) {
  Bytes out;
  // ICO header: reserved 0, type 1 for icons, then the image count.
  put_le16(out, 0);
  put_le16(out, 1);
  put_le16(out, static_cast<std::uint32_t>(images.size()));
  // Image data begins after the 6-byte header and one 16-byte entry per image: the six images main
  // passes in start at 6 + 96 = 102.
  std::uint32_t offset = 6 + 16 * static_cast<std::uint32_t>(images.size());
  for (const auto& [size, png] : images) {
    // Width and height are one byte each, so 256 is stored as 0.
    out.push_back(static_cast<std::uint8_t>(size >= 256 ? 0 : size));
    out.push_back(static_cast<std::uint8_t>(size >= 256 ? 0 : size));
    out.push_back(0);
    out.push_back(0);
    // One colour plane and 32 bits per pixel.
    put_le16(out, 1);
    put_le16(out, 32);
    put_le32(out, static_cast<std::uint32_t>(png.size()));
    put_le32(out, offset);
    offset += static_cast<std::uint32_t>(png.size());
  }
  // Images follow in the same order as their entries, which keeps each stored offset correct.
  for (const auto& image : images) out.insert(out.end(), image.second.begin(), image.second.end());
  return out;
}

// Apple icon container with PNG-coded 128 and 256 pixel images.
Bytes encode_icns(const Bytes& png128, const Bytes& png256) {
  Bytes body;
  // ic07 holds the 128-pixel PNG and ic08 the 256-pixel one; each element's length counts its
  // 8-byte type and length header.
  for (const auto& [type, png] : {std::pair{"ic07", &png128}, std::pair{"ic08", &png256}}) {
    body.insert(body.end(), type, type + 4);
    put_be32(body, static_cast<std::uint32_t>(png->size() + 8));
    body.insert(body.end(), png->begin(), png->end());
  }
  Bytes out{'i', 'c', 'n', 's'};
  // The total length counts the icns magic and this length field as well.
  put_be32(out, static_cast<std::uint32_t>(body.size() + 8));
  out.insert(out.end(), body.begin(), body.end());
  return out;
}

bool write_file(const std::filesystem::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out);
}
bool write_file(const std::filesystem::path& path, const Bytes& bytes) {
  return write_file(path, std::string(bytes.begin(), bytes.end()));
}

// Emits 16 values per line, each followed by a comma, so the array ends with a trailing comma.
std::string window_icon_source(const Bytes& rgba) {
  std::string text =
      "// Generated by tools/make_icons: the 32x32 RGBA window icon.\n"
      "#include \"shell/window_icon.h\"\n\n"
      "namespace kestravon {\nnamespace {\nconst unsigned char kPixels[] = {";
  for (std::size_t i = 0; i < rgba.size(); ++i) {
    text += (i % 16 == 0) ? "\n  " : " ";
    text += std::to_string(rgba[i]) + ",";
  }
  text +=
      "\n};\n}  // namespace\n\n"
      "std::span<const unsigned char> window_icon_rgba() { return kPixels; }\n\n"
      "}  // namespace kestravon\n";
  return text;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: make_icons OUT_DIR WINDOW_ICON_CC\n");
    return 2;
  }
  const std::filesystem::path icons = std::filesystem::path(argv[1]) / "icons";
  std::error_code ec;
  std::filesystem::create_directories(icons, ec);
  if (ec) {
    std::fprintf(stderr, "make_icons: cannot create %s: %s\n", icons.c_str(), ec.message().c_str());
    return 1;
  }
  std::vector<std::pair<int, Bytes>> ico_images;
  Bytes png32, png128, png256;
  // Every size is drawn afresh rather than scaled, so each gets its own supersampled edges.
  for (int size : {16, 24, 32, 48, 64, 128, 256}) {
    Bytes png = encode_png(draw(size), size);
    if (size == 32) png32 = png;
    if (size == 128) png128 = png;
    if (size == 256) png256 = png;
    // The 128-pixel image goes only into the PNG and icns files; the 256-pixel one serves both the
    // ico and the @2x PNG. png is moved only after the copies above.
    if (size != 128) ico_images.emplace_back(size, std::move(png));
  }
  // The && chain stops at the first failed write; the window icon redraws size 32 because only its
  // PNG encoding was kept.
  const bool ok = write_file(icons / "32x32.png", png32) && write_file(icons / "128x128.png", png128) &&
                  write_file(icons / "128x128@2x.png", png256) &&
                  write_file(icons / "icon.icns", encode_icns(png128, png256)) &&
                  write_file(icons / "icon.ico", encode_ico(ico_images)) &&
                  write_file(argv[2], window_icon_source(draw(32)));
  if (!ok) {
    std::fprintf(stderr, "make_icons: cannot write the icon files\n");
    return 1;
  }
  return 0;
}
