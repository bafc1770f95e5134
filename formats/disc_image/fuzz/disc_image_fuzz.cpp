// libFuzzer target: the input is a directory table and also the partition of an
// image from its descriptor on (the 64 KiB before it are zeros). Whatever the
// bytes, the reader must answer with entries or an error.
#include <sys/mman.h>
#include <unistd.h>

#include <array>
#include <cstdint>
#include <string>

#include "disc_image/disc_image.h"

namespace {

using tolva::disc_image::DiscImage;
using tolva::disc_image::Entry;

constexpr long kDescriptorOffset = 0x10000;

void explore(const DiscImage& image, const Entry& dir, int depth, int& budget) {
  auto entries = image.list(dir);
  if (!entries) return;
  for (const Entry& e : *entries) {
    if (--budget < 0) return;
    if (e.directory) {
      if (depth < 4) explore(image, e, depth + 1, budget);  // tables may link to each other
      continue;
    }
    auto reader = image.open_file(e);
    if (!reader) continue;
    std::array<std::uint8_t, 4096> buf;
    while (true) {
      auto n = reader->read(buf);
      if (!n || *n == 0) break;
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  (void)tolva::disc_image::parse_table({data, size});

  const int fd = ::memfd_create("image", MFD_CLOEXEC);
  if (fd < 0) return 0;
  if (::ftruncate(fd, kDescriptorOffset) == 0 &&
      ::pwrite(fd, data, size, kDescriptorOffset) == static_cast<ssize_t>(size)) {
    auto image = DiscImage::open("/proc/self/fd/" + std::to_string(fd));
    if (image && *image) {
      int budget = 512;
      explore(**image, (*image)->root(), 0, budget);
      for (const char* path : {"default.xex", "/DEFAULT.XEX", "DunGame\\CookedXbox360", "a/a/a/a/a/a"})
        (void)(*image)->find(path);
    }
  }
  ::close(fd);
  return 0;
}
