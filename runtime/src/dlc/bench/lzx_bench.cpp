// Our LZX decoder against Debian's libmspack on the same stream: prints the
// time of each and the ratio ours / libmspack (1.0 or less is the aim).
#include <chrono>
#include <cstdio>

#include "lzx_encoder.h"
#include "mspack_oab.h"

namespace {

using namespace tolva::dlc;
using Clock = std::chrono::steady_clock;

template <typename F>
double Best(int rounds, F run) {
  double best = 1e30;
  for (int i = 0; i < rounds; ++i) {
    const auto start = Clock::now();
    run();
    best = std::min(best, std::chrono::duration<double>(Clock::now() - start).count());
  }
  return best;
}

}  // namespace

int main() {
  const Bytes data = testing::Prose(0x20000, 11);
  std::vector<std::size_t> frame_starts;
  const Bytes content = testing::EncodeMixed(data, &frame_starts);
  const auto size = static_cast<std::uint32_t>(data.size());
  const Bytes chunk = testing::Chunk(0x20000, size, {{testing::Frames(content, data.size()), size}});
  const Bytes oab = testing::OabFile(content, frame_starts, data);
  if (DecompressChunk(chunk) != data) {
    std::fprintf(stderr, "lzx_bench: our decoder does not give the data back\n");
    return 1;
  }
  if (testing::MspackExpand(oab) != data) {
    std::fprintf(stderr, "lzx_bench: libmspack does not give the data back\n");
    return 1;
  }
  constexpr int kRounds = 30, kRepeat = 10;
  const double ours = Best(kRounds, [&] {
    for (int i = 0; i < kRepeat; ++i) (void)DecompressChunk(chunk);
  });
  const double theirs = Best(kRounds, [&] {
    for (int i = 0; i < kRepeat; ++i) (void)testing::MspackExpand(oab);
  });
  const double mb = double(data.size()) * kRepeat / (1 << 20);
  std::printf("LZX, %zu bytes (%zu compressed), best of %d rounds of %d:\n", data.size(), content.size(), kRounds,
              kRepeat);
  std::printf("  ours      %.3f ms  (%.0f MiB/s)\n", ours * 1000 / kRepeat, mb / ours);
  std::printf("  libmspack %.3f ms  (%.0f MiB/s)\n", theirs * 1000 / kRepeat, mb / theirs);
  std::printf("  ours / libmspack = %.2f\n", ours / theirs);
  return 0;
}
