/*
 * Turns literal and match tokens into LZX bit streams and wraps them in the frame and chunk layout
 * that the decoder tests read. Tokenize() finds the matches, LzxEncoder writes them as blocks
 * through a BitWriter, and Frames() and Chunk() add the outer layers. The blocks of one LzxEncoder
 * form one stream: the repeated offsets, the last code lengths and the count of output bytes carry
 * over between calls, so the order of calls is the order of blocks. Advance() has to follow each
 * token or stored piece, since it places the padding at frame ends.
 */
#include "lzx_encoder.h"

#include <algorithm>
#include <cassert>
#include <queue>
#include <random>
#include <stdexcept>
#include <string>

namespace tolva::dlc::testing {
namespace {

constexpr std::size_t kFrame = 0x8000;
// Offsets are coded plus two and slot 33 covers 98304 to 131071, which leaves 131071 - 2 as the
// limit.
constexpr std::uint32_t kMaxOffset = 131069;  // the largest slot 33 reaches

// Slot i holds the values from base[i] up to, but not including, base[i + 1], told apart by
// extra[i] raw bits. Slot 8 has 3 extra bits and covers 16 to 23, so base[9] is 24. The 35th base,
// 131072, closes the last slot.
struct Slots {
  std::array<std::uint32_t, 34> extra{};
  std::array<std::uint32_t, 35> base{};
  Slots() {
    for (std::size_t i = 0; i < extra.size(); ++i) {
      extra[i] = i < 4 ? 0 : static_cast<std::uint32_t>(i / 2 - 1);
      base[i + 1] = base[i] + (1u << extra[i]);
    }
  }
};
const Slots kSlots;

// Huffman code lengths for the frequencies, no longer than limit.
std::vector<std::uint8_t> CodeLengths(std::vector<std::uint64_t> freq, std::uint32_t limit) {
  std::vector<std::uint8_t> lengths(freq.size(), 0);
  std::vector<std::size_t> used;
  for (std::size_t i = 0; i < freq.size(); ++i)
    if (freq[i]) used.push_back(i);
  // With nothing counted every length stays zero, which is how a block without long matches gets
  // an empty length tree.
  if (used.empty()) return lengths;
  if (used.size() == 1) {
    // A second, unused code keeps the code complete, as libmspack requires.
    lengths[used[0]] = 1;
    if (freq.size() > 1) lengths[used[0] == 0 ? 1 : 0] = 1;
    return lengths;
  }
  while (true) {
    // A leaf has left = -1 and keeps its symbol in right; an inner node keeps two indices into
    // nodes.
    struct Node {
      std::uint64_t weight;
      int left, right;
    };
    std::vector<Node> nodes;
    using Item = std::pair<std::uint64_t, int>;
    // Smallest weight first. Equal weights fall back to the node index, so the same frequencies
    // give the same lengths on every run.
    std::priority_queue<Item, std::vector<Item>, std::greater<>> queue;
    for (std::size_t s : used) {
      nodes.push_back({freq[s], -1, static_cast<int>(s)});
      queue.push({freq[s], static_cast<int>(nodes.size() - 1)});
    }
    while (queue.size() > 1) {
      // The pair is copied out before pop() destroys it.
      const auto [wa, a] = queue.top();
      queue.pop();
      const auto [wb, b] = queue.top();
      queue.pop();
      nodes.push_back({wa + wb, a, b});
      queue.push({wa + wb, static_cast<int>(nodes.size() - 1)});
    }
    std::uint32_t deepest = 0;
    // The one item left is the root. It has two children here, since a single used symbol returned
    // earlier, so no leaf ends up with depth 0.
    std::vector<std::pair<int, std::uint32_t>> stack{{queue.top().second, 0}};
    while (!stack.empty()) {
      const auto [n, depth] = stack.back();
      stack.pop_back();
      if (nodes[n].left < 0) {
        lengths[nodes[n].right] = static_cast<std::uint8_t>(depth);
        deepest = std::max(deepest, depth);
      } else {
        stack.push_back({nodes[n].left, depth + 1});
        stack.push_back({nodes[n].right, depth + 1});
      }
    }
    if (deepest <= limit) return lengths;
    // Too deep: flatten the weights and build again. Rounding up keeps a used symbol at 1 or more,
    // while 1000 against 1 becomes 500 against 1. Once all weights are 1 the tree is balanced,
    // about 10 deep for 528 symbols, so the loop ends.
    for (std::size_t s : used) freq[s] = (freq[s] + 1) / 2;
  }
}

// Canonical codes: by length, then by symbol.
std::vector<std::uint32_t> Codes(const std::vector<std::uint8_t>& lengths) {
  std::array<std::uint32_t, 18> count{};
  for (std::uint8_t l : lengths) ++count[l];
  // Unused symbols have length 0 and must not shift the first code. Lengths {2, 1, 2} then give
  // next[1] = 0 and next[2] = (0 + 1) << 1 = 2, so the codes are 10, 0 and 11.
  count[0] = 0;
  std::array<std::uint32_t, 18> next{};
  std::uint32_t code = 0;
  for (int len = 1; len <= 17; ++len) {
    code = (code + count[len - 1]) << 1;
    next[len] = code;
  }
  std::vector<std::uint32_t> codes(lengths.size(), 0);
  for (std::size_t s = 0; s < lengths.size(); ++s)
    if (lengths[s]) codes[s] = next[lengths[s]]++;
  return codes;
}

// A token resolved to the symbols it will be written with. length stays -1 when no length symbol
// follows the main one, and output is the number of bytes the token expands to.
struct CodedToken {
  std::uint32_t main = 0;
  std::int32_t length = -1;
  std::uint32_t extra_bits = 0;
  std::uint32_t extra = 0;
  std::uint32_t output = 0;
};

// One pretree symbol: 0 to 16 is a length step, 17 and 18 are zero runs, 19 is a run of one
// repeated length. bits and value are the raw run count behind it.
struct PreSymbol {
  std::uint32_t symbol;
  std::uint32_t bits = 0;
  std::uint32_t value = 0;
  std::int32_t then = -1;  // the value symbol after a 19
};

// The decoder takes new = (old - step) mod 17. From 5 to 7 the step is 15, and from 0 to 1 it is
// 16; adding 17 first keeps the difference from going below zero.
std::uint32_t Step(std::uint8_t old_len, std::uint8_t new_len) { return (old_len + 17u - new_len) % 17; }

}  // namespace

void BitWriter::Bits(std::uint32_t value, std::uint32_t n) {
  // Counts down from bit n - 1, so n = 0 writes nothing. Sixteen bits of 0x1234 on a word boundary
  // come out as the bytes 34 12.
  for (std::uint32_t i = n; i-- > 0;) {
    word_ = word_ << 1 | (value >> i & 1);
    if (++used_ == 16) {
      out_.push_back(static_cast<std::uint8_t>(word_));
      out_.push_back(static_cast<std::uint8_t>(word_ >> 8));
      word_ = 0;
      used_ = 0;
    }
  }
}

void BitWriter::Align() {
  if (used_ != 0) Bits(0, 16 - used_);
}

Bytes BitWriter::Finished() const {
  // Padding goes into a copy, so content() can be read in mid-stream and the encoder can still
  // append bits directly after the last one.
  BitWriter copy = *this;
  copy.Align();
  return copy.out_;
}

void BitWriter::Byte(std::uint8_t b) {
  assert(used_ == 0);
  out_.push_back(b);
}

LzxEncoder::LzxEncoder(bool translation) {
  // The stream opens with one flag bit, and a set flag is followed by a 32-bit size, high half
  // first. Without it the first block header starts at bit 1 of the first word.
  bits_.Bits(translation ? 1 : 0, 1);
  if (translation) {
    bits_.Bits(0x1234, 16);
    bits_.Bits(0x5678, 16);
  }
}

// Call it once the bits of these n bytes are written. It records one frame start per call, so n
// must not span two frame ends; a match of at most 257 bytes cannot. A match may run over the end:
// from 32767, five more bytes give 32772, the padding comes after the whole match, and the next
// end is 65536.
void LzxEncoder::Advance(std::size_t n) {
  produced_ += n;
  if (produced_ >= frame_end_) {
    bits_.Align();
    frame_end_ = (produced_ / kFrame + 1) * kFrame;
    frame_starts_.push_back(bits_.bytes().size());
  }
}

void LzxEncoder::Verbatim(const std::vector<Token>& tokens, bool runs) { Coded(1, tokens, runs); }
void LzxEncoder::Aligned(const std::vector<Token>& tokens, bool runs) { Coded(2, tokens, runs); }

void LzxEncoder::Uncompressed(const Bytes& raw, std::array<std::uint32_t, 3> r) {
  const std::uint32_t size = static_cast<std::uint32_t>(raw.size());
  bits_.Bits(3, 3);
  // Sizes take 24 bits, so a block must stay below 16777216 bytes.
  bits_.Bits(size >> 8, 16);
  bits_.Bits(size & 0xFF, 8);
  if (bits_.aligned()) bits_.Bits(0, 16);  // the decoder skips a word here
  // Together with the line above this leaves one to sixteen zero bits before the registers, and it
  // puts the writer on the boundary that Byte() asserts.
  bits_.Align();
  for (std::uint32_t v : r)
    for (int i = 0; i < 4; ++i) bits_.Byte(static_cast<std::uint8_t>(v >> (8 * i)));
  // The decoder loads these registers as well, so the next coded block has to choose its slots
  // against them.
  r_ = r;
  std::size_t done = 0;
  while (done < raw.size()) {
    // Cut at the frame end so that each Advance() crosses at most one. The writer holds no pending
    // bits here, so its Align() adds nothing between the raw bytes.
    const std::size_t n = std::min(raw.size() - done, frame_end_ - produced_);
    for (std::size_t i = 0; i < n; ++i) bits_.Byte(raw[done + i]);
    done += n;
    Advance(n);
  }
  if (raw.size() & 1) bits_.Byte(0);  // the pad that keeps the next block on a word
}

// With all lengths zero the length symbols take zero bits, so the long matches are written with
// nothing where their length should stand.
void LzxEncoder::VerbatimWithoutLengthTree(const std::vector<Token>& tokens) { Coded(1, tokens, true, false); }

// Works in two passes, because the size and the trees stand before the tokens. The first pass
// resolves each token against r_ and counts symbols; the second writes the header, the trees and
// then the codes.
void LzxEncoder::Coded(std::uint32_t type, const std::vector<Token>& tokens, bool runs, bool length_tree) {
  std::vector<CodedToken> coded;
  // 528 is 256 literals plus 34 slots of 8 length headers; 249 covers the match lengths 9 to 257.
  std::vector<std::uint64_t> main_freq(528), length_freq(249), aligned_freq(8);
  std::uint32_t size = 0;
  for (const Token& t : tokens) {
    CodedToken c;
    if (t.length == 0) {
      c.main = t.literal;
      c.output = 1;
    } else {
      // Nothing of this block is written yet when this throws, but earlier tokens may already have
      // changed r_.
      if (t.length < 2 || t.length > 257 || t.offset > kMaxOffset)
        throw std::invalid_argument("match out of range");
      std::uint32_t slot = 0;
      // The registers must move just as the decoder moves them. From {3, 5, 7}, offset 5 takes
      // slot 1 and leaves {5, 3, 7}; a new offset 9 would leave {9, 3, 5}.
      if (t.offset == r_[0] || t.offset == 0) {
        slot = 0;
      } else if (t.offset == r_[1]) {
        slot = 1;
        std::swap(r_[0], r_[1]);
      } else if (t.offset == r_[2]) {
        slot = 2;
        std::swap(r_[0], r_[2]);
      } else {
        // Offset 1000 becomes 1002, which falls in slot 19 (768 to 1023) with 8 extra bits and the
        // value 234. An aligned block writes 234 >> 3 = 29 in five raw bits and the low part, 2,
        // through the aligned tree.
        const std::uint32_t f = t.offset + 2;
        slot = 3;
        while (slot + 1 < 34 && kSlots.base[slot + 1] <= f) ++slot;
        c.extra_bits = kSlots.extra[slot];
        c.extra = f - kSlots.base[slot];
        r_ = {t.offset, r_[0], r_[1]};
        if (type == 2 && c.extra_bits >= 3) ++aligned_freq[c.extra & 7];
      }
      // Lengths 2 to 8 fit in the header. From 9 on it is 7 and a length symbol carries the rest:
      // slot 3 with length 10 gives main symbol 256 + 24 + 7 = 287 and length symbol 1.
      const std::uint32_t header = std::min<std::uint32_t>(t.length - 2, 7);
      c.main = 256 + slot * 8 + header;
      if (header == 7) {
        c.length = static_cast<std::int32_t>(t.length - 9);
        ++length_freq[c.length];
      }
      c.output = t.length;
    }
    ++main_freq[c.main];
    size += c.output;
    coded.push_back(c);
  }

  bits_.Bits(type, 3);
  bits_.Bits(size >> 8, 16);
  bits_.Bits(size & 0xFF, 8);
  std::vector<std::uint8_t> aligned_lengths(8, 0);
  if (type == 2) {
    // The limit is 7 because each of these lengths is stored in three bits.
    aligned_lengths = CodeLengths(aligned_freq, 7);
    for (std::uint8_t l : aligned_lengths) bits_.Bits(l, 3);
  }
  const std::vector<std::uint8_t> main_lengths = CodeLengths(main_freq, 16);
  const std::vector<std::uint8_t> length_lengths =
      length_tree ? CodeLengths(length_freq, 16) : std::vector<std::uint8_t>(249, 0);
  std::array<std::uint8_t, 528> new_main{};
  std::copy(main_lengths.begin(), main_lengths.end(), new_main.begin());
  std::array<std::uint8_t, 249> new_length{};
  std::copy(length_lengths.begin(), length_lengths.end(), new_length.begin());
  // Literals and matches are two ranges with a pretree each, in this order.
  WriteLengths(main_lengths_.data(), new_main.data(), 0, 256, runs);
  WriteLengths(main_lengths_.data(), new_main.data(), 256, 528, runs);
  WriteLengths(length_lengths_.data(), new_length.data(), 0, 249, runs);
  // The next block codes its lengths as steps from these, so they may be replaced only after
  // WriteLengths() has read the old ones.
  main_lengths_ = new_main;
  length_lengths_ = new_length;

  const std::vector<std::uint32_t> main_codes = Codes(main_lengths);
  const std::vector<std::uint32_t> length_codes = Codes(length_lengths);
  const std::vector<std::uint32_t> aligned_codes = Codes(aligned_lengths);
  for (const CodedToken& c : coded) {
    bits_.Bits(main_codes[c.main], main_lengths[c.main]);
    if (c.length >= 0) bits_.Bits(length_codes[c.length], length_lengths[c.length]);
    // The same test as in the counting pass; if the two differed, a low part could lack a code.
    if (type == 2 && c.extra_bits >= 3) {
      bits_.Bits(c.extra >> 3, c.extra_bits - 3);
      bits_.Bits(aligned_codes[c.extra & 7], aligned_lengths[c.extra & 7]);
    } else {
      bits_.Bits(c.extra, c.extra_bits);
    }
    Advance(c.output);
  }
}

void LzxEncoder::WriteLengths(const std::uint8_t* old_lengths, std::uint8_t* new_lengths, std::size_t first,
                              std::size_t last, bool runs) {
  std::vector<PreSymbol> symbols;
  std::size_t i = first;
  while (i < last) {
    // The run is counted only up to last, so no run symbol reaches beyond its range.
    std::size_t same = 1;
    while (i + same < last && new_lengths[i + same] == new_lengths[i]) ++same;
    if (runs && new_lengths[i] == 0 && same >= 20) {
      // Longer runs take several symbols: 60 zeros become an 18 for 51 (value 31) and a 17 for the
      // other 9 (value 5).
      const std::size_t n = std::min<std::size_t>(same, 51);
      symbols.push_back({18, 5, static_cast<std::uint32_t>(n - 20)});
      i += n;
    } else if (runs && new_lengths[i] == 0 && same >= 4) {
      const std::size_t n = std::min<std::size_t>(same, 19);
      symbols.push_back({17, 4, static_cast<std::uint32_t>(n - 4)});
      i += n;
    } else if (runs && same >= 4) {
      // Symbol 19 covers four or five equal lengths with one step, taken from the old length at
      // the first position alone.
      const std::size_t n = std::min<std::size_t>(same, 5);
      symbols.push_back({19, 1, static_cast<std::uint32_t>(n - 4),
                         static_cast<std::int32_t>(Step(old_lengths[i], new_lengths[i]))});
      i += n;
    } else {
      symbols.push_back({Step(old_lengths[i], new_lengths[i])});
      ++i;
    }
  }
  std::vector<std::uint64_t> freq(20);
  for (const PreSymbol& s : symbols) {
    ++freq[s.symbol];
    // The step after a 19 is written with the same pretree, so it has to be counted too or it
    // might have no code.
    if (s.then >= 0) ++freq[s.then];
  }
  const std::vector<std::uint8_t> lengths = CodeLengths(freq, 15);
  const std::vector<std::uint32_t> codes = Codes(lengths);
  for (std::uint8_t l : lengths) bits_.Bits(l, 4);
  for (const PreSymbol& s : symbols) {
    bits_.Bits(codes[s.symbol], lengths[s.symbol]);
    bits_.Bits(s.value, s.bits);
    if (s.then >= 0) bits_.Bits(codes[s.then], lengths[s.then]);
  }
}

Bytes Prose(std::size_t n, std::uint32_t seed) {
  static const char* const kWords[] = {"Dunmere ", "package ", "export ", "Default__", "Pawn ", "\x00\x00\x01", "name ",
                                       "class ",   "ABCDEFGH", "9E2A83C1", "\xFF\xFE", "state "};
  // std::mt19937 with plain remainders yields the same bytes for a seed on every standard library.
  std::mt19937 rng(seed);
  Bytes b;
  while (b.size() < n) {
    if (rng() % 7 == 0) {
      b.push_back(static_cast<std::uint8_t>(rng()));
      continue;
    }
    const std::string w = kWords[rng() % std::size(kWords)];
    b.insert(b.end(), w.begin(), w.end());
  }
  b.resize(n);
  return b;
}

std::vector<Token> Tokenize(const Bytes& data) {
  std::vector<Token> tokens;
  constexpr std::size_t kHash = 1 << 14;
  // head holds the latest position for each hash and prev the one before it, with -1 as the end of
  // a chain.
  std::vector<std::int64_t> head(kHash, -1), prev(data.size(), -1);
  // Reads three bytes, so callers first check that p + 2 is inside data.
  auto hash = [&](std::size_t p) { return (data[p] * 506832829u ^ data[p + 1] * 31u ^ data[p + 2]) % kHash; };
  // A guess at the encoder's registers that only steers the choice of matches. The tokens carry
  // real offsets, so they stay right when a stored block loads other registers.
  std::array<std::uint32_t, 3> r{1, 1, 1};
  // No match runs past the end of its frame: libmspack refuses one that does.
  auto length_at = [&](std::size_t p, std::uint32_t offset) {
    // At p = 32760 at most 8 bytes can match. The source may overlap the match itself, which is
    // how offset 1 repeats a byte.
    const std::size_t end = std::min(data.size(), (p / kFrame + 1) * kFrame);
    std::uint32_t n = 0;
    while (p + n < end && n < 257 && data[p + n] == data[p + n - offset]) ++n;
    return n;
  };
  std::size_t p = 0;
  while (p < data.size()) {
    std::uint32_t best = 0, best_offset = 0;
    for (std::uint32_t rep : r)
      if (rep <= p) {
        const std::uint32_t n = length_at(p, rep);
        if (n >= 2 && n > best) best = n, best_offset = rep;
      }
    if (p + 2 < data.size()) {
      int chain = 16;
      for (std::int64_t q = head[hash(p)]; q >= 0 && chain-- > 0; q = prev[q]) {
        const std::uint32_t offset = static_cast<std::uint32_t>(p - q);
        // The chain runs backwards, so all further candidates are farther away still.
        if (offset > kMaxOffset) break;
        const std::uint32_t n = length_at(p, offset);
        // A new offset costs extra bits, so it has to win by two: against a best of 5, a match of
        // 6 is passed over and 7 is taken.
        if (n >= 3 && n > best + 1) best = n, best_offset = offset;
      }
    }
    const std::size_t step = best ? best : 1;
    if (best) {
      tokens.push_back(Match(best_offset, best));
      if (best_offset == r[1]) {
        std::swap(r[0], r[1]);
      } else if (best_offset == r[2]) {
        std::swap(r[0], r[2]);
      } else if (best_offset != r[0]) {
        r = {best_offset, r[0], r[1]};
      }
    } else {
      tokens.push_back(Lit(data[p]));
    }
    // Every position inside the match enters the chains too, so later matches can start there.
    for (std::size_t k = 0; k < step; ++k, ++p) {
      if (p + 2 < data.size()) {
        const std::size_t h = hash(p);
        prev[p] = head[h];
        head[h] = static_cast<std::int64_t>(p);
      }
    }
  }
  return tokens;
}

Bytes EncodeMixed(const Bytes& data, std::vector<std::size_t>* frame_starts) {
  const std::vector<Token> tokens = Tokenize(data);
  LzxEncoder enc(true);
  std::size_t at = 0;
  std::size_t block = 0;
  for (std::size_t t = 0; t < tokens.size(); ++block) {
    // Groups of 1500, 2200 and 2900 tokens against four kinds of block, so each kind meets each
    // size over twelve blocks.
    const std::size_t n = std::min<std::size_t>(tokens.size() - t, 1500 + 700 * (block % 3));
    const std::vector<Token> group(tokens.begin() + static_cast<std::ptrdiff_t>(t),
                                   tokens.begin() + static_cast<std::ptrdiff_t>(t + n));
    std::size_t span = 0;
    for (const Token& k : group) span += k.length ? k.length : 1;
    switch (block % 4) {
      case 0: enc.Verbatim(group); break;
      case 1: enc.Aligned(group); break;
      case 2: enc.Verbatim(group, false); break;
      default:
        // The group's tokens are dropped and the bytes they stand for are stored instead; at and
        // span keep the place in data.
        enc.Uncompressed(Bytes(data.begin() + static_cast<std::ptrdiff_t>(at),
                               data.begin() + static_cast<std::ptrdiff_t>(at + span)),
                         {3, 5, 7});
    }
    at += span;
    t += n;
  }
  if (frame_starts) *frame_starts = enc.frame_starts();
  return enc.content();
}

Bytes Frames(const Bytes& content, std::size_t uncompressed) {
  Bytes out;
  // The cuts fall every 32768 content bytes, not at the encoder's frame_starts(). Empty content
  // still gives one frame.
  const std::size_t frames = std::max<std::size_t>(1, (content.size() + kFrame - 1) / kFrame);
  for (std::size_t f = 0; f < frames; ++f) {
    const std::size_t begin = f * kFrame;
    const std::size_t n = std::min(kFrame, content.size() - begin);
    // Ten content bytes for 6 output bytes begin FF 00 06 00 0A. A plain count is at most 0x8000,
    // so its first byte cannot be taken for the 0xFF mark.
    const std::size_t frame_out = f + 1 == frames ? uncompressed - std::min(uncompressed, f * kFrame) : kFrame;
    if (frame_out < kFrame) {
      out.push_back(0xFF);
      out.push_back(static_cast<std::uint8_t>(frame_out >> 8));
      out.push_back(static_cast<std::uint8_t>(frame_out));
    }
    out.push_back(static_cast<std::uint8_t>(n >> 8));
    out.push_back(static_cast<std::uint8_t>(n));
    out.insert(out.end(), content.begin() + static_cast<std::ptrdiff_t>(begin),
               content.begin() + static_cast<std::ptrdiff_t>(begin + n));
  }
  out.push_back(0);
  out.push_back(0);
  return out;
}

// Writes the tag and three totals, then a pair of sizes per block, then the streams, with all
// numbers big-endian. total and the block sizes are taken as given, so tests can make claims that
// do not fit the streams.
Bytes Chunk(std::uint32_t block_size, std::uint32_t total, const std::vector<ChunkBlock>& blocks) {
  Bytes out;
  auto be32 = [&](std::uint32_t v) {
    for (int i = 3; i >= 0; --i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
  };
  std::uint32_t streams = 0;
  for (const ChunkBlock& b : blocks) streams += static_cast<std::uint32_t>(b.stream.size());
  be32(0x9E2A83C1);
  be32(block_size);
  be32(streams);
  be32(total);
  for (const ChunkBlock& b : blocks) {
    be32(static_cast<std::uint32_t>(b.stream.size()));
    be32(b.size);
  }
  for (const ChunkBlock& b : blocks) out.insert(out.end(), b.stream.begin(), b.stream.end());
  return out;
}

}  // namespace tolva::dlc::testing
