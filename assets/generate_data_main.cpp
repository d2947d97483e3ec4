// Writes the bundled data of both programs into a folder:
//   korvan-generate-data OUTPUT_DIR [--preview PREVIEW_DIR]
// With --preview it also writes each picture as a PNG in its palette, to look at.
#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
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

void write_previews(const std::filesystem::path& folder) {
  std::filesystem::create_directories(folder);
  const assets::palette ramps = assets::ramp_palette();
  const assets::palette ice = assets::ice_palette();
  const auto preview = [&folder](const char* name, const assets::canvas& c,
                                 const assets::palette& colours) {
    assets::write_preview_png((folder / name).string(), c, colours);
  };
  preview("ovntro1.png", assets::group_title_card(), ramps);
  preview("ovntro.png", assets::demo_title_card(), ramps);
  preview("descene1.png", assets::dusk_city(), ramps);
  preview("loading.png", assets::loading_screen(), ramps);
  preview("korvan5_scroll.png", band_strips(assets::wave_scroll_records()), ramps);
  preview("korvan4_scroll.png", band_strips(assets::bottom_scroll_records()), ice);
  preview("korvan5_scroll_zoom.png", zoomed(band_strips(assets::wave_scroll_records())), ramps);
  preview("korvan4_scroll_zoom.png", zoomed(band_strips(assets::bottom_scroll_records())), ice);
  preview("scape.png", assets::ice_landscape(), ice);
  preview("later.png", assets::closing_picture(), ice);
}

}  // namespace

int main(int argc, char** argv) {
  try {
    if (argc != 2 && !(argc == 4 && std::string(argv[2]) == "--preview")) {
      std::fprintf(stderr, "usage: %s OUTPUT_DIR [--preview PREVIEW_DIR]\n", argv[0]);
      return 2;
    }
    const std::filesystem::path folder = argv[1];
    std::filesystem::create_directories(folder);
    for (const assets::data_file& file : assets::all_data_files())
      write_file(folder / file.name, file.bytes);
    if (argc == 4) write_previews(argv[3]);
    return 0;
  } catch (const std::exception& error) {
    std::fprintf(stderr, "%s: %s\n", argv[0], error.what());
    return 1;
  }
}
