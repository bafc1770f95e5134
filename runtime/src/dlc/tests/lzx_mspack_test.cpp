// Our LZX decoder against Debian's libmspack on streams the test encoder
// writes: both must expand each stream to the same bytes.
#include <gtest/gtest.h>

#include <functional>
#include <random>

#include "lzx_encoder.h"
#include "mspack_oab.h"

namespace tolva::dlc {
namespace {

using testing::Chunk;
using testing::Frames;
using testing::LzxEncoder;
using testing::Tokenize;

// Single letters picked from a 16-character string, with about one byte in seven fully random: few
// long matches, but uneven symbol counts.
Bytes Noise(std::size_t n, std::uint32_t seed) {
  std::mt19937 rng(seed);
  Bytes b(n);
  for (auto& x : b) x = static_cast<std::uint8_t>(rng() % 7 == 0 ? rng() : "Dunmere package "[rng() % 16]);
  return b;
}

Bytes Part(const Bytes& data, std::size_t from, std::size_t n) {
  return Bytes(data.begin() + static_cast<std::ptrdiff_t>(from), data.begin() + static_cast<std::ptrdiff_t>(from + n));
}

// Both decoders on one stream of `data`.
void Same(const std::string& what, const Bytes& content, const std::vector<std::size_t>& frame_starts,
          const Bytes& data) {
  const auto size = static_cast<std::uint32_t>(data.size());
  // Both decoders get the same content in different wrappings: ours in frames cut by Frames(),
  // libmspack's with the frame starts the encoder recorded.
  const auto ours = DecompressChunk(Chunk(0x20000, size, {{Frames(content, data.size()), size}}));
  const auto theirs = testing::MspackExpand(testing::OabFile(content, frame_starts, data));
  // A failed ASSERT leaves only this helper, so the caller's remaining cases still run.
  ASSERT_TRUE(theirs) << what << ": libmspack refused the stream";
  ASSERT_TRUE(ours) << what << ": our decoder refused the stream";
  EXPECT_TRUE(*theirs == data) << what;
  EXPECT_TRUE(*ours == *theirs) << what;
}

TEST(LzxAgainstMspack, StoredAndCompressedBlocksOfOddAndEvenLengthsExpandAlike) {
  const Bytes data = Noise(100001, 7);
  struct Case {
    std::string what;
    std::function<Bytes(LzxEncoder&)> write;  // the encoded bytes of `data`'s start; gives how many
  };
  auto stored = [&](std::vector<std::size_t> lengths) {
    // lengths is captured by value because the returned function outlives the call to stored().
    return [&data, lengths](LzxEncoder& enc) {
      std::size_t at = 0;
      for (std::size_t n : lengths) {
        enc.Uncompressed(Part(data, at, n), {1, 1, 1});
        at += n;
      }
      return Part(data, 0, at);
    };
  };
  const Case cases[] = {
      {"one odd stored block", stored({4097})},
      {"odd stored blocks one after another", stored({1, 3, 333, 4095, 7})},
      {"an odd stored block across a frame", stored({40001, 2})},
      {"an even stored block", stored({5000})},
      {"stored, then verbatim after an odd length", [&](LzxEncoder& enc) {
         enc.Uncompressed(Part(data, 0, 777), {1, 1, 1});
         // 777 + 20000 stays below 32768. Tokenize() counts frames from the start of rest, so its
         // limit would be off by 777 bytes if the block reached a frame end.
         const Bytes rest = Part(data, 777, 20000);
         enc.Verbatim(Tokenize(rest));
         return Part(data, 0, 20777);
       }},
      {"verbatim, aligned and stored blocks mixed", [&](LzxEncoder&) { return Bytes{}; }},
  };
  for (const Case& c : cases) {
    // A fresh encoder for each case, as registers and code lengths carry over between blocks.
    LzxEncoder enc;
    Bytes original = c.write(enc);
    Bytes content = enc.content();
    std::vector<std::size_t> starts = enc.frame_starts();
    // An empty result marks the mixed case. EncodeMixed() runs its own encoder, so content and
    // frame starts are both replaced.
    if (original.empty()) {
      original = Part(data, 0, 99999);
      content = testing::EncodeMixed(original, &starts);
    }
    Same(c.what, content, starts, original);
  }
}

}  // namespace
}  // namespace tolva::dlc
