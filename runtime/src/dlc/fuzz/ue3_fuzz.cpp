// libFuzzer target: the input is a package and also a compressed chunk.
// Whatever the bytes, the readers must answer with a result or a FormatError.
#include <climits>
#include <cstdint>
#include <string>

#include "dlc/lzx.h"
#include "dlc/ue3.h"

namespace {

using tolva::dlc::ue3::Bytes;
using tolva::dlc::ue3::FormatError;
using tolva::dlc::ue3::Package;

// A chunk's output is as large as its block table says; the harness keeps
// that small so that a run measures the decoder, not the allocator.
constexpr std::uint64_t kMaxOutput = 32u << 20;

std::uint32_t Be32(const Bytes& b, std::size_t at) {
  return std::uint32_t{b[at]} << 24 | std::uint32_t{b[at + 1]} << 16 | std::uint32_t{b[at + 2]} << 8 | b[at + 3];
}

bool ClaimsLittle(const Bytes& b) {
  std::uint64_t sum = 0;
  for (std::size_t at = 16; at + 8 <= b.size(); at += 8) sum += Be32(b, at + 4);
  return sum <= kMaxOutput;
}

template <typename F>
void Guard(F&& f) {
  try {
    f();
  } catch (const FormatError&) {
  }
}

void Explore(const Bytes& bytes) {
  Guard([&] {
    const Package pkg(bytes);
    const auto exports = static_cast<std::int32_t>(pkg.exports().size());
    const auto imports = static_cast<std::int32_t>(pkg.imports().size());
    for (std::int32_t i = -imports - 1; i <= exports + 1; ++i) {
      Guard([&] { pkg.Path(i); });
      Guard([&] { pkg.ClassName(i); });
      Guard([&] { pkg.Children(i); });
      Guard([&] {
        const Bytes data = pkg.Data(i);
        Guard([&] { tolva::dlc::ue3::ParseClass(data); });
        Guard([&] { tolva::dlc::ue3::ParseTags(pkg, data, 0, nullptr); });
      });
    }
    Guard([&] { pkg.ObjName(INT_MIN); });
    for (const std::string& name : pkg.names()) {
      pkg.FindClass(name);
      pkg.Find(name);
    }
  });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const Bytes bytes(data, data + size);
  Explore(bytes);
  if (ClaimsLittle(bytes)) {
    if (const auto out = tolva::dlc::DecompressChunk(bytes)) Explore(*out);
  }
  return 0;
}
