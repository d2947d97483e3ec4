#include "assets/data_files.h"

#include <string_view>

#include "assets/ice_palette.h"
#include "assets/lettering.h"
#include "assets/pictures.h"
#include "assets/ramp_palette.h"

namespace assets {

const char* const wave_scroll_text =
    "Tesseric Korvan says hello!   You are watching KORVAN 5: sixteen colour ramps, four "
    "pictures and one wave to ride.   Every pixel and every word was made from scratch.   "
    "Greetings go out to Vexlin, to Drevhold and to every coder, pixel pusher and tracker "
    "musician keeping the scene alive ...   next stop: the ice!";

const char* const bottom_scroll_text =
    "Welcome to the ice!   Tesseric Korvan brings you KORVAN 4: a frozen lake under the "
    "northern lights, a glint across the snow, this scroller and a spinning outline still "
    "to come.   The palette is a map of 255 colours, twenty to a row, so every sparkle on "
    "the ice steps down to a darker shade of its own hue.   Press Esc if you feel cold, or "
    "sit back and watch the columns roll in.   Greetings to Vexlin, to Drevhold, to all the "
    "groups out there sharing their code, pixels and music, and to you for watching ...   "
    "wrap up warm!";

namespace {

// Records of twelve numbers, one to a line, each line ended by CR LF. The last line's
// CR LF goes with its last number, so the end of the file follows the last record.
std::string column_records_text(const std::vector<column_record>& records) {
  std::string text;
  for (const column_record& record : records) {
    for (std::size_t k = 0; k < record.size(); ++k) {
      if (k) text += ',';
      text += std::to_string(record[k]);
    }
    text += "\r\n";
  }
  return text;
}

// Blank columns that let the end of a text travel on into the screen before it stops.
void append_blank_columns(std::vector<column_record>& records, int count) {
  records.insert(records.end(), static_cast<std::size_t>(count), column_record{});
}

std::string palette_map_text() {
  const palette colours = ice_palette();
  std::string text;
  for (int entry = 0; entry <= 254; ++entry) {
    const display::rgb6 c = colours[entry];
    text += std::to_string(c.red * 4) + "," + std::to_string(c.green * 4) + "," +
            std::to_string(c.blue * 4) + "\r\n";
  }
  return text;
}

}  // namespace

std::vector<column_record> wave_scroll_records() {
  // Gold at the top of the letters through orange to red at their feet, with a violet
  // shadow that lifts them off the black band.
  const band_style style{{255, 254, 252, 250, 142, 140, 138, 136, 134, 132, 130, 129}, 211};
  std::vector<column_record> records = band_columns(std::string(2, ' ') + wave_scroll_text, style);
  append_blank_columns(records, 150);
  return records;
}

std::vector<column_record> bottom_scroll_records() {
  // White frost at the top of the letters deepening to ice blue, a violet shadow.
  const shade_path ice = ice_path(ice_ramp::ice);
  band_style style{{}, ice_path(ice_ramp::violet)[12]};
  for (int row = 0; row < 12; ++row)
    style.ink_by_row[row] = ice[ice.size() - 1 - static_cast<std::size_t>(row) * 3];
  std::vector<column_record> records = band_columns(bottom_scroll_text, style);
  append_blank_columns(records, 120);
  return records;
}

std::vector<data_file> all_data_files() {
  return {
      {"ovntro1.pic", picture_file_bytes(group_title_card())},
      {"ovntro.pic", picture_file_bytes(demo_title_card())},
      {"descene1.pic", picture_file_bytes(dusk_city())},
      {"loading.pic", picture_file_bytes(loading_screen())},
      {"korvan5.scr", column_records_text(wave_scroll_records())},
      {"ice.map", palette_map_text()},
      {"scape.pic", picture_file_bytes(ice_landscape())},
      {"korvan4.txt", column_records_text(bottom_scroll_records())},
      {"later.pic", picture_file_bytes(closing_picture())},
  };
}

}  // namespace assets
