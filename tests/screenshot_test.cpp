// PrintScreen's picture: where it goes and what it holds.
#include "platform/window/screenshot.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Gives a test an empty home of its own, with the process id in its name to keep parallel runs
// apart. The XDG variables are cleared so that the tester's own settings cannot decide the folder.
// HOME is not put back afterwards.
struct temporary_home {
  fs::path home = fs::temp_directory_path() / ("screenshot_test_" + std::to_string(getpid()));
  temporary_home() {
    fs::create_directories(home / ".config");
    setenv("HOME", home.c_str(), 1);
    unsetenv("XDG_CONFIG_HOME");
    unsetenv("XDG_PICTURES_DIR");
  }
  ~temporary_home() { fs::remove_all(home); }
};

TEST(Screenshot, PicturesFolderFollowsTheUserDirs) {
  temporary_home t;
  EXPECT_EQ(platform::pictures_folder(), t.home / "Pictures");
  // The unnamed stream closes at the end of the statement, so the text is on disk before the next
  // call reads it.
  std::ofstream(t.home / ".config" / "user-dirs.dirs")
      << "# comment\nXDG_DESKTOP_DIR=\"$HOME/Desktop\"\nXDG_PICTURES_DIR=\"$HOME/Bilder\"\n";
  EXPECT_EQ(platform::pictures_folder(), t.home / "Bilder");
  std::ofstream(t.home / ".config" / "user-dirs.dirs") << "XDG_PICTURES_DIR=\"$HOME/\"\n";
  EXPECT_EQ(platform::pictures_folder(), t.home / "Pictures");  // a disabled entry
  // The variable wins over the file, which still holds its entry.
  setenv("XDG_PICTURES_DIR", "/elsewhere/pictures", 1);
  EXPECT_EQ(platform::pictures_folder(), fs::path("/elsewhere/pictures"));
  unsetenv("XDG_PICTURES_DIR");
}

TEST(Screenshot, SavesA4To3PngIntoANewFolder) {
  temporary_home t;
  // Two pixels, red beside blue, given as palette indices.
  const platform::native_frame frame{2, 1, {0, 1}, {{255, 0, 0}, {0, 0, 255}}};
  const fs::path first = platform::save_screenshot(frame, 640, 480, "korvan5");
  const fs::path second = platform::save_screenshot(frame, 640, 480, "korvan5");
  // The fixture makes no Pictures folder, so saving has to create it.
  EXPECT_EQ(first.parent_path(), t.home / "Pictures");
  EXPECT_NE(first, second);  // never overwrites
  std::ifstream in(first, std::ios::binary);
  const std::vector<unsigned char> b{std::istreambuf_iterator<char>(in), {}};
  // A PNG opens with 8 signature bytes and a 25-byte IHDR chunk, 33 in all. The chunk's data
  // follows its length and type, at 8 + 4 + 4 = 16.
  ASSERT_GT(b.size(), 33u);
  EXPECT_EQ(std::vector<unsigned char>(b.begin(), b.begin() + 8),
            (std::vector<unsigned char>{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'}));
  auto big_endian = [&](int at) {
    return b[at] << 24 | b[at + 1] << 16 | b[at + 2] << 8 | b[at + 3];
  };
  EXPECT_EQ(big_endian(16), 640);  // the header's width and height
  EXPECT_EQ(big_endian(20), 480);
  EXPECT_EQ(b[24], 8);  // 8 bits per channel
  EXPECT_EQ(b[25], 2);  // RGB
}

TEST(Screenshot, AnUnwritableFolderIsReported) {
  temporary_home t;
  // No folder can be created under /proc, not even by root, so saving must throw.
  setenv("XDG_PICTURES_DIR", "/proc/no/such/folder", 1);
  const platform::native_frame frame{1, 1, {0}, {{0, 0, 0}}};
  EXPECT_ANY_THROW(platform::save_screenshot(frame, 4, 3, "korvan4"));
  unsetenv("XDG_PICTURES_DIR");
}

}  // namespace
