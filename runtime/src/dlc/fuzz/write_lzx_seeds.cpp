// Writes the LZX fuzz target's starting inputs: three bytes of expanded
// size, then a block stream of each kind the test encoder writes.
#include <vector>

#include "lzx_encoder.h"
#include "seed_folder.h"

namespace t = tolva::dlc::testing;
using tolva::dlc::Bytes;

namespace {

// The size goes out high byte first, as the fuzz target reads it back: 40000 is 0x009C40, so the
// bytes are 00 9C 40. The target takes it modulo 0x20001, so sizes up to 0x20000 come through
// unchanged.
Bytes Sized(std::size_t size, const Bytes& stream) {
  Bytes out{static_cast<std::uint8_t>(size >> 16), static_cast<std::uint8_t>(size >> 8), static_cast<std::uint8_t>(size)};
  out.insert(out.end(), stream.begin(), stream.end());
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  const auto dir = tolva::fuzz::SeedFolder(argc, argv);
  std::vector<Bytes> seeds;
  const Bytes prose = t::Prose(40000, 3);
  const Bytes small(prose.begin(), prose.begin() + 700);
  seeds.push_back(Sized(prose.size(), t::EncodeMixed(prose)));
  for (int kind = 0; kind < 3; ++kind) {
    t::LzxEncoder enc;
    if (kind == 0) enc.Verbatim(t::Tokenize(small));
    else if (kind == 1) enc.Aligned(t::Tokenize(small));
    else enc.Uncompressed(Bytes(small.begin(), small.begin() + 333));
    // The size is the encoder's own count, since the uncompressed kind takes 333 of the 700 bytes;
    // claiming 700 would make the decoder look for another block.
    seeds.push_back(Sized(enc.produced(), enc.content()));
  }
  t::LzxEncoder runs;
  runs.Verbatim(t::Tokenize(small), false);
  seeds.push_back(Sized(runs.produced(), runs.content()));
  t::LzxEncoder translated(true);
  translated.Verbatim(t::Tokenize(small));
  seeds.push_back(Sized(translated.produced(), translated.content()));
  int n = 0;
  // Push order sets the names, lzx0 to lzx5.
  for (const Bytes& seed : seeds) tolva::fuzz::WriteSeed(dir / ("lzx" + std::to_string(n++)), seed);
  return 0;
}
