/*
 * Copies the presenter's guest output into an image and writes it as a PPM file, once on request
 * or from a detached thread at a fixed interval. StartFrameCapture must come first, as it stores
 * the presenter that requests use. Both ways go through Capture, which vets the image, and
 * WritePpm, which trusts its sizes.
 */
#include "debug/frame_capture.h"

#include <atomic>
#include <charconv>
#include <chrono>
#include <cstdlib>
#include <system_error>
#include <thread>

#include <fmt/format.h>

#include "common/files.h"
#include "rex/logging.h"

namespace tolva::hle_gfx {
namespace {

namespace fs = std::filesystem;

std::atomic<rex::ui::Presenter*> g_presenter{nullptr};

bool Capture(rex::ui::Presenter* presenter, rex::ui::RawImage& image) {
  // The last row need not be padded to the stride: 2x2 pixels with a stride of 12 need 12 + 8 = 20
  // bytes. The zero checks come first, because height - 1 would wrap.
  return presenter->CaptureGuestOutput(image) && image.width != 0 && image.height != 0 &&
         image.stride >= std::size_t{image.width} * 4 && image.data.size() >= image.stride * (image.height - 1) +
                                                                                 std::size_t{image.width} * 4;
}

void CaptureLoop(rex::ui::Presenter* presenter, fs::path folder, int interval) {
  // Files are named by the seconds slept, so an interval of 5 gives 5, 10, 15; a failed capture
  // leaves a gap in the numbers. The loop has no end, so the presenter must outlive it.
  for (int frame = interval;; frame += interval) {
    // sleep_for resumes after a signal for the time left.
    std::this_thread::sleep_for(std::chrono::seconds(interval));
    rex::ui::RawImage image;
    if (Capture(presenter, image)) WritePpm(folder / FrameFileName(frame), image);
  }
}

}  // namespace

bool WritePpm(const fs::path& path, const rex::ui::RawImage& image) {
  std::string ppm = fmt::format("P6\n{} {}\n255\n", image.width, image.height);
  ppm.reserve(ppm.size() + std::size_t{image.width} * image.height * 3);
  for (std::uint32_t y = 0; y < image.height; ++y) {
    const std::uint8_t* source = image.data.data() + y * image.stride;
    // A pixel is four bytes in the image and three in the file; the fourth is dropped. Rows start
    // at multiples of the stride, which may exceed width * 4.
    for (std::uint32_t x = 0; x < image.width; ++x) ppm.append(reinterpret_cast<const char*>(source + 4 * x), 3);
  }
  // Captures come often and a lost one costs nothing: no flush to disk.
  return common::write_atomically(path, ppm, {.durable = false}).has_value();
}

int CaptureInterval(const char* every) {
  if (every == nullptr) return 5;
  int value = 0;
  std::string_view text(every);
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // "10" gives 10, and so does "10s", as text after the number is ignored. "abc", 0 and negative
  // values end up as 1.
  if (ec != std::errc() || text.empty()) value = 0;
  return value < 2 ? 1 : value;
}

std::string FrameFileName(int frame) { return fmt::format("frame_{:04d}.ppm", frame); }

std::string CaptureGuestOutputTo(const std::string& file) {
  rex::ui::Presenter* presenter = g_presenter.load();
  if (presenter == nullptr) return "no presenter to capture from";
  rex::ui::RawImage image;
  if (!Capture(presenter, image)) return "the game has no output to capture yet";
  fs::path path(file);
  std::error_code ec;
  // The error is not looked at here: without the folder the write below fails and reports it.
  if (path.has_parent_path()) fs::create_directories(path.parent_path(), ec);
  if (!WritePpm(path, image)) return "cannot write " + file;
  return {};
}

void StartFrameCapture(rex::ui::Presenter* presenter) {
  // Stored before the checks, so capture on request works without a capture folder.
  g_presenter.store(presenter);
  const char* dir = std::getenv("TOLVA_CAPTURE_DIR");
  if (presenter == nullptr || dir == nullptr || *dir == '\0') return;
  int interval = CaptureInterval(std::getenv("TOLVA_CAPTURE_EVERY"));
  fs::path folder(dir);
  std::error_code ec;
  fs::create_directories(folder, ec);
  rex::log::core()->info("[Tolva capture] Saving the game's output to {} every {} s", folder.string(), interval);
  std::thread(CaptureLoop, presenter, folder, interval).detach();
}

}  // namespace tolva::hle_gfx
