// Our LZX decoder against libmspack's LZX decoder alone (lzxd: no container,
// no checksum) on the same streams, block kind by block kind, run by hand
// (not by ctest):
//
//   tolva_lzx_bench [--rounds R] [--kind K] [--only ours|lzxd]
//
// Kinds: stored blocks of odd lengths, verbatim blocks, aligned-offset
// blocks, mixed streams (all three kinds in one stream), each in 128 KiB and
// 32 KiB streams, and short mixed streams of 0.5-4 KiB. Per kind the two
// decoders take turns round by round; the median of the rounds' ratios
// ours / lzxd is the figure (1.0 or less is the aim). On a loaded machine
// wall time is noisy: --only runs one side's decoding once (for callgrind's
// instruction counts, e.g. `valgrind --tool=callgrind tolva_lzx_bench
// --kind verbatim --only ours --rounds 1`).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include "lzx_encoder.h"
#include "mspack_oab.h"

namespace {

using namespace tolva::dlc;
using Clock = std::chrono::steady_clock;

struct Stream {
  Bytes data;
  Bytes raw;    // the LZX bits, as lzxd reads them
  Bytes chunk;  // the same in our chunk layout
};

struct Kind {
  std::string name;
  std::vector<Stream> streams;
  std::size_t total = 0, compressed = 0;
};

// Uncompressed blocks whose lengths are mostly odd, so each is followed by
// its pad byte.
Bytes EncodeStored(const Bytes& data) {
  testing::LzxEncoder enc;
  static constexpr std::size_t kSizes[] = {4093, 12289, 777, 30001, 2048, 9999, 1};
  std::size_t at = 0;
  for (std::size_t k = 0; at < data.size(); ++k) {
    const std::size_t n = std::min(kSizes[k % std::size(kSizes)], data.size() - at);
    enc.Uncompressed(Bytes(data.begin() + static_cast<std::ptrdiff_t>(at),
                           data.begin() + static_cast<std::ptrdiff_t>(at + n)));
    at += n;
  }
  return enc.content();
}

Bytes Encode(const std::string& kind, const Bytes& data) {
  if (kind == "mixed" || kind == "short") return testing::EncodeMixed(data);
  if (kind == "stored") return EncodeStored(data);
  testing::LzxEncoder enc;
  if (kind == "verbatim") enc.Verbatim(testing::Tokenize(data));
  else enc.Aligned(testing::Tokenize(data));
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

std::string Load() {
  std::ifstream in("/proc/loadavg");
  std::string one, five, fifteen;
  in >> one >> five >> fifteen;
  return one + " " + five + " " + fifteen;
}

Kind Make(const std::string& name, std::uint32_t& seed) {
  Kind kind{name, {}, 0, 0};
  std::vector<std::size_t> sizes;
  if (name == "short") {
    for (int k = 0; k < 200; ++k) sizes.push_back(512 + (k * 733) % 3585);
  } else {
    sizes.assign(6, 0x20000);
    sizes.insert(sizes.end(), 12, 0x8000);
  }
  for (std::size_t size : sizes) {
    Stream s{testing::Prose(size, seed++), {}, {}};
    s.raw = Encode(name, s.data);
    const auto n = static_cast<std::uint32_t>(s.data.size());
    s.chunk = testing::Chunk(0x20000, n, {{testing::Frames(s.raw, n), n}});
    if (DecompressChunk(s.chunk) != s.data) fail("our decoder does not give a " + name + " stream back");
    if (testing::MspackLzx(s.raw, s.data.size()) != s.data) fail("lzxd does not give a " + name + " stream back");
    kind.total += s.data.size();
    kind.compressed += s.raw.size();
    kind.streams.push_back(std::move(s));
  }
  return kind;
}

[[gnu::noinline]] double Ours(const Kind& kind) {
  const auto start = Clock::now();
  for (const Stream& s : kind.streams) (void)DecompressChunk(s.chunk);
  return std::chrono::duration<double>(Clock::now() - start).count();
}

[[gnu::noinline]] double Theirs(const Kind& kind) {
  const auto start = Clock::now();
  for (const Stream& s : kind.streams) (void)testing::MspackLzx(s.raw, s.data.size());
  return std::chrono::duration<double>(Clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
  int rounds = 15;
  std::string only, pick;
  for (int i = 1; i + 1 < argc; i += 2) {
    if (!std::strcmp(argv[i], "--rounds")) rounds = std::max(1, std::atoi(argv[i + 1]));
    else if (!std::strcmp(argv[i], "--only")) only = argv[i + 1];
    else if (!std::strcmp(argv[i], "--kind")) pick = argv[i + 1];
  }

  std::vector<Kind> kinds;
  std::uint32_t seed = 1;
  for (const char* name : {"stored", "verbatim", "aligned", "mixed", "short"})
    if (pick.empty() || pick == name) kinds.push_back(Make(name, seed));
  if (kinds.empty()) fail("no kind " + pick);

  if (!only.empty()) {
    for (const Kind& kind : kinds)
      for (int r = 0; r < rounds; ++r) (void)(only == "lzxd" ? Theirs(kind) : Ours(kind));
    return 0;
  }

  std::printf("LZX, ours (DecompressChunk) against lzxd alone, %d rounds in turns, load before: %s\n", rounds,
              Load().c_str());
  std::printf("  %-9s %7s %9s %10s %10s %12s\n", "kind", "streams", "MiB", "ours ms", "lzxd ms", "ours/lzxd");
  bool ok = true;
  for (const Kind& kind : kinds) {
    std::vector<double> ours, theirs, ratios;
    for (int r = 0; r < rounds; ++r) {
      ours.push_back(Ours(kind));
      theirs.push_back(Theirs(kind));
      ratios.push_back(ours.back() / theirs.back());
    }
    const double ratio = median(ratios);
    ok = ok && ratio <= 1.0;
    std::printf("  %-9s %7zu %9.2f %10.2f %10.2f %12.2f\n", kind.name.c_str(), kind.streams.size(),
                double(kind.total) / (1 << 20), median(ours) * 1000, median(theirs) * 1000, ratio);
  }
  std::printf("  load after: %s; goal: ours/lzxd at most 1.00 on every kind: %s\n", Load().c_str(),
              ok ? "met" : "not met");
  return 0;
}
