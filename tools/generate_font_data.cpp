// Build-time generator of the embedded code-page-437 glyphs. Reads console fonts (PSF1
// or PSF2, gzip-compressed) with their Unicode tables, looks up the Unicode character of
// each of the 256 code-page-437 bytes in them, and writes the glyph rows as C++ arrays.
//
//   generate_font_data OUTPUT --height 16 FONT... --height 14 FONT... --height 8 FONT...
//
// For each height the fonts are searched in the order given; the first is the one whose
// shapes are the PC's, the later ones fill characters it has no glyph for. A character
// that none of them has is made from its 16-row glyph (the 16-row fonts come first).
#include <zlib.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/cp437.h"

namespace {

struct console_font {
  std::string path;
  int height = 0;
  std::vector<std::vector<std::uint8_t>> glyphs;  // one row byte per scan line
  std::map<char32_t, int> glyph_of;               // the Unicode table
};

std::vector<std::uint8_t> read_gzip(const std::string& path) {
  gzFile file = gzopen(path.c_str(), "rb");
  if (!file) throw std::runtime_error("cannot open " + path);
  std::vector<std::uint8_t> bytes;
  std::array<std::uint8_t, 65536> chunk{};
  int got = 0;
  while ((got = gzread(file, chunk.data(), chunk.size())) > 0) {
    bytes.insert(bytes.end(), chunk.begin(), chunk.begin() + got);
  }
  gzclose(file);
  if (got < 0) throw std::runtime_error("cannot decompress " + path);
  return bytes;
}

std::uint32_t little_endian(const std::vector<std::uint8_t>& b, std::size_t at, int size) {
  if (at + size > b.size()) throw std::runtime_error("truncated font");
  std::uint32_t v = 0;
  for (int i = size - 1; i >= 0; --i) v = v << 8 | b[at + i];
  return v;
}

// One UTF-8 sequence of a PSF2 Unicode table; advances at.
char32_t decode_utf8(const std::vector<std::uint8_t>& b, std::size_t& at) {
  const std::uint8_t lead = b[at++];
  int extra = lead < 0x80 ? 0 : lead < 0xE0 ? 1 : lead < 0xF0 ? 2 : 3;
  char32_t c = extra == 0 ? lead : lead & (0x3F >> extra);
  for (; extra > 0 && at < b.size(); --extra) c = c << 6 | (b[at++] & 0x3F);
  return c;
}

console_font read_font(const std::string& path) {
  const std::vector<std::uint8_t> b = read_gzip(path);
  console_font font;
  font.path = path;
  std::size_t table_start = 0;
  int count = 0, bytes_per_glyph = 0, width = 8;
  bool has_table = false, psf2 = false;
  if (b.size() >= 4 && b[0] == 0x36 && b[1] == 0x04) {
    const std::uint8_t mode = b[2];
    font.height = b[3];
    count = mode & 1 ? 512 : 256;
    has_table = (mode & 6) != 0;
    bytes_per_glyph = font.height;
    table_start = 4;
  } else if (b.size() >= 32 && little_endian(b, 0, 4) == 0x864AB572) {
    psf2 = true;
    const std::uint32_t header_size = little_endian(b, 8, 4);
    has_table = (little_endian(b, 12, 4) & 1) != 0;
    count = static_cast<int>(little_endian(b, 16, 4));
    bytes_per_glyph = static_cast<int>(little_endian(b, 20, 4));
    font.height = static_cast<int>(little_endian(b, 24, 4));
    width = static_cast<int>(little_endian(b, 28, 4));
    table_start = header_size;
  } else {
    throw std::runtime_error(path + " is not a console font");
  }
  if (width != 8) throw std::runtime_error(path + " is not 8 pixels wide");
  if (!has_table) throw std::runtime_error(path + " has no Unicode table");
  if (table_start + static_cast<std::size_t>(count) * bytes_per_glyph > b.size()) {
    throw std::runtime_error(path + " is truncated");
  }
  for (int g = 0; g < count; ++g) {
    const auto first = b.begin() + table_start + static_cast<std::size_t>(g) * bytes_per_glyph;
    font.glyphs.emplace_back(first, first + font.height);
  }

  // The Unicode table: per glyph a list of characters, then sequences (skipped), ended by
  // a terminator. A character listed for two glyphs keeps the first.
  std::size_t at = table_start + static_cast<std::size_t>(count) * bytes_per_glyph;
  for (int g = 0; g < count && at < b.size();) {
    if (psf2) {
      const std::uint8_t lead = b[at];
      if (lead == 0xFF) {
        ++g;
        ++at;
      } else if (lead == 0xFE) {
        while (at < b.size() && b[at] != 0xFF) ++at;
      } else {
        font.glyph_of.emplace(decode_utf8(b, at), g);
      }
    } else {
      const std::uint32_t unit = little_endian(b, at, 2);
      at += 2;
      if (unit == 0xFFFF) {
        ++g;
      } else if (unit == 0xFFFE) {
        while (at + 1 < b.size() && little_endian(b, at, 2) != 0xFFFF) at += 2;
      } else {
        font.glyph_of.emplace(static_cast<char32_t>(unit), g);
      }
    }
  }
  return font;
}

using glyph_rows = std::vector<std::uint8_t>;

// Host: the console fonts lack a few glyphs at 8 and 14 rows; they are made here.
// Rows of a 16-row glyph for a smaller cell: the PC's 14-row shapes are mostly its
// 16-row ones without the two bottom rows; the 8-row cell merges each pair of rows, so
// that thin strokes stay.
glyph_rows from_16_rows(const glyph_rows& tall, int height) {
  glyph_rows rows(height);
  for (int r = 0; r < height; ++r) rows[r] = height == 14 ? tall[r] : tall[2 * r] | tall[2 * r + 1];
  return rows;
}

struct height_set {
  int height;
  std::vector<console_font> fonts;
  std::array<glyph_rows, 256> glyphs;
  std::vector<int> made;  // codes made from the 16-row glyphs
};

void pick_glyphs(height_set& set, const height_set* tall) {
  for (int code = 0; code < 256; ++code) {
    const char32_t c = platform::cp437_unicode[code];
    for (const console_font& font : set.fonts) {
      if (auto found = font.glyph_of.find(c); found != font.glyph_of.end()) {
        set.glyphs[code] = font.glyphs[found->second];
        break;
      }
    }
    if (!set.glyphs[code].empty()) continue;
    if (!tall || tall->glyphs[code].empty()) {
      throw std::runtime_error("no glyph for code " + std::to_string(code) + " at height " +
                               std::to_string(set.height));
    }
    set.glyphs[code] = from_16_rows(tall->glyphs[code], set.height);
    set.made.push_back(code);
  }
}

void write_output(const std::string& path, const std::vector<height_set>& sets) {
  std::ofstream out(path);
  out << "// Generated at build time by generate_font_data from console fonts; do not edit.\n";
  for (const height_set& set : sets) {
    out << "// Height " << set.height << ":";
    for (const console_font& font : set.fonts) out << " " << font.path;
    out << "\n";
    if (!set.made.empty()) {
      out << "//   made from the 16-row glyphs:";
      for (int code : set.made) out << " " << code;
      out << "\n";
    }
    out << "constexpr std::uint8_t glyphs_" << set.height << "[256][" << set.height << "] = {\n";
    for (int code = 0; code < 256; ++code) {
      out << "    {";
      for (int r = 0; r < set.height; ++r) {
        char hex[8];
        std::snprintf(hex, sizeof hex, "0x%02X", set.glyphs[code][r]);
        out << (r ? ", " : "") << hex;
      }
      out << "},  // " << code << "\n";
    }
    out << "};\n";
  }
  if (!out) throw std::runtime_error("cannot write " + path);
}

}  // namespace

int main(int argc, char** argv) {
  try {
    if (argc < 4) throw std::runtime_error("usage: generate_font_data OUTPUT --height N FONT...");
    std::vector<height_set> sets;
    for (int i = 2; i < argc; ++i) {
      const std::string arg = argv[i];
      if (arg == "--height" && i + 1 < argc) {
        sets.push_back({std::stoi(argv[++i]), {}, {}, {}});
      } else if (!sets.empty()) {
        sets.back().fonts.push_back(read_font(arg));
        if (sets.back().fonts.back().height != sets.back().height) {
          throw std::runtime_error(arg + " has another height");
        }
      } else {
        throw std::runtime_error("a font before --height");
      }
    }
    const height_set* tall = nullptr;
    for (height_set& set : sets) {
      pick_glyphs(set, set.height == 16 ? nullptr : tall);
      if (set.height == 16) tall = &set;
    }
    write_output(argv[1], sets);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "generate_font_data: %s\n", e.what());
    return 1;
  }
  return 0;
}
