// The still: one picture at the 4:3 size, the one on view at the end of the run (at
// --until, or the screen the program left), as a true-colour PNG: a screenshot made on
// the virtual clock, the same on every machine.
#include <png.h>

#include <cstdint>
#include <stdexcept>
#include <vector>

#include "platform/output_file.h"
#include "tools/recorder_output.h"
#include "tools/scaled_picture.h"

namespace tools {
namespace {

class still_output final : public recorder_output {
 public:
  still_output(const std::string& path, int width, int height, platform::look look)
      : path(path), file(path), picture(make_scaled_picture(width, height, look)) {}

  bool takes_pictures() const override { return true; }

  void close(machine::dots /*end*/, int /*hold_centiseconds*/, recorded_frame on_view) override {
    show_frame(picture, on_view.frame);
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(picture.width);
    image.height = static_cast<png_uint_32>(picture.height);
    image.format = PNG_FORMAT_RGB;
    png_alloc_size_t size = 0;
    const void* pixels = picture.pixels.data();
    if (!png_image_write_to_memory(&image, nullptr, &size, 0, pixels, 0, nullptr))
      throw platform::output_failure("cannot encode " + path + ": " + image.message);
    std::vector<std::uint8_t> bytes(size);
    if (!png_image_write_to_memory(&image, bytes.data(), &size, 0, pixels, 0, nullptr))
      throw platform::output_failure("cannot encode " + path + ": " + image.message);
    bytes.resize(size);
    file.write(bytes);
    file.commit();
  }

  std::vector<std::string> summary(const run_figures& /*run*/) const override {
    return {path + ": a still of " + std::to_string(picture.width) + "x" +
            std::to_string(picture.height)};
  }

 private:
  std::string path;
  platform::output_file file;
  scaled_picture picture;
};

static_assert(sizeof(platform::rgb8) == 3, "the PNG takes the pixels as they are");

}  // namespace

std::unique_ptr<recorder_output> make_still_output(const std::string& path, int width, int height,
                                                   platform::look look) {
  return std::make_unique<still_output>(path, width, height, look);
}

}  // namespace tools
