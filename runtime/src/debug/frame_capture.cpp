#include "debug/frame_capture.h"

#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <system_error>
#include <thread>
#include <vector>

#include <fmt/format.h>

#include "rex/logging.h"

namespace tolva::hle_gfx {
namespace {

namespace fs = std::filesystem;

std::atomic<rex::ui::Presenter*> g_presenter{nullptr};

bool Capture(rex::ui::Presenter* presenter, rex::ui::RawImage& image) {
  return presenter->CaptureGuestOutput(image) && image.width != 0 && image.height != 0 &&
         image.stride >= std::size_t{image.width} * 4 && image.data.size() >= image.stride * (image.height - 1) +
                                                                                 std::size_t{image.width} * 4;
}

void CaptureLoop(rex::ui::Presenter* presenter, fs::path folder, int interval) {
  for (int frame = interval;; frame += interval) {
    // sleep_for resumes after a signal for the time left.
    std::this_thread::sleep_for(std::chrono::seconds(interval));
    rex::ui::RawImage image;
    if (Capture(presenter, image)) WritePpm(folder / FrameFileName(frame), image);
  }
}

}  // namespace

bool WritePpm(const fs::path& path, const rex::ui::RawImage& image) {
  fs::path temporary = path;
  temporary += fmt::format(".{}.tmp", ::getpid());
  std::FILE* file = std::fopen(temporary.c_str(), "wb");
  if (file == nullptr) return false;
  bool ok = std::fprintf(file, "P6\n%u %u\n255\n", image.width, image.height) > 0;
  std::vector<std::uint8_t> row(std::size_t{image.width} * 3);
  for (std::uint32_t y = 0; ok && y < image.height; ++y) {
    const std::uint8_t* source = image.data.data() + y * image.stride;
    for (std::uint32_t x = 0; x < image.width; ++x) {
      row[3 * x] = source[4 * x];
      row[3 * x + 1] = source[4 * x + 1];
      row[3 * x + 2] = source[4 * x + 2];
    }
    ok = std::fwrite(row.data(), 1, row.size(), file) == row.size();
  }
  ok = std::fclose(file) == 0 && ok;
  std::error_code ec;
  if (ok) fs::rename(temporary, path, ec);
  if (!ok || ec) {
    fs::remove(temporary, ec);
    return false;
  }
  return true;
}

int CaptureInterval(const char* every) {
  if (every == nullptr) return 5;
  int value = 0;
  std::string_view text(every);
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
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
  if (path.has_parent_path()) fs::create_directories(path.parent_path(), ec);
  if (!WritePpm(path, image)) return "cannot write " + file;
  return {};
}

void StartFrameCapture(rex::ui::Presenter* presenter) {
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
