/*
 * Ties each video kind to a file extension through one table, which both lookups scan from the
 * top, so a kind missing from it has no extension and cannot be asked for by name.
 */
#include <cstring>
#include <stdexcept>

#include "tools/video_writer.h"

namespace tools {
namespace {

struct named_kind {
  video_kind kind;
  const char* extension;
};
constexpr named_kind kinds[] = {
    {video_kind::mp4, ".mp4"}, {video_kind::webm, ".webm"}, {video_kind::mkv, ".mkv"}};

}  // namespace

video_kind video_kind_of(const std::string& path) {
  for (const named_kind& k : kinds) {
    const std::size_t n = std::strlen(k.extension);
    // The match is case-sensitive and needs something before the extension: ".mp4" alone, with
    // size 4 and n 4, is refused.
    if (path.size() > n && path.compare(path.size() - n, n, k.extension) == 0) return k.kind;
  }
  throw std::invalid_argument("a video file's name ends in .mp4, .webm or .mkv: '" + path + "'");
}

const char* extension_of(video_kind kind) {
  for (const named_kind& k : kinds)
    if (k.kind == kind) return k.extension;
  return "";
}

}  // namespace tools
