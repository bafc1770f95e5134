// Any bytes as one LZX block stream (a 2^17-byte window): the first three
// bytes give the expanded size, the rest is the stream. Our decoder must
// expand to exactly that size or refuse, never touch memory outside its
// buffers, and agree byte for byte with libmspack's decoder on every stream
// both accept.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstdio>

#include "dlc/lzx.h"
#include "lzx_encoder.h"
#include "mspack_oab.h"

namespace {

using tolva::dlc::Bytes;

constexpr std::size_t kWindow = 0x20000;

// The x86 call translation, which libmspack undoes and we leave as it is,
// is on when the stream's first bit is set and the file size after it is
// not zero.
bool Translated(const Bytes& raw) {
  auto word = [&](std::size_t i) -> std::uint32_t {
    return 2 * i + 1 < raw.size() ? raw[2 * i] | std::uint32_t{raw[2 * i + 1]} << 8 : 0;
  };
  const std::uint64_t bits = std::uint64_t{word(0)} << 32 | std::uint64_t{word(1)} << 16 | word(2);
  return (bits >> 47 & 1) && (bits >> 15 & 0xFFFFFFFF) != 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 3) return 0;
  const std::size_t expanded = (std::size_t{data[0]} << 16 | std::size_t{data[1]} << 8 | data[2]) % (kWindow + 1);
  const Bytes raw(data + 3, data + size);
  const auto n = static_cast<std::uint32_t>(expanded);
  const auto ours = tolva::dlc::DecompressChunk(
      tolva::dlc::testing::Chunk(kWindow, n, {{tolva::dlc::testing::Frames(raw, expanded), n}}));
  if (ours && ours->size() != expanded) {
    std::fprintf(stderr, "expanded to %zu bytes, not %zu\n", ours->size(), expanded);
    std::abort();
  }
  if (!ours || expanded == 0 || Translated(raw)) return 0;
  const auto theirs = tolva::dlc::testing::MspackLzx(raw, expanded);
  if (theirs && *theirs != *ours) {
    std::size_t at = 0;
    while (at < expanded && (*theirs)[at] == (*ours)[at]) ++at;
    std::fprintf(stderr, "libmspack expands differently from byte %zu of %zu\n", at, expanded);
    std::abort();
  }
  return 0;
}
