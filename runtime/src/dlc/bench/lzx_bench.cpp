// Our LZX decoder against libmspack's LZX decoder alone (no container, no
// checksum) on the same streams, run by hand (not by ctest):
//
//   tolva_lzx_bench [--rounds R]
//
// The streams come to several MiB: verbatim, aligned and uncompressed blocks
// mixed in one stream, and streams of each block type alone, each in 128 KiB
// blocks and in 32 KiB ones (our chunks always use a 2^17-byte window, so the
// streams differ in how much history a block has, not in the window). The two
// decoders take turns round by round; the median of the rounds' ratios ours /
// libmspack is the figure (1.0 or less is the aim).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "lzx_encoder.h"
#include "mspack_oab.h"

namespace {

using namespace tolva::dlc;
using Clock = std::chrono::steady_clock;

struct Stream {
  std::string kind;
  Bytes data;
  Bytes raw;    // the LZX bits, as libmspack reads them
  Bytes chunk;  // the same in our chunk layout
};

Bytes Encode(const std::string& kind, const Bytes& data) {
  if (kind == "mixed") return testing::EncodeMixed(data);
  testing::LzxEncoder enc;
  if (kind == "verbatim") enc.Verbatim(testing::Tokenize(data));
  else if (kind == "aligned") enc.Aligned(testing::Tokenize(data));
  else enc.Uncompressed(data);
  return enc.content();
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

void fail(const std::string& what) {
  std::fprintf(stderr, "tolva_lzx_bench: %s\n", what.c_str());
  std::exit(1);
}

}  // namespace

int main(int argc, char** argv) {
  int rounds = 15;
  for (int i = 1; i + 1 < argc; i += 2)
    if (!std::strcmp(argv[i], "--rounds")) rounds = std::max(1, std::atoi(argv[i + 1]));

  std::vector<Stream> streams;
  std::size_t total = 0, compressed = 0;
  std::uint32_t seed = 1;
  for (std::size_t block : {std::size_t{0x20000}, std::size_t{0x8000}}) {
    for (const char* kind : {"mixed", "verbatim", "aligned", "uncompressed"}) {
      const int count = std::string(kind) == "uncompressed" ? 2 : block == 0x20000 ? 6 : 12;
      for (int k = 0; k < count; ++k) {
        Stream s{kind, testing::Prose(block, seed++), {}, {}};
        s.raw = Encode(kind, s.data);
        const auto size = static_cast<std::uint32_t>(s.data.size());
        s.chunk = testing::Chunk(0x20000, size, {{testing::Frames(s.raw, size), size}});
        if (DecompressChunk(s.chunk) != s.data) fail("our decoder does not give a " + s.kind + " stream back");
        if (testing::MspackLzx(s.raw, s.data.size()) != s.data)
          fail("libmspack does not give a " + s.kind + " stream back");
        total += s.data.size();
        compressed += s.raw.size();
        streams.push_back(std::move(s));
      }
    }
  }

  std::vector<double> ours, theirs, ratios;
  for (int r = 0; r < rounds; ++r) {
    auto start = Clock::now();
    for (const Stream& s : streams) (void)DecompressChunk(s.chunk);
    ours.push_back(std::chrono::duration<double>(Clock::now() - start).count());
    start = Clock::now();
    for (const Stream& s : streams) (void)testing::MspackLzx(s.raw, s.data.size());
    theirs.push_back(std::chrono::duration<double>(Clock::now() - start).count());
    ratios.push_back(ours.back() / theirs.back());
  }
  const double mib = double(total) / (1 << 20);
  std::printf("LZX, %zu streams, %.1f MiB (%.1f MiB compressed), %d interleaved rounds:\n", streams.size(), mib,
              double(compressed) / (1 << 20), rounds);
  std::printf("  ours      %8.2f ms  (%.0f MiB/s), median\n", median(ours) * 1000, mib / median(ours));
  std::printf("  libmspack %8.2f ms  (%.0f MiB/s), median\n", median(theirs) * 1000, mib / median(theirs));
  std::printf("  ours / libmspack, median of the rounds' ratios = %.2f  (goal: at most 1.00)\n", median(ratios));
  return 0;
}
