/*
 * Passes pictures on to an encoder made by a module that is loaded at run time. The constructor
 * either ends with an encoder in place or throws, so add and finish use it without a check.
 */
#include "tools/video_writer.h"

#include "platform/modules.h"
#include "platform/output_file.h"

namespace tools {

bool video_files_supported() { return KORVAN_VIDEO_FILES != 0; }

video_writer::video_writer(const std::string& path, int width, int height, frame_rate rate) {
  // Called only for its throw: a name with another extension is refused before the build or the
  // module is looked at.
  video_kind_of(path);
  if (!video_files_supported())
    throw platform::output_failure("cannot write " + path +
                                   ": this korvan-record was built without FFmpeg's libraries "
                                   "(libavformat-dev, libavcodec-dev); install them with "
                                   "tools/install-dependencies and build again");
  std::string why_not;
  const auto make = reinterpret_cast<video_module_function>(
      platform::module_function(video_module_file, video_module_entry, why_not));
  if (!make)
    throw platform::output_failure("cannot write " + path +
                                   ": video files need FFmpeg's libraries, and " + why_not);
  // The encoder the module makes is owned here from now on.
  encoder.reset(make(path, width, height, rate));
}

video_writer::~video_writer() = default;

void video_writer::add(const std::vector<platform::rgb8>& pixels, platform::pixel_rect changed) {
  encoder->add(pixels, changed);
  ++written;
}

void video_writer::finish() { encoder->finish(); }

}  // namespace tools
