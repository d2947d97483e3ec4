// Drawing into a window of another program's. Plain Xlib, not SDL: SDL's window made
// from a foreign one (SDL_CreateWindowFrom) takes the window's events and, on a window it
// did not create, may change its attributes and cannot always make a renderer for it;
// XPutImage into the window's own visual draws into any TrueColor window, the root
// included, and asks nothing of it but its size.
#include "platform/x11/x11_presenter.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/frame_render.h"
#include "platform/frame_view.h"
#include "platform/pacer.h"
#include "services/errors.h"

namespace platform {
namespace {

// An X error on the window (it was destroyed under us) ends the run instead of the
// process, which Xlib's default handler would end.
int x_errors = 0;
int on_x_error(Display*, XErrorEvent*) {
  ++x_errors;
  return 0;
}

int shift_of(unsigned long mask) {
  int s = 0;
  while (mask && !(mask & 1)) {
    mask >>= 1;
    ++s;
  }
  return s;
}

class x11_presenter final : public presenter {
 public:
  x11_presenter(Display* display, Window window, const XWindowAttributes& attributes,
                bool log_frames)
      : display_(display),
        window_(window),
        visual_(attributes.visual),
        depth_(attributes.depth),
        width_(attributes.width),
        height_(attributes.height),
        log_frames_(log_frames) {
    gc_ = XCreateGC(display_, window_, 0, nullptr);
    // Only the window's size and its end are of interest: no input is read.
    XSelectInput(display_, window_, StructureNotifyMask | ExposureMask);
    red_shift_ = shift_of(visual_->red_mask);
    green_shift_ = shift_of(visual_->green_mask);
    blue_shift_ = shift_of(visual_->blue_mask);
  }

  ~x11_presenter() override {
    XFreeGC(display_, gc_);
    XCloseDisplay(display_);
  }

  void present(const display::display_state& state, machine::dots refresh_time) override {
    keep_pace(pace_, refresh_time);
    const view_key key = key_of_view(state, refresh_time);
    if (shown_ && !redraw_ && key == shown_key_) return;
    frame_ = render_native(state, refresh_time);
    shown_key_ = key;
    shown_ = true;
    draw();
    if (log_frames_) {
      std::fprintf(stderr, "korvan-saver: frame at %.9f s, %dx%d, hash %016llx\n",
                   machine::to_seconds(refresh_time), width_, height_,
                   static_cast<unsigned long long>(drawn_hash_));
    }
  }

  void pump() override {
    while (XPending(display_)) {
      XEvent event;
      XNextEvent(display_, &event);
      if (event.type == ConfigureNotify &&
          (event.xconfigure.width != width_ || event.xconfigure.height != height_)) {
        width_ = event.xconfigure.width;
        height_ = event.xconfigure.height;
        redraw_ = true;
      } else if (event.type == Expose) {
        redraw_ = true;
      } else if (event.type == DestroyNotify) {
        gone_ = true;
      }
    }
    if (gone_ || x_errors) services::end_program();
  }

 private:
  void draw() {
    redraw_ = false;
    if (width_ <= 0 || height_ <= 0) return;
    const std::vector<rgb8> scaled = scale_to_4_3(frame_, width_, height_);
    // FNV-1a of the colours put into the window, red, green and blue of each pixel in
    // turn, so that a test can tell which logged frame a dump of the window shows.
    drawn_hash_ = 0xcbf29ce484222325u;
    for (const rgb8& c : scaled) {
      for (std::uint8_t byte : {c.red, c.green, c.blue})
        drawn_hash_ = (drawn_hash_ ^ byte) * 0x100000001b3u;
    }
    pixels_.resize(static_cast<std::size_t>(width_) * static_cast<std::size_t>(height_));
    for (std::size_t i = 0; i < pixels_.size(); ++i) {
      pixels_[i] = static_cast<std::uint32_t>(scaled[i].red) << red_shift_ |
                   static_cast<std::uint32_t>(scaled[i].green) << green_shift_ |
                   static_cast<std::uint32_t>(scaled[i].blue) << blue_shift_;
    }
    XImage* image =
        XCreateImage(display_, visual_, static_cast<unsigned>(depth_), ZPixmap, 0,
                     reinterpret_cast<char*>(pixels_.data()), static_cast<unsigned>(width_),
                     static_cast<unsigned>(height_), 32, 0);
    if (!image) return;
    XPutImage(display_, window_, gc_, image, 0, 0, 0, 0, static_cast<unsigned>(width_),
              static_cast<unsigned>(height_));
    // The pixels are ours: the image must not free them.
    image->data = nullptr;
    XDestroyImage(image);
    XSync(display_, False);
  }

  Display* display_;
  Window window_;
  Visual* visual_;
  int depth_;
  int width_, height_;
  bool log_frames_;
  GC gc_{};
  int red_shift_ = 0, green_shift_ = 0, blue_shift_ = 0;
  pace pace_;
  native_frame frame_;
  std::vector<std::uint32_t> pixels_;
  std::uint64_t drawn_hash_ = 0;
  bool shown_ = false, redraw_ = false, gone_ = false;
  view_key shown_key_{};
};

}  // namespace

unsigned long parse_window_id(const char* text) {
  if (!text || !*text) return 0;
  errno = 0;
  char* end = nullptr;
  const unsigned long id = std::strtoul(text, &end, 0);
  if (errno != 0 || *end != '\0' || text[0] == '-' || text[0] == '+') return 0;
  return id;
}

std::unique_ptr<presenter> make_x11_presenter(const x11_target& target, bool log_frames,
                                              std::string& why_not) {
  Display* display = XOpenDisplay(nullptr);
  if (!display) {
    why_not = "cannot open the X display";
    return nullptr;
  }
  XSetErrorHandler(on_x_error);
  x_errors = 0;
  const Window window = target.root ? DefaultRootWindow(display) : target.window_id;
  XWindowAttributes attributes{};
  const Status found = XGetWindowAttributes(display, window, &attributes);
  XSync(display, False);
  if (!found || x_errors) {
    why_not = "no such window";
    XCloseDisplay(display);
    return nullptr;
  }
  // Host: only TrueColor visuals of 24 or 32 bits are drawn into, as every X server of
  // today gives its screens.
  if (attributes.visual->c_class != TrueColor || attributes.depth < 24) {
    why_not = "the window is not a 24-bit TrueColor window";
    XCloseDisplay(display);
    return nullptr;
  }
  return std::make_unique<x11_presenter>(display, window, attributes, log_frames);
}

}  // namespace platform
