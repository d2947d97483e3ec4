/*
 * Writes captured frames as numbered PNG and text files, with an index of times in each folder.
 * add() leaves encoding and writing to a job pool but notes the frame's time in the index on the
 * calling thread, so an index follows the order of the calls. A repeated picture shares the PNG
 * bytes of its first job through a future. finish() belongs after the last add(), since it waits
 * for the pool before it commits the indexes.
 */
#include "tools/frame_files.h"

#include <cstdio>

#include "platform/font.h"
#include "tools/output_paths.h"
#include "tools/png_writer.h"

namespace tools {
namespace {

// Pads to six digits: frame 42 with "png" gives "/000042.png" after the folder, and a number above
// 999999 just grows longer.
std::string numbered(const std::string& folder, long number, const char* extension) {
  char name[32];
  std::snprintf(name, sizeof name, "/%06ld.%s", number, extension);
  return folder + name;
}

constexpr const char* index_name = "/frames.txt";
constexpr const char* index_heading =
    "# frame, the virtual time from which it was on view in seconds, and the same in dots\n"
    "# (periods of the 25.175 MHz pixel clock)\n";

}  // namespace

std::string text_screen(const display::display_state& state) {
  const int columns = state.mode->text_columns, rows = state.mode->text_rows;
  const auto& cells = state.text_pages[state.visible_page];
  std::string out;
  for (int r = 0; r < rows; ++r) {
    for (int c = 0; c < columns; ++c)
      platform::append_utf8(out, platform::unicode_of(cells[r * columns + c].character));
    out += '\n';
  }
  return out;
}

frame_files::frame_files(std::string png, std::string text, int workers)
    : png_folder(std::move(png)), text_folder(std::move(text)) {
  // With neither folder named no pool is made, which is what finish() tests.
  if (!writes_anything()) return;
  if (!png_folder.empty()) {
    prepare_folder(png_folder);
    png_index.emplace(png_folder + index_name);
    png_index->write(std::string(index_heading));
  }
  if (!text_folder.empty()) {
    prepare_folder(text_folder);
    text_index.emplace(text_folder + index_name);
    text_index->write(std::string(index_heading));
  }
  pool.emplace(workers);
}

void frame_files::list(platform::output_file& index, long number, machine::dots time) {
  char line[80];
  const int n = std::snprintf(line, sizeof line, "%06ld %.6f %lld\n", number,
                              machine::to_seconds(time), static_cast<long long>(time));
  index.write(line, static_cast<std::size_t>(n));
}

void frame_files::add(long number, machine::dots time, const display::display_state& state,
                      const platform::native_frame& frame, long generation) {
  using bytes = std::shared_ptr<const std::vector<std::uint8_t>>;
  if (!png_folder.empty()) {
    std::string path = numbered(png_folder, number, "png");
    if (generation != png_generation) {
      // A new picture: compressed once, by the first job that writes it.
      auto made = std::make_shared<std::promise<bytes>>();
      png_bytes = made->get_future().share();
      png_generation = generation;
      // The job can run after this call has returned, so it takes its own copy of the frame.
      pool->submit([made, copy = frame, path = std::move(path)] {
        // A failed encoding goes into the promise, so that jobs waiting for these bytes fail with
        // the same error. If only the write failed, the promise already has its value and
        // set_exception throws future_error, which is dropped so that the first error is the one
        // rethrown.
        try {
          auto encoded = std::make_shared<const std::vector<std::uint8_t>>(encode_png(copy));
          made->set_value(encoded);
          platform::write_whole_file(path, *encoded);
        } catch (...) {
          try {
            made->set_exception(std::current_exception());
          } catch (const std::future_error&) {
          }
          throw;
        }
      });
    } else {
      pool->submit([encoded = png_bytes, path = std::move(path)] {
        platform::write_whole_file(path, *encoded.get());
      });
    }
    list(*png_index, number, time);
  }
  if (!text_folder.empty() && state.mode->mode == 0) {
    // The text is made before the job is submitted, so the job does not depend on the caller's
    // state.
    pool->submit([text = text_screen(state), path = numbered(text_folder, number, "txt")] {
      platform::write_whole_file(path,
                                 {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()});
    });
    list(*text_index, number, time);
  }
}

void frame_files::finish() {
  if (!pool) return;
  pool->wait();
  if (png_index) png_index->commit();
  if (text_index) text_index->commit();
}

}  // namespace tools
