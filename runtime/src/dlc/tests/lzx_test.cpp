/*
 * Tests DecompressChunk() and PackStored() on whole chunks built in memory. Most streams come from
 * LzxEncoder, go through Frames() and Chunk(), and are compared with Expand(), which works out the
 * tokens without any LZX coding. Other tests pack bits by hand or damage a good chunk to see which
 * input is refused and which is read as far as it goes. The PackStored() tests pin its exact bytes
 * and then send its output back through the decoder.
 */
#include "dlc/lzx.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <random>

#include "lzx_encoder.h"

namespace tolva::dlc {
namespace {

using testing::BitWriter;
using testing::Chunk;
using testing::ChunkBlock;
using testing::Frames;
using testing::Lit;
using testing::LzxEncoder;
using testing::Match;
using testing::Prose;
using testing::Token;

// The uncompressed size of a full block, 131072 bytes or four frames.
constexpr std::uint32_t kBlock = 0x20000;

// What the tokens mean, worked out directly from their absolute offsets.
Bytes Expand(const std::vector<Token>& tokens, Bytes out = {}) {
  for (const Token& t : tokens) {
    if (t.length == 0) {
      out.push_back(t.literal);
    } else {
      // Copies byte by byte, so a match may read what it has just written: 'a', 'b' and Match(2,
      // 5) give "abababa". The offset has to be the real one, from 1 up to the bytes already in
      // out; the encoder's special offset 0 has no meaning here.
      for (std::uint32_t i = 0; i < t.length; ++i) out.push_back(out[out.size() - t.offset]);
    }
  }
  return out;
}

// One block's LZX content as a whole chunk.
Bytes OneBlock(const Bytes& content, std::size_t size) {
  // size goes into the frame, the table and the chunk total alike. It is the caller's claim and is
  // not checked against the content.
  return Chunk(kBlock, static_cast<std::uint32_t>(size), {{Frames(content, size), static_cast<std::uint32_t>(size)}});
}

// A bit string such as "0 001 1010" packed the decoder's way.
Bytes Pack(const std::string& text) {
  BitWriter w;
  // Spaces only group the bits for the reader; everything but '0' and '1' is skipped.
  for (char c : text)
    if (c == '0' || c == '1') w.Bits(c == '1', 1);
  w.Align();
  return w.bytes();
}

Bytes Text(const std::string& s) { return Bytes(s.begin(), s.end()); }

Bytes Random(std::size_t n, std::uint32_t seed) {
  std::mt19937 rng(seed);
  Bytes b(n);
  for (auto& x : b) x = static_cast<std::uint8_t>(rng());
  return b;
}

TEST(DecompressChunk, DecodesAHandBuiltVerbatimBlock) {
  // Eleven 'a': the literal, then a match at offset 1 (slot 3) of length 10
  // (length header 7 plus length symbol 1). Main codes: 'a' 0, symbol 287 1.
  const std::string pre_zero_run = "0000 0000 0000 0000 0000 0000 0000 0000 0000 0000 0000 0000 0000 0000 0000 0000";
  // The first line is no translation, type 1 and size 11. In the first two trees the pretree codes
  // are 18 = 0, 16 = 10 and 17 = 11. Zero runs of 51 and 46 reach symbol 97, 'a'; step 16 from an
  // old length of 0 gives it length 1; then 3 * 51 + 5 zeros end the range at 256. In the match
  // range a run of 31 leads to 256 + 31 = 287. The length tree's codes are 18 = 0, 0 = 10 and 16 =
  // 11.
  const std::string bits =
      "0 001 0000000000000000 00001011"
      // literals 0..255: pretree lengths 16:2 17:2 18:1
      + pre_zero_run + " 0010 0010 0001 0000" +
      " 0 11111  0 11010  10  0 11111  0 11111  0 11111  11 0001"
      // 256..527: symbol 287 gets length 1
      + pre_zero_run + " 0010 0010 0001 0000" +
      " 0 01011  10  0 11111  0 11111  0 11111  0 11111  0 10000"
      // length tree: pretree lengths 0:2 16:2 18:1; symbol 1 gets length 1
      + " 0010 0000 0000 0000 0000 0000 0000 0000 0000 0000 0000 0000 0000 0000 0000 0000 0010 0000 0001 0000" +
      " 10 11  0 11111  0 11111  0 11111  0 11111  0 10111"
      // 'a', match symbol 287, length symbol 1
      " 0 1 0";
  const auto out = DecompressChunk(OneBlock(Pack(bits), 11));
  ASSERT_TRUE(out.has_value());
  EXPECT_EQ(*out, Bytes(11, 'a'));
}

TEST(DecompressChunk, DecodesWhatTheTestEncoderWrites) {
  const Bytes noise = Random(3000, 7);
  // The 3000 literals are the history for the matches after them, so even offset 2999 points at a
  // byte that exists.
  std::vector<Token> with_noise;
  for (std::uint8_t b : noise) with_noise.push_back(Lit(b));
  // Far offsets need extra bits, which aligned blocks split.
  for (const auto& [offset, length] : std::vector<std::pair<std::uint32_t, std::uint32_t>>{
           {1000, 5}, {2999, 40}, {20, 3}, {1000, 9}, {77, 257}, {3, 2}, {20, 12}})
    with_noise.push_back(Match(offset, length));

  struct Case {
    std::string what;
    std::vector<Token> tokens;
    bool aligned;
  };
  const Case cases[] = {
      {"a byte repeated by an offset-1 match", {Lit('x'), Match(1, 10)}, false},
      {"an overlapping match", {Lit('a'), Lit('b'), Match(2, 5)}, false},
      {"long matches use the length tree", {Lit('q'), Match(1, 257), Match(1, 9), Match(1, 8)}, false},
      {"repeated offsets swap places",
       {Lit('a'), Lit('b'), Lit('c'), Lit('d'), Lit('e'), Lit('f'), Lit('g'), Match(3, 2), Match(5, 2), Match(3, 3),
        Match(7, 2), Match(5, 4), Match(3, 2), Match(7, 3), Match(3, 2)},
       false},
      {"verbatim far offsets", with_noise, false},
      {"aligned far offsets", with_noise, true},
  };
  // The far offsets run through both kinds of block with the same tokens, so a failure in one
  // alone points at how that kind reads its offset bits.
  for (const Case& c : cases) {
    LzxEncoder enc;
    if (c.aligned) {
      enc.Aligned(c.tokens);
    } else {
      enc.Verbatim(c.tokens);
    }
    const Bytes want = Expand(c.tokens);
    const auto out = DecompressChunk(OneBlock(enc.content(), want.size()));
    ASSERT_TRUE(out.has_value()) << c.what;
    EXPECT_EQ(*out, want) << c.what;
  }
}

TEST(DecompressChunk, FollowsBlocksFramesAndRegistersAcrossOneStream) {
  struct Case {
    std::string what;
    std::function<Bytes(LzxEncoder&)> encode;  // returns the expected output
  };
  const Case cases[] = {
      {"a second block codes its lengths against the first's",
       [](LzxEncoder& enc) {
         const std::vector<Token> a = {Lit('k'), Lit('l'), Match(2, 30)};
         const std::vector<Token> b = {Lit('m'), Match(3, 12), Lit('k'), Match(1, 4)};
         enc.Verbatim(a);
         // Without run symbols each length is written as its own step, here often from a nonzero
         // length left by the first block.
         enc.Verbatim(b, false);
         std::vector<Token> all = a;
         all.insert(all.end(), b.begin(), b.end());
         return Expand(all);
       }},
      {"an uncompressed block loads the repeated offsets",
       [](LzxEncoder& enc) {
         enc.Uncompressed(Text("hello"), {3, 5, 7});
         // The slots follow from the registers: 5 sits in slot 1 of {3, 5, 7}, and the swap to {5,
         // 3, 7} leaves 7 in slot 2.
         const std::vector<Token> t = {Match(3, 4), Match(5, 2), Match(7, 3)};  // slots 0, 1 and 2
         enc.Verbatim(t);
         return Expand(t, Text("hello"));
       }},
      {"a block header right after an odd-length uncompressed block",
       [](LzxEncoder& enc) {
         // Three bytes get a pad byte and four do not, so both ways of ending a stored block are
         // followed by another header. The output is 8 bytes long after '!', so offset 8 reaches
         // back to the very first one.
         enc.Uncompressed(Text("odd"));
         enc.Uncompressed(Text("even"));
         enc.Verbatim({Lit('!'), Match(8, 7)});
         return Expand({Lit('!'), Match(8, 7)}, Text("oddeven"));
       }},
      {"matches run over frame ends",
       [](LzxEncoder& enc) {
         const Bytes start = Random(32700, 3);
         // Tokenize() would stop its matches at the frame end, so these are written by hand. The
         // first one ends at 32900 and the output at 82901; the encoder pads after the match that
         // crosses, and the decoder has to realign at the same point.
         std::vector<Token> t;
         for (std::uint8_t b : start) t.push_back(Lit(b));
         t.push_back(Match(32000, 200));  // ends past 32768
         t.push_back(Lit('z'));
         for (int i = 0; i < 200; ++i) t.push_back(Match(1 + i * 97, 250));  // past 65536 and on
         enc.Verbatim(t);
         return Expand(t);
       }},
      {"an uncompressed block across a frame end",
       [](LzxEncoder& enc) {
         const Bytes raw = Random(40000, 4);
         enc.Verbatim({Lit(1), Lit(2)});
         // Two bytes are already out, so the raw bytes split into 32766 up to the frame end and
         // 7234 after it.
         enc.Uncompressed(raw);
         enc.Verbatim({Match(39000, 100)});
         Bytes want = {1, 2};
         want.insert(want.end(), raw.begin(), raw.end());
         return Expand({Match(39000, 100)}, want);
       }},
  };
  for (const Case& c : cases) {
    LzxEncoder enc;
    const Bytes want = c.encode(enc);
    const auto out = DecompressChunk(OneBlock(enc.content(), want.size()));
    ASSERT_TRUE(out.has_value()) << c.what;
    EXPECT_EQ(*out, want) << c.what;
  }
}

TEST(DecompressChunk, SkipsAWordBeforeAnUncompressedBlockThatStartsOnABoundary) {
  // Find a literal run after which the next block header ends on a word
  // boundary: the decoder then skips two bytes before the registers.
  for (int n = 1; n < 200; ++n) {
    LzxEncoder enc;
    std::vector<Token> t;
    for (int i = 0; i < n; ++i) t.push_back(Lit(static_cast<std::uint8_t>('a' + i % 26)));
    enc.Verbatim(t);
    // From here Uncompressed() finds the writer aligned after its header and writes a whole zero
    // word before the registers.
    if (enc.bits().pending() != 5) continue;  // 5 + 27 header bits = 32
    enc.Uncompressed(Text("raw"));
    const Bytes want = Expand(t, {});
    Bytes full = want;
    full.insert(full.end(), {'r', 'a', 'w'});
    const auto out = DecompressChunk(OneBlock(enc.content(), full.size()));
    ASSERT_TRUE(out.has_value());
    EXPECT_EQ(*out, full);
    // One fitting length is enough; running out of lengths counts as a failure, so the case cannot
    // be passed over silently.
    return;
  }
  FAIL() << "no literal run put the header on a word boundary";
}

TEST(DecompressChunk, IgnoresTheTranslationHeaderAndCutsALastMatch) {
  LzxEncoder enc(true);
  // Five literals and a match of 20 make 25 bytes. The cut to 12 falls inside the match, after 7
  // of its bytes.
  enc.Verbatim({Lit(0xE8), Lit(0), Lit(0), Lit(0), Lit(0), Match(5, 20)});
  // The block says 25 bytes; a table size of 12 keeps the first 12 untouched.
  const auto out = DecompressChunk(Chunk(kBlock, 12, {{Frames(enc.content(), 25), 12}}));
  ASSERT_TRUE(out.has_value());
  // These are the plain bytes the tokens stand for: what follows each 0xE8 is not rewritten,
  // though the stream's translation flag is set.
  EXPECT_EQ(*out, (Bytes{0xE8, 0, 0, 0, 0, 0xE8, 0, 0, 0, 0, 0xE8, 0}));
}

TEST(DecompressChunk, RoundTripsMixedStreamsOverSeveralBlocks) {
  // The first block is exactly full and the second is short. Each EncodeMixed() call begins a new
  // encoder, so the decoder must start the second block with fresh registers and code lengths.
  const Bytes first = Prose(kBlock, 11);
  const Bytes second = Prose(50000, 12);
  const Bytes a = testing::EncodeMixed(first);
  const Bytes b = testing::EncodeMixed(second);
  EXPECT_LT(a.size(), first.size());  // the encoder really compressed
  const Bytes chunk = Chunk(kBlock, kBlock + 50000,
                            {{Frames(a, first.size()), kBlock}, {Frames(b, second.size()), 50000}});
  const auto out = DecompressChunk(chunk);
  ASSERT_TRUE(out.has_value());
  Bytes want = first;
  want.insert(want.end(), second.begin(), second.end());
  ASSERT_EQ(out->size(), want.size());
  EXPECT_TRUE(*out == want);
}

// The content cut into frames of the given sizes, over and over: the
// decoder reads the frames' contents as one stream wherever the cuts fall,
// in a 16-bit word or in a stored block's bytes.
Bytes OddFrames(const Bytes& content, const std::vector<std::size_t>& sizes) {
  Bytes out;
  for (std::size_t at = 0, k = 0; at < content.size(); ++k) {
    // The sizes are used in turn: {3, 2, 5, 7} cuts ten bytes into 3, 2 and 5. A size of 0 would
    // never advance, and one of 0xFF00 or more would begin with the 0xFF mark.
    const std::size_t n = std::min(sizes[k % sizes.size()], content.size() - at);
    out.push_back(static_cast<std::uint8_t>(n >> 8));
    out.push_back(static_cast<std::uint8_t>(n));
    out.insert(out.end(), content.begin() + static_cast<std::ptrdiff_t>(at),
               content.begin() + static_cast<std::ptrdiff_t>(at + n));
    at += n;
  }
  out.push_back(0);
  out.push_back(0);
  return out;
}

TEST(DecompressChunk, ReadsFramesCutAnywhereAsOneStream) {
  const Bytes data = Prose(70001, 21);
  LzxEncoder stored;
  // 4093 is odd, so every full block ends with a pad byte. 70001 bytes make 17 full blocks and one
  // of 420.
  for (std::size_t at = 0; at < data.size(); at += 4093)
    stored.Uncompressed(Bytes(data.begin() + static_cast<std::ptrdiff_t>(at),
                              data.begin() + static_cast<std::ptrdiff_t>(std::min(data.size(), at + 4093))));
  LzxEncoder aligned;
  aligned.Aligned(testing::Tokenize(data));
  const std::vector<std::pair<const char*, Bytes>> streams = {
      {"mixed", testing::EncodeMixed(data)}, {"stored", stored.content()}, {"aligned", aligned.content()}};
  // One-byte frames split every word and every register. The mixed sizes move the cut between even
  // and odd places, and 0x7FFF gives long frames that still end on an odd byte.
  const std::vector<std::vector<std::size_t>> cuts = {{1}, {3, 2, 5, 7}, {4095, 1, 13, 6, 6}, {0x7FFF}};
  for (const auto& [kind, content] : streams) {
    for (const auto& sizes : cuts) {
      const auto size = static_cast<std::uint32_t>(data.size());
      const auto out = DecompressChunk(Chunk(kBlock, size, {{OddFrames(content, sizes), size}}));
      ASSERT_TRUE(out.has_value()) << kind << " cut by " << sizes[0];
      EXPECT_TRUE(*out == data) << kind << " cut by " << sizes[0];
    }
  }
}

TEST(DecompressChunk, RefusesBrokenStreams) {
  // No translation, type 1, size 11: the start of a valid block, so the refusal has to come from
  // what follows.
  const std::string header = "0 001 0000000000000000 00001011";
  // Zero lengths for pretree symbols 0 to 17; the cases add those of 18 and 19. With length 2
  // alone, 18 has code 00 and the bits 11 match nothing. With length 1, five runs of 51 reach 255
  // and the sixth passes 256.
  const std::string pretree_18 = " 0000 0000 0000 0000 0000 0000 0000 0000 0000 0000 0000 0000 0000 0000 0000 0000 0000 0000";
  struct Case {
    std::string what;
    std::function<Bytes()> content;
  };
  const Case cases[] = {
      {"block type 0", [] { return Pack("0 000 0000000000000000 00000100"); }},
      {"block type 4", [] { return Pack("0 100 0000000000000000 00000100"); }},
      {"block type 7", [] { return Pack("0 111 0000000000000000 00000100"); }},
      {"nothing at all", [] { return Bytes{}; }},
      {"an empty pretree", [&] { return Pack(header + pretree_18 + " 0000 0000 0101"); }},
      {"a code that matches no symbol", [&] { return Pack(header + pretree_18 + " 0010 0000 11"); }},
      {"a zero run past its range",
       [&] { return Pack(header + pretree_18 + " 0001 0000" + " 0 11111 0 11111 0 11111 0 11111 0 11111 0 11111"); }},
      {"an offset before the block's start",
       [] {
         LzxEncoder enc;
         // The encoder checks an offset only against the largest slot and not against the output
         // so far, so it will write this match although just one byte precedes it.
         enc.Verbatim({Lit('a'), Match(2, 3)});
         return enc.content();
       }},
      {"a repeated offset before anything was produced",
       [] {
         LzxEncoder enc;
         // Offset 1 is in the initial registers, so this is coded as slot 0 with no output to copy
         // from.
         enc.Verbatim({Match(1, 11)});
         return enc.content();
       }},
      {"a zero offset from an uncompressed block",
       [] {
         LzxEncoder enc;
         enc.Uncompressed(Text("ab"), {0, 5, 7});
         // Match offset 0 makes the encoder use slot 0 without a lookup, and the stored block has
         // just loaded 0 into that register.
         enc.Verbatim({Match(0, 9)});
         return enc.content();
       }},
      {"a long match without a length tree",
       [] {
         LzxEncoder enc;
         // Length 10 needs header 7 and a length symbol, but the tree that would decode the symbol
         // is empty.
         enc.VerbatimWithoutLengthTree({Lit('a'), Match(1, 10)});
         return enc.content();
       }},
  };
  // Every case claims 11 output bytes, so none can succeed by having nothing to produce.
  for (const Case& c : cases) EXPECT_FALSE(DecompressChunk(OneBlock(c.content(), 11)).has_value()) << c.what;
}

TEST(DecompressChunk, RefusesBrokenChunks) {
  // A valid chunk with one block. Bytes 0 to 3 are the tag, 4 to 7 the block size, 8 to 11 the
  // stream total, 12 to 15 the output total, and 16 to 23 the only table entry.
  const Bytes good = PackStored(Text("some package bytes"));
  struct Case {
    std::string what;
    std::function<void(Bytes&)> damage;
  };
  const Case cases[] = {
      {"empty", [](Bytes& b) { b.clear(); }},
      {"fifteen bytes", [](Bytes& b) { b.resize(15); }},
      {"wrong tag", [](Bytes& b) { b[3] = 0xC2; }},
      {"block size 0", [](Bytes& b) { b[4] = b[5] = b[6] = b[7] = 0; }},
      {"table longer than the data", [](Bytes& b) { b[12] = 0x7F; }},
      {"table cut", [](Bytes& b) { b.resize(20); }},
      {"stream past the data", [](Bytes& b) { b[16] = 0x01; }},
      {"stream cut", [](Bytes& b) { b.pop_back(); }},
  };
  for (const Case& c : cases) {
    // Damage is done to a copy, so each case has exactly one fault.
    Bytes b = good;
    c.damage(b);
    EXPECT_FALSE(DecompressChunk(b).has_value()) << c.what;
  }
}

TEST(DecompressChunk, HandlesEmptyAndOversizedClaims) {
  // No blocks at all.
  EXPECT_EQ(DecompressChunk(Chunk(kBlock, 0, {})), Bytes{});
  // A block of size 0 produces nothing, whatever its stream holds.
  EXPECT_EQ(DecompressChunk(Chunk(kBlock, 1, {{Bytes{0xFF, 0x12, 0x34, 0x56}, 0}})), Bytes{});
  // A header that claims 4 GiB in two huge blocks, both empty in the table:
  // nothing is reserved for the claim and the result is the table's sum.
  EXPECT_EQ(DecompressChunk(Chunk(0x80000000, 0xFFFFFFFF, {{{}, 0}, {{}, 0}})), Bytes{});
  // The output is the sum of the table's sizes, not the header's total.
  const Bytes stored = PackStored(Text("abc"));
  // Any total from 1 to 131072 means one table entry, so lowering the 3 to 1 leaves the table
  // itself readable.
  Bytes more = stored;
  more[15] = 1;  // the header says 1
  EXPECT_EQ(DecompressChunk(more), Text("abc"));
}

TEST(DecompressChunk, EndsTheFrameListAtItsMarkers) {
  LzxEncoder enc;
  enc.Uncompressed(Text("framed"));
  const Bytes content = enc.content();
  Bytes framed = Frames(content, 6);
  // Without the end marker the decoder goes on into the tail and must find the end of the list
  // there.
  framed.resize(framed.size() - 2);  // drop the zero byte count
  struct Case {
    std::string what;
    Bytes tail;
  };
  const Case cases[] = {
      {"a 0xFF header with fewer than five bytes", {0xFF, 0x00, 0x10}},
      {"a frame longer than the stream", {0x00, 0x40, 1, 2, 3}},
      {"one stray byte", {0x07}},
      {"a zero count with garbage after it", {0x00, 0x00, 0xFF, 0xFF, 0xFF}},
  };
  for (const Case& c : cases) {
    Bytes stream = framed;
    // The complete stored block stands before each tail, so all six bytes are expected whatever
    // follows.
    stream.insert(stream.end(), c.tail.begin(), c.tail.end());
    EXPECT_EQ(DecompressChunk(Chunk(kBlock, 6, {{stream, 6}})), Text("framed")) << c.what;
  }
  // A stream that ends early reads as zeros: an uncompressed block pads.
  Bytes cut = Frames(Bytes(content.begin(), content.end() - 3), 6);
  // "framed" has an even length and so no pad byte; the three bytes cut off are 'm', 'e' and 'd'.
  EXPECT_EQ(DecompressChunk(Chunk(kBlock, 6, {{cut, 6}})), (Bytes{'f', 'r', 'a', 0, 0, 0}));
}

TEST(PackStored, WritesTheChunkLayout) {
  const Bytes empty = PackStored({});
  // Even empty input has one table entry: a stream of 9 bytes that expands to 0, all zeros.
  // Header, entry and stream make 16 + 8 + 9 = 33 bytes.
  const Bytes want_empty = {0x9E, 0x2A, 0x83, 0xC1, 0, 2, 0, 0, 0, 0, 0, 9, 0, 0, 0, 0,
                            0,    0,    0,    9,    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  EXPECT_EQ(empty, want_empty);

  const Bytes hundred = PackStored(Random(100, 1));
  // The stream is 5 bytes of frame header, 16 of block header and registers, the 100 data bytes
  // and 9 closing zeros: 130. The 24 before it are the chunk header and one table entry.
  ASSERT_EQ(hundred.size(), 24u + 130u);
  EXPECT_EQ(Bytes(hundred.begin() + 8, hundred.begin() + 24), (Bytes{0, 0, 0, 130, 0, 0, 0, 100, 0, 0, 0, 130, 0, 0, 0, 100}));
  // 0xFF, the frame's size, its byte count with the 16 header bytes, then the
  // header words 0x3000 | (100 >> 12) and (100 << 4) & 0xFFF0, little-endian.
  EXPECT_EQ(Bytes(hundred.begin() + 24, hundred.begin() + 33), (Bytes{0xFF, 0, 100, 0, 116, 0x00, 0x30, 0x40, 0x06}));
  EXPECT_EQ(Bytes(hundred.end() - 9, hundred.end()), Bytes(9, 0));

  const Bytes frame = PackStored(Bytes(0x8000, 0x55));
  EXPECT_EQ(Bytes(frame.begin() + 24, frame.begin() + 26), (Bytes{0x80, 0x10}));  // 32784, no 0xFF form
  // A full frame needs only the two-byte count: 32768 data bytes and 16 header bytes make 32784,
  // or 0x8010.
  EXPECT_EQ(frame.size(), 24u + 2 + 32784 + 9);

  // One byte over a block, so a second table entry follows the first. It starts at 24, and its
  // uncompressed size at 28.
  const Bytes two = PackStored(Bytes(kBlock + 1, 0x66));
  EXPECT_EQ(Bytes(two.begin() + 12, two.begin() + 16), (Bytes{0, 2, 0, 1}));
  EXPECT_EQ(Bytes(two.begin() + 28, two.begin() + 32), (Bytes{0, 0, 0, 1}));  // the second block's size
}

TEST(PackStored, RoundTripsThroughTheDecoder) {
  // The sizes sit on and beside the frame edge at 32768 and the block edge at 131072. The last
  // one, 300000, makes two full blocks and a third of 37856 bytes.
  for (const std::size_t n : {0u, 1u, 100u, 32767u, 32768u, 32769u, 65536u, 131071u, 131072u, 131073u, 300000u}) {
    const Bytes data = Random(n, static_cast<std::uint32_t>(n));
    const auto out = DecompressChunk(PackStored(data));
    ASSERT_TRUE(out.has_value()) << n;
    EXPECT_TRUE(*out == data) << n;
  }
}

}  // namespace
}  // namespace tolva::dlc
