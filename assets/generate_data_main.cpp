// Writes the bundled data of both programs into a folder:
//   korvan-generate-data OUTPUT_DIR [--preview PREVIEW_DIR] [--compare BEFORE_DIR COMPARE_DIR]
// With --preview it also writes each picture as a PNG in its palette, to look at. With
// --compare it writes each picture beside the same picture of an earlier data folder, both
// at 4:3, the earlier one on the left.
#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "assets/canvas.h"
#include "assets/data_files.h"
#include "assets/ice_palette.h"
#include "assets/pictures.h"
#include "assets/ramp_palette.h"

namespace {

void write_file(const std::filesystem::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  out.close();
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

// The columns of a scroller laid out in strips of 320, one under another, as a page.
assets::canvas band_strips(const std::vector<assets::column_record>& records) {
  assets::canvas c;
  for (std::size_t i = 0; i < records.size(); ++i)
    for (int row = 0; row < 12; ++row)
      assets::put(c, static_cast<int>(i % 320), static_cast<int>(i / 320) * 14 + row,
                  records[i][row]);
  return c;
}

// The top-left quarter of a canvas doubled, to look at single pixels.
assets::canvas zoomed(const assets::canvas& source) {
  assets::canvas c;
  for (int y = 0; y < assets::screen_height; ++y)
    for (int x = 0; x < assets::screen_width; ++x)
      assets::put(c, x, y, assets::get(source, x / 2, y / 2));
  return c;
}

// The six pictures: the name of each file without its ending, how it is painted and the
// palette it is shown in.
struct picture {
  const char* name;
  assets::canvas (*paint)();
  bool in_ice_palette;
};
const picture pictures[] = {
    {"ovntro1", assets::group_title_card, false}, {"ovntro", assets::demo_title_card, false},
    {"descene1", assets::dusk_city, false},       {"loading", assets::loading_screen, false},
    {"scape", assets::ice_landscape, true},       {"later", assets::closing_picture, true},
};

const assets::palette& palette_of(bool in_ice_palette) {
  static const assets::palette ramps = assets::ramp_palette(), ice = assets::ice_palette();
  return in_ice_palette ? ice : ramps;
}

void write_previews(const std::filesystem::path& folder) {
  std::filesystem::create_directories(folder);
  const auto preview = [&folder](const std::string& name, const assets::canvas& c,
                                 const assets::palette& colours) {
    assets::write_preview_png((folder / name).string(), c, colours);
  };
  for (const picture& p : pictures)
    preview(std::string(p.name) + ".png", p.paint(), palette_of(p.in_ice_palette));
  const assets::palette &ramps = palette_of(false), &ice = palette_of(true);
  preview("korvan5_scroll.png", band_strips(assets::wave_scroll_records()), ramps);
  preview("korvan4_scroll.png", band_strips(assets::bottom_scroll_records()), ice);
  preview("korvan5_scroll_zoom.png", zoomed(band_strips(assets::wave_scroll_records())), ramps);
  preview("korvan4_scroll_zoom.png", zoomed(band_strips(assets::bottom_scroll_records())), ice);
}

std::string file_contents(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path.string());
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

void write_comparisons(const std::filesystem::path& before_folder,
                       const std::filesystem::path& folder) {
  std::filesystem::create_directories(folder);
  for (const picture& p : pictures) {
    const std::filesystem::path before_path = before_folder / (std::string(p.name) + ".pic");
    assets::canvas before;
    try {
      before = assets::canvas_from_picture_file(file_contents(before_path));
    } catch (const std::runtime_error& error) {
      throw std::runtime_error(before_path.string() + ": " + error.what());
    }
    assets::write_comparison_png((folder / (std::string(p.name) + ".png")).string(), before,
                                 p.paint(), palette_of(p.in_ice_palette));
  }
}

}  // namespace

int main(int argc, char** argv) {
  try {
    std::filesystem::path preview_folder, before_folder, compare_folder;
    bool usable = argc >= 2 && argv[1][0] != '-';
    for (int i = 2; usable && i < argc; ++i) {
      const std::string option = argv[i];
      if (option == "--preview" && i + 1 < argc && preview_folder.empty())
        preview_folder = argv[++i];
      else if (option == "--compare" && i + 2 < argc && compare_folder.empty())
        before_folder = argv[i + 1], compare_folder = argv[i + 2], i += 2;
      else
        usable = false;
    }
    if (!usable) {
      std::fprintf(stderr,
                   "usage: %s OUTPUT_DIR [--preview PREVIEW_DIR] [--compare BEFORE_DIR "
                   "COMPARE_DIR]\n",
                   argv[0]);
      return 2;
    }
    const std::filesystem::path folder = argv[1];
    std::filesystem::create_directories(folder);
    for (const assets::data_file& file : assets::all_data_files())
      write_file(folder / file.name, file.bytes);
    if (!preview_folder.empty()) write_previews(preview_folder);
    if (!compare_folder.empty()) write_comparisons(before_folder, compare_folder);
    return 0;
  } catch (const std::exception& error) {
    std::fprintf(stderr, "%s: %s\n", argv[0], error.what());
    return 1;
  }
}
