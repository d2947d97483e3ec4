// Holds an X window dump against a frame of korvan-record: the PNG at the mode's own size,
// scaled to the dump's size by the presenters' one scaling, must equal the dump exactly.
// With --hash, prints the hash of the dump's colours that korvan-saver --log-frames gives
// each frame it draws.
//   saver_frame_check DUMP PNG
//   saver_frame_check --hash DUMP
#include <png.h>

#include <cstdio>
#include <map>
#include <string>
#include <tuple>

#include "platform/frame_render.h"
#include "tests/xwd_dump.h"

int main(int argc, char** argv) {
  if (argc < 3) return 2;
  const bool hash_only = std::string(argv[1]) == "--hash";
  xwd::dump dump;
  std::string why_not;
  if (!xwd::read_dump(argv[hash_only ? 2 : 1], dump, why_not)) {
    std::fprintf(stderr, "%s\n", why_not.c_str());
    return 1;
  }
  if (hash_only) {
    std::uint64_t hash = 0xcbf29ce484222325u;
    for (const xwd::colour& c : dump.pixels) {
      for (int byte : {c.red, c.green, c.blue})
        hash = (hash ^ static_cast<std::uint64_t>(byte)) * 0x100000001b3u;
    }
    std::printf("%016llx\n", static_cast<unsigned long long>(hash));
    return 0;
  }
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, argv[2])) {
    std::fprintf(stderr, "cannot read %s\n", argv[2]);
    return 1;
  }
  image.format = PNG_FORMAT_RGB;
  std::vector<png_byte> rgb(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr)) {
    std::fprintf(stderr, "cannot decode %s\n", argv[2]);
    return 1;
  }
  // The frame as the presenters hold it: an index per pixel and the colour of each.
  platform::native_frame frame;
  frame.width = static_cast<int>(image.width);
  frame.height = static_cast<int>(image.height);
  std::map<std::tuple<int, int, int>, std::uint8_t> index_of;
  for (std::size_t i = 0; i < rgb.size(); i += 3) {
    const auto key = std::make_tuple(int(rgb[i]), int(rgb[i + 1]), int(rgb[i + 2]));
    auto found = index_of.find(key);
    if (found == index_of.end()) {
      if (frame.palette.size() == 256) {
        std::fprintf(stderr, "more than 256 colours in %s\n", argv[2]);
        return 1;
      }
      found = index_of.emplace(key, static_cast<std::uint8_t>(frame.palette.size())).first;
      frame.palette.push_back({rgb[i], rgb[i + 1], rgb[i + 2]});
    }
    frame.indices.push_back(found->second);
  }
  const std::vector<platform::rgb8> expected =
      platform::scale_to_4_3(frame, dump.width, dump.height);
  int differing = 0, first = -1;
  for (std::size_t i = 0; i < expected.size(); ++i) {
    const xwd::colour seen = dump.pixels[i];
    if (seen != xwd::colour{expected[i].red, expected[i].green, expected[i].blue}) {
      if (first < 0) first = static_cast<int>(i);
      ++differing;
    }
  }
  if (differing) {
    std::fprintf(stderr, "%d pixels differ, the first at (%d, %d)\n", differing, first % dump.width,
                 first / dump.width);
    return 1;
  }
  std::printf("the window shows the frame exactly (%dx%d from %ux%u)\n", dump.width, dump.height,
              image.width, image.height);
  return 0;
}
