// Damaged packages and chunks, many at random: the readers must answer with
// a result or a FormatError (no other exception, no read out of bounds; the
// sanitizer build checks the latter).
#include <gtest/gtest.h>

#include <climits>
#include <random>

#include "dlc/lzx.h"
#include "dlc/ue3.h"
#include "lzx_encoder.h"
#include "package_builder.h"

namespace tolva::dlc::ue3 {
namespace {

using testing::PackageBuilder;

// A class body written by hand. Counts must agree with what follows them: the 4 that ends the
// first row is the length of the script bytes. Name indexes are raw numbers, so they depend on the
// order in which RichPackage adds its names.
Bytes ClassBlob() {
  Writer w;
  for (std::int32_t v : {1, 0, -2, 3, 12, 4}) w.I32(v);
  w.Raw({0x0B, 0x53, 0x04, 0x0B});  // script
  w.U32(1);
  w.U16(2);
  w.U32(3);
  w.I32(1);  // one function map entry
  w.WriteName({2, 0});
  w.I32(3);
  w.U32(0);
  w.I32(0);
  w.WriteName({0, 0});
  w.I32(1);  // one component
  w.WriteName({4, 0});
  w.I32(3);
  w.I32(0);  // no interfaces
  w.WriteName({0, 0});
  w.I32(3);
  // A member is not moved on return by itself; without std::move the buffer would be copied.
  return std::move(w.b);
}

// Each tag is name, type, size, array index and value, and None ends the run. The bool has size 0
// with its value byte after the header, and the struct's size of 2 covers the raw bytes but not
// the struct name before them.
Bytes TagRun(PackageBuilder& p) {
  Writer w;
  w.WriteName({p.N("Health"), 0});
  w.WriteName({p.N("IntProperty"), 0});
  w.I32(4);
  w.I32(0);
  w.I32(100);
  w.WriteName({p.N("bAlive"), 0});
  w.WriteName({p.N("BoolProperty"), 0});
  w.I32(0);
  w.I32(0);
  w.U8(1);
  w.WriteName({p.N("Where"), 0});
  w.WriteName({p.N("StructProperty"), 0});
  w.I32(2);
  w.I32(0);
  w.WriteName({p.N("Vector"), 0});
  w.Raw({7, 7});
  w.WriteName({p.N("None"), 0});
  return std::move(w.b);
}

Bytes RichPackage() {
  PackageBuilder p;
  p.N("None");
  p.AddName("W\xC4\x80ide", true);
  const std::int32_t core = p.Import("Core", "Package", 0, "Core");
  const std::int32_t object = p.Import("Core", "Class", core, "Object");
  const std::int32_t cls = p.Export(0, 0, "DunPawn", ClassBlob());
  // Refers to the export added last, so these two lines have to stay directly after that call.
  p.exports.back().super = object;
  p.exports.back().net_counts = {3, 4};
  const Bytes tags = TagRun(p);
  p.Export(cls, 0, "Default__DunPawn", tags);
  p.Export(object, 1, "Inner", {1, 2, 3});
  p.generations = {{2, 3, 4}, {3, 9, 5}};
  return p.Build();
}

// Everything a caller can ask of a package, over every index and some beyond.
void Explore(const Package& pkg) {
  // Swallows FormatError and nothing else, one query at a time: a refused query does not keep the
  // next from running, and other exceptions still fail the test.
  const auto guard = [](auto&& f) {
    try {
      f();
    } catch (const FormatError&) {
    }
  };
  const auto exports = static_cast<std::int32_t>(pkg.exports().size());
  const auto imports = static_cast<std::int32_t>(pkg.imports().size());
  // Exports count up from 1 and imports down from -1, with 0 for no object. Two imports and three
  // exports give -4 to 5, two past either end.
  for (std::int32_t i = -imports - 2; i <= exports + 2; ++i) {
    guard([&] { pkg.ObjName(i); });
    guard([&] { pkg.Outer(i); });
    guard([&] { pkg.Path(i); });
    guard([&] { pkg.ClassName(i); });
    guard([&] { pkg.Children(i); });
    guard([&] {
      const Bytes data = pkg.Data(i);
      guard([&] { ParseClass(data); });
      guard([&] { ParseTags(pkg, data, 0, nullptr); });
    });
  }
  // INT_MIN has no positive counterpart in an int, so turning it into an import index by negation
  // would overflow.
  for (const std::int32_t i : {INT_MIN, INT_MAX}) {
    guard([&] { pkg.ObjName(i); });
    guard([&] { pkg.Data(i); });
  }
  // Not guarded: looking up the package's own names should not throw, and for the undamaged
  // package an exception here fails the test.
  for (const std::string& name : pkg.names()) {
    pkg.NameIndex(name);
    pkg.FindClass(name);
    pkg.Find(name);
  }
}

void Damage(Bytes& b, std::mt19937& rng) {
  static const std::uint32_t kValues[] = {0, 1, 0xFFFFFFFF, 0x80000000, 0x7FFFFFFF, 0x10000, 0xFFFFFFF0};
  // The remainders below would divide by zero on an empty buffer, which an earlier cut can leave.
  if (b.empty()) return;
  switch (rng() % 4) {
    case 0:  // flip a few bytes
      for (int n = 1 + static_cast<int>(rng() % 4); n > 0; --n) b[rng() % b.size()] ^= static_cast<std::uint8_t>(1 + rng() % 255);
      break;
    case 1:  // an extreme 32-bit field
      if (b.size() >= 4) {
        // Picks an aligned start whose four bytes all fit: with 10 bytes the draw is 0 to 6,
        // rounded down to 0 or 4, so byte 7 is the last one written. The value goes in with its
        // high byte first.
        const std::size_t at = (rng() % (b.size() - 3)) & ~std::size_t{3};
        const std::uint32_t v = kValues[rng() % std::size(kValues)];
        for (int i = 0; i < 4; ++i) b[at + i] = static_cast<std::uint8_t>(v >> (24 - 8 * i));
      }
      break;
    case 2:  // cut
      b.resize(rng() % b.size());
      break;
    default:  // a run of random bytes
      for (std::size_t at = rng() % b.size(), n = 1 + rng() % 16; n > 0 && at < b.size(); --n, ++at)
        b[at] = static_cast<std::uint8_t>(rng());
  }
}

TEST(Corruption, DamagedPackagesFailWithFormatErrors) {
  const Bytes good = RichPackage();
  Explore(Package(good));  // the undamaged package reads whole
  // A fixed seed gives the same damage on every run, so a failing round can be repeated.
  std::mt19937 rng(20261231);
  int refused = 0;
  for (int round = 0; round < 4000; ++round) {
    Bytes b = good;
    Damage(b, rng);
    if (rng() % 3 == 0) Damage(b, rng);
    try {
      const Package pkg(b);
      Explore(pkg);
    } catch (const FormatError&) {
      ++refused;
    }
  }
  // Guards against damage too mild to test anything: at least one package has to be refused.
  EXPECT_GT(refused, 0);
}

TEST(Corruption, DamagedChunksDecodeOrAreRefused) {
  const Bytes package = RichPackage();
  Bytes prose;
  while (prose.size() < 100000) prose.insert(prose.end(), package.begin(), package.end());
  prose.resize(100000);  // one chunk block
  const Bytes mixed = dlc::testing::EncodeMixed(prose);
  // One chunk with stored data and one with compressed data, so that damage reaches both ways of
  // decoding.
  const Bytes chunks[] = {
      PackStored(package),
      dlc::testing::Chunk(0x20000, static_cast<std::uint32_t>(prose.size()),
                     {{dlc::testing::Frames(mixed, prose.size()), static_cast<std::uint32_t>(prose.size())}}),
  };
  std::mt19937 rng(31122026);
  for (const Bytes& good : chunks) {
    ASSERT_TRUE(DecompressChunk(good).has_value());
    for (int round = 0; round < 1500; ++round) {
      Bytes b = good;
      Damage(b, rng);
      // Called outside the try: a refused chunk has to come back as an empty result, and an
      // exception would fail the test.
      const auto out = DecompressChunk(b);
      if (!out) continue;
      try {
        // Damaged data can still decode, to wrong bytes, and the package reader has to cope with
        // those as well.
        Explore(Package(*out));
      } catch (const FormatError&) {
      }
    }
  }
}

}  // namespace
}  // namespace tolva::dlc::ue3
