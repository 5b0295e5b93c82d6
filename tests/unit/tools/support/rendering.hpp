// Pictures in headless Chromium for the tests of the SVG writers: a scratch
// folder, the XML check, and the colour of every pixel of the rendered PNG.
#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#ifdef KELVO_HAVE_ZLIB
#include <zlib.h>
#endif

#include "tools_test_util.hpp"

namespace rendering {

namespace fs = std::filesystem;

// The ASSERT leaves only this function when the file cannot be opened; the calling test is marked
// as failed but runs on.
inline void write_text_file(const std::string& path, const std::string& text) {
  std::FILE* out = std::fopen(path.c_str(), "w");
  ASSERT_NE(out, nullptr);
  std::fwrite(text.data(), 1, text.size(), out);
  std::fclose(out);
}

inline bool have_xmllint() { return std::system("command -v xmllint >/dev/null 2>&1") == 0; }

// The single quotes let the path hold blanks, but the path itself must not contain a single quote.
// Error output is joined to standard output so that xmllint's complaint shows in the test log.
inline bool xml_well_formed(const std::string& path) {
  return std::system(("xmllint --noout '" + path + "' 2>&1").c_str()) == 0;
}

inline fs::path scratch() {
  // A writable array and not a pointer to a literal, because mkdtemp puts the final name in place
  // of the X characters. The caller owns the folder; an empty path means that none was made.
  char templ[] = "/tmp/kelvo-render-XXXXXX";
  const char* made = mkdtemp(templ);
  return made == nullptr ? fs::path() : fs::path(made);
}

// Chromium on PATH, or where CHROMIUM says.
inline std::string find_chromium() {
  // A nonempty CHROMIUM is returned unchecked and wins over PATH; an empty one counts as unset.
  if (const char* given = std::getenv("CHROMIUM"); given != nullptr && *given != '\0') return given;
  const char* path = std::getenv("PATH");
  const std::string dirs = path == nullptr ? "" : path;
  // With <= an empty last entry is visited too; it gives a bare relative name, so the current
  // folder is searched. The step to end + 1 then passes the size and ends the loop.
  for (std::size_t start = 0; start <= dirs.size();) {
    std::size_t end = dirs.find(':', start);
    if (end == std::string::npos) end = dirs.size();
    for (const char* name : {"chromium", "chromium-browser"}) {
      const fs::path candidate = fs::path(dirs.substr(start, end - start)) / name;
      if (access(candidate.c_str(), X_OK) == 0) return candidate.string();
    }
    start = end + 1;
  }
  return "";
}

using Rgb = std::array<int, 3>;

// Width and height may be set while decoded is still false. Check decoded before calling at, which
// does no range check and would index an empty vector.
struct Picture {
  unsigned width = 0, height = 0;
  bool decoded = false;
  std::vector<Rgb> pixels;          // row by row
  Rgb at(unsigned x, unsigned y) const { return pixels[std::size_t{y} * width + x]; }
};

inline unsigned be32(const std::string& bytes, std::size_t k) {
  unsigned v = 0;
  // Without the cast a byte from 0x80 up could be sign-extended and overwrite the higher bits. The
  // bytes 00 00 01 2C give 300.
  for (std::size_t i = 0; i < 4; ++i) v = (v << 8) | static_cast<unsigned char>(bytes[k + i]);
  return v;
}

// The pixels of an 8-bit grey, grey-alpha, RGB or RGBA PNG without
// interlace: the IDAT chunks inflated, each scanline unfiltered; a grey pixel
// has its value in all three colours.
inline void decode(const std::string& bytes, Picture& picture) {
#ifdef KELVO_HAVE_ZLIB
  // The signature takes 8 bytes, the IHDR length and type 8, width and height 8, so the depth is
  // byte 24, the colour type 25 and the interlace flag 28. The caller must have made sure of 29
  // bytes.
  const unsigned char depth = static_cast<unsigned char>(bytes[24]);
  const unsigned char colour = static_cast<unsigned char>(bytes[25]);
  const std::size_t channels =
      colour == 0 ? 1 : colour == 4 ? 2 : colour == 2 ? 3 : colour == 6 ? 4 : 0;
  if (depth != 8 || channels == 0 || bytes[28] != 0) return;
  std::string packed;
  // A chunk is 4 bytes of length, 4 of type, the data and 4 of checksum, hence the step of 12 +
  // length. The IDAT chunks are pieces of one zlib stream and must be joined before inflating.
  for (std::size_t k = 8; k + 8 <= bytes.size();) {
    const unsigned length = be32(bytes, k);
    if (bytes.compare(k + 4, 4, "IDAT") == 0) packed += bytes.substr(k + 8, length);
    k += 12 + length;
  }
  const std::size_t stride = picture.width * channels;
  // Each scanline has a filter byte in front: an RGBA picture 100 pixels wide takes 401 bytes a
  // row.
  std::vector<unsigned char> raw(picture.height * (stride + 1));
  uLongf size = raw.size();
  if (uncompress(raw.data(), &size, reinterpret_cast<const Bytef*>(packed.data()), packed.size()) !=
          Z_OK ||
      size != raw.size()) {
    return;
  }
  // The row above the first one counts as zeros, which the filters rely on.
  std::vector<unsigned char> previous(stride, 0), line(stride);
  picture.pixels.clear();
  for (std::size_t y = 0; y < picture.height; ++y) {
    const unsigned char filter = raw[y * (stride + 1)];
    const unsigned char* in = &raw[y * (stride + 1) + 1];
    for (std::size_t x = 0; x < stride; ++x) {
      // The neighbours are the byte to the left, above, and above left. At 8 bits a channel, one
      // pixel back is as many bytes as there are channels.
      const int a = x >= channels ? line[x - channels] : 0;
      const int b = previous[x];
      const int c = x >= channels ? previous[x - channels] : 0;
      int predictor = 0;
      switch (filter) {
        case 1: predictor = a; break;
        case 2: predictor = b; break;
        case 3: predictor = (a + b) / 2; break;
        case 4: {
          const int p = a + b - c, pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
          // On a tie the order is left, above, above left; another order would decode wrong
          // colours.
          predictor = pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
          break;
        }
        default: break;
      }
      // The sum is taken modulo 256, so 200 + 100 becomes 44.
      line[x] = static_cast<unsigned char>(in[x] + predictor);
    }
    for (std::size_t x = 0; x < picture.width; ++x) {
      const std::size_t g = channels >= 3 ? 1 : 0;  // grey: the one value thrice
      picture.pixels.push_back(
          {line[x * channels], line[x * channels + g], line[x * channels + 2 * g]});
    }
    previous = line;
  }
  picture.decoded = true;
#else
  (void)bytes;
  (void)picture;
#endif
}

// Renders an SVG file in a window of the given size and reads the PNG.
inline Picture render(const std::string& chromium, const fs::path& dir, const std::string& svg_name,
                      unsigned width, unsigned height) {
  // A profile per picture keeps this run from sharing state with another Chromium.
  const fs::path profile = dir / ("profile-" + svg_name);
  const fs::path png = dir / (svg_name + ".png");
  std::string command = "'" + chromium + "' --headless --disable-gpu --disable-quic --no-first-run "
                        "--disable-background-networking --disable-component-update --disable-sync "
                        "--force-color-profile=srgb --user-data-dir='" + profile.string() + "' ";
  // Chromium does not start as root with its sandbox on, as happens in containers.
  if (geteuid() == 0) command += "--no-sandbox ";
  command += "--hide-scrollbars --window-size=" + std::to_string(width) + "," +
             std::to_string(height) + " --screenshot='" + png.string() + "' 'file://" +
             (dir / svg_name).string() + "' >/dev/null 2>&1";
  Picture picture;
  if (std::system(command.c_str()) != 0 || !fs::exists(png)) return picture;
  const std::string bytes = slurp(png.string());
  if (bytes.size() < 29 || bytes.compare(0, 8, "\x89PNG\r\n\x1a\n") != 0 ||
      bytes.compare(12, 4, "IHDR") != 0) {
    return picture;
  }
  picture.width = be32(bytes, 16);
  picture.height = be32(bytes, 20);
  decode(bytes, picture);
  return picture;
}

// A pixel with any colour darker than light grey: ink, not background.
inline bool dark(const Rgb& pixel) { return pixel[0] < 160 || pixel[1] < 160 || pixel[2] < 160; }

// Two colours that differ by at most `tolerance` in every channel.
inline bool near(const Rgb& a, const Rgb& b, int tolerance = 6) {
  for (std::size_t k = 0; k < 3; ++k) {
    if (std::abs(a[k] - b[k]) > tolerance) return false;
  }
  return true;
}

// Expects the form #rrggbb: "#FF8000" gives 255, 128, 0. std::stoi throws if a pair does not begin
// with a hex digit.
inline Rgb parse_colour(const std::string& hex) {
  return {std::stoi(hex.substr(1, 2), nullptr, 16), std::stoi(hex.substr(3, 2), nullptr, 16),
          std::stoi(hex.substr(5, 2), nullptr, 16)};
}

}  // namespace rendering
