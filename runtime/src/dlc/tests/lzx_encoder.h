#pragma once
// A small LZX encoder for tests: verbatim, aligned and uncompressed blocks
// from literal and match tokens, with Huffman code lengths built from the
// tokens, and the chunk layout around the streams.
#include <array>
#include <cstdint>
#include <vector>

#include "dlc/lzx.h"

namespace tolva::dlc::testing {

struct Token {
  std::uint32_t length = 0;  // 0: a literal
  std::uint8_t literal = 0;
  std::uint32_t offset = 0;
};

inline Token Lit(std::uint8_t b) { return {0, b, 0}; }
// Offset 0 forces the first repeated offset, whatever it holds.
inline Token Match(std::uint32_t offset, std::uint32_t length) { return {length, 0, offset}; }

// Bits into 16-bit little-endian words, most significant bit first.
class BitWriter {
 public:
  void Bits(std::uint32_t value, std::uint32_t n);
  // Pads to the next word boundary with zero bits.
  void Align();
  bool aligned() const { return used_ == 0; }
  std::uint32_t pending() const { return used_; }
  // Raw bytes; only at a word boundary.
  void Byte(std::uint8_t b);
  const Bytes& bytes() const { return out_; }
  // The bytes with a partly filled last word padded.
  Bytes Finished() const;

 private:
  Bytes out_;
  std::uint32_t word_ = 0;
  std::uint32_t used_ = 0;
};

// One block's LZX stream, the way the decoder reads it: the frames are
// re-aligned every 32768 output bytes.
class LzxEncoder {
 public:
  explicit LzxEncoder(bool translation = false);

  // runs: code the lengths with the pretree's run symbols where they fit.
  void Verbatim(const std::vector<Token>& tokens, bool runs = true);
  void Aligned(const std::vector<Token>& tokens, bool runs = true);
  void Uncompressed(const Bytes& raw, std::array<std::uint32_t, 3> r = {1, 1, 1});
  // A verbatim block whose length tree is written empty, though its long
  // matches need it.
  void VerbatimWithoutLengthTree(const std::vector<Token>& tokens);

  BitWriter& bits() { return bits_; }
  Bytes content() const { return bits_.Finished(); }
  std::size_t produced() const { return produced_; }
  // Where in content() each frame of 32768 output bytes begins.
  const std::vector<std::size_t>& frame_starts() const { return frame_starts_; }

 private:
  void Coded(std::uint32_t type, const std::vector<Token>& tokens, bool runs, bool length_tree = true);
  void WriteLengths(const std::uint8_t* old_lengths, std::uint8_t* new_lengths, std::size_t first,
                    std::size_t last, bool runs);
  void Advance(std::size_t n);

  BitWriter bits_;
  std::size_t produced_ = 0;
  std::size_t frame_end_ = 0x8000;
  std::array<std::uint8_t, 528> main_lengths_{};
  std::array<std::uint8_t, 249> length_lengths_{};
  std::array<std::uint32_t, 3> r_{1, 1, 1};
  std::vector<std::size_t> frame_starts_{0};
};

// Words from a small dictionary with some noise: compressible, not trivial.
Bytes Prose(std::size_t n, std::uint32_t seed);

// Greedy matching over the whole block, preferring the repeated offsets.
std::vector<Token> Tokenize(const Bytes& data);
// data as one block stream mixing verbatim, aligned and uncompressed blocks.
// `frame_starts`, when given, gets the encoder's frame_starts().
Bytes EncodeMixed(const Bytes& data, std::vector<std::size_t>* frame_starts = nullptr);

// The frames of one block stream: 0xFF form for a frame of fewer than
// 32768 uncompressed bytes, ending with the zero byte count.
Bytes Frames(const Bytes& content, std::size_t uncompressed);

struct ChunkBlock {
  Bytes stream;
  std::uint32_t size = 0;
};
Bytes Chunk(std::uint32_t block_size, std::uint32_t total, const std::vector<ChunkBlock>& blocks);

}  // namespace tolva::dlc::testing
