// The compressed chunk layout and its LZX decoder. Every block of a chunk is
// an independent LZX stream; the decoder reads it bit by bit through
// canonical Huffman tables and never reads or copies outside its buffers.
#include "dlc/lzx.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <utility>

namespace tolva::dlc {
namespace {

using ue3::kPackageTag;

constexpr std::size_t kChunkHeaderSize = 16;
constexpr std::size_t kTableEntrySize = 8;
constexpr std::uint32_t kStoredBlockSize = 0x20000;
constexpr std::uint32_t kFrameSize = 0x8000;
constexpr std::size_t kLzxHeaderSize = 16;  // stored block header and R0..R2
constexpr std::size_t kStreamTail = 9;  // the zero byte count ends the frames
// A small file can claim 4 GiB; reserve no more than this up front.
constexpr std::uint64_t kMaxReserve = 64u << 20;

constexpr std::size_t kPositionSlots = 34;  // a 2^17-byte window
constexpr std::size_t kMainSymbols = 256 + kPositionSlots * 8;
constexpr std::size_t kLengthSymbols = 249;
constexpr std::size_t kPretreeSymbols = 20;
constexpr std::size_t kAlignedSymbols = 8;
constexpr std::uint32_t kMaxCodeLength = 16;
constexpr std::size_t kMaxMatch = 257;
constexpr std::uint32_t kCopyStep = 16;
// Room after a frame: a match that starts at its last byte, and the last
// copy step's overshoot.
constexpr std::size_t kRoom = kMaxMatch + kCopyStep;

struct DecodeError {};

enum BlockType : std::uint32_t { kVerbatim = 1, kAligned = 2, kUncompressed = 3 };

struct PositionTables {
  std::array<std::uint32_t, 51> extra_bits{};
  std::array<std::uint32_t, 51> base{};
};

constexpr PositionTables MakePositions() {
  PositionTables t;
  std::uint32_t bits = 0;
  for (std::size_t i = 0; i < t.extra_bits.size(); ++i) {
    // 0, 0, 0, 0, 1, 1, 2, 2, ... 16, 16, then 17 for the rest.
    t.extra_bits[i] = i < 4 ? 0 : std::min<std::uint32_t>(static_cast<std::uint32_t>(i / 2 - 1), 17);
    t.base[i] = bits;
    bits += 1u << t.extra_bits[i];
  }
  return t;
}

constexpr PositionTables kPositions = MakePositions();
static_assert(kPositions.base[4] == 4 && kPositions.base[7] == 12 && kPositions.base[8] == 16 && kPositions.extra_bits[35] == 16 &&
              kPositions.extra_bits[36] == 17);

std::uint32_t LoadBe32(const Bytes& b, std::size_t pos) {
  return std::uint32_t{b[pos]} << 24 | std::uint32_t{b[pos + 1]} << 16 | std::uint32_t{b[pos + 2]} << 8 |
         b[pos + 3];
}

void StoreBe16(Bytes& b, std::uint32_t v) {
  b.push_back(static_cast<std::uint8_t>(v >> 8));
  b.push_back(static_cast<std::uint8_t>(v));
}

void StoreBe32(Bytes& b, std::uint32_t v) {
  StoreBe16(b, v >> 16);
  StoreBe16(b, v);
}

void StoreLe16(Bytes& b, std::uint32_t v) {
  b.push_back(static_cast<std::uint8_t>(v));
  b.push_back(static_cast<std::uint8_t>(v >> 8));
}

void StoreLe32(Bytes& b, std::uint32_t v) {
  StoreLe16(b, v);
  StoreLe16(b, v >> 16);
}

// A block's LZX content: its frames' contents, read as one run of bytes
// in place (never joined into a copy). begin and end are offsets in that run.
struct Segment {
  const std::uint8_t* data;
  std::size_t begin;
  std::size_t end;
};
using Segments = std::vector<Segment>;

// 16-bit little-endian words, bits most significant first. Past the end
// the input reads as zeros, so reading never fails. A peek may buffer words
// ahead; Settle gives whole buffered words back before raw bytes are read.
class Bits {
 public:
  explicit Bits(const Segments& segments)
      : segments_(segments), size_(segments.empty() ? 0 : segments.back().end) {
    if (size_ != 0) Seek(0);
  }

  [[gnu::always_inline]] std::uint32_t Peek(std::uint32_t n) {  // n <= 32
    if (left_ < n) Fill();
    return static_cast<std::uint32_t>(buffer_ >> (left_ - n) & ((std::uint64_t{1} << n) - 1));
  }
  void Skip(std::uint32_t n) { left_ -= n; }
  std::uint32_t Read(std::uint32_t n) {
    const std::uint32_t v = Peek(n);
    left_ -= n;
    return v;
  }

  // To the next 16-bit word of the input.
  void Align() { left_ -= left_ % 16; }
  void Settle() {
    const std::uint32_t words = left_ / 16;
    buffer_ >>= 16 * words;  // at most 48 bits are ever buffered
    pos_ -= 2 * words;
    left_ -= 16 * words;
  }
  std::uint32_t left() const { return left_; }
  void DropBits() { left_ = 0; }

  // Raw bytes, for uncompressed blocks; only valid with no bits buffered.
  std::uint8_t Byte() { return static_cast<std::uint8_t>(ByteAt(pos_++)); }
  void SkipBytes(std::size_t n) { pos_ += n; }
  void AppendBytes(Bytes& to, std::size_t n) {
    std::size_t want = n;
    while (want != 0 && pos_ < size_) {
      const Segment& s = Seek(pos_);
      const std::size_t count = std::min(want, s.end - pos_);
      const std::uint8_t* from = s.data + (pos_ - s.begin);
      to.insert(to.end(), from, from + count);
      pos_ += count;
      want -= count;
    }
    to.resize(to.size() + want);
    pos_ += want;
  }

 private:
  // To at least 33 bits (at most three words); the bits above left_ are
  // never looked at. Within a segment, straight from it.
  [[gnu::always_inline]] void Fill() {
    if (pos_ - fast_begin_ < fast_size_) {  // pos_ + 6 <= the segment's end
      const std::uint8_t* at = fast_data_ + (pos_ - fast_begin_);
      while (left_ <= 32) {
        buffer_ = buffer_ << 16 | at[0] | std::uint32_t{at[1]} << 8;
        at += 2;
        pos_ += 2;
        left_ += 16;
      }
      return;
    }
    FillSlow();
  }
  [[gnu::noinline]] void FillSlow() {
    while (left_ <= 32) {
      buffer_ = buffer_ << 16 | ByteAt(pos_) | ByteAt(pos_ + 1) << 8;
      pos_ += 2;
      left_ += 16;
    }
  }
  // The segment holding p < size_.
  const Segment& Seek(std::size_t p) {
    while (segments_[current_].end <= p) ++current_;
    while (segments_[current_].begin > p) --current_;
    const Segment& s = segments_[current_];
    fast_data_ = s.data;
    fast_begin_ = s.begin;
    fast_size_ = s.end - s.begin >= 6 ? s.end - s.begin - 5 : 0;
    return s;
  }
  std::uint32_t ByteAt(std::size_t p) {
    if (p >= size_) return 0;
    const Segment& s = Seek(p);
    return s.data[p - s.begin];
  }

  const Segments& segments_;
  std::size_t size_;
  std::size_t current_ = 0;
  // The current segment's bytes where three words can be read at once.
  const std::uint8_t* fast_data_ = nullptr;
  std::size_t fast_begin_ = 0;
  std::size_t fast_size_ = 0;
  std::size_t pos_ = 0;
  std::uint64_t buffer_ = 0;
  std::uint32_t left_ = 0;
};

// Canonical codes, decoded through a table of the first kTableBits bits;
// longer codes (and bits no code starts with) take the slow walk.
class Huffman {
 public:
  static constexpr std::uint32_t kTableBits = 11;
  static constexpr std::size_t kMaxSymbols = kMainSymbols;

  void Build(const std::uint8_t* lengths, std::size_t n) {
    count_.fill(0);
    max_len_ = 0;
    for (std::size_t i = 0; i < n; ++i) {
      if (lengths[i] > kMaxCodeLength) throw DecodeError{};
      ++count_[lengths[i]];
      max_len_ = std::max<std::uint32_t>(max_len_, lengths[i]);
    }
    count_[0] = 0;
    std::uint32_t code = 0;
    std::uint32_t offset = 0;
    std::array<std::uint32_t, kMaxCodeLength + 1> next{};
    for (std::uint32_t len = 1; len <= kMaxCodeLength; ++len) {
      code = (code + count_[len - 1]) << 1;
      first_[len] = code;
      offset_[len] = next[len] = offset;
      offset += count_[len];
    }
    // Symbols by length, then by value.
    for (std::size_t i = 0; i < n; ++i)
      if (lengths[i] != 0) sorted_[next[lengths[i]]++] = static_cast<std::uint16_t>(i);

    // Canonical codes of one length follow all those of shorter lengths,
    // so their table ranges never overlap.
    table_.fill(0);
    for (std::uint32_t len = 1; len <= std::min(max_len_, kTableBits); ++len) {
      for (std::uint32_t k = 0; k < count_[len]; ++k) {
        const std::uint32_t c = first_[len] + k;
        if (c >> len) break;  // an over-full set of lengths: no such code
        const std::uint32_t from = c << (kTableBits - len);
        const auto entry = static_cast<std::uint16_t>(len << 10 | sorted_[offset_[len] + k]);
        std::fill_n(table_.begin() + from, std::size_t{1} << (kTableBits - len), entry);
      }
    }
  }

  [[gnu::always_inline]] std::uint32_t Decode(Bits& bits) const {
    if (const std::uint32_t entry = table_[bits.Peek(kTableBits)]; entry != 0) {
      bits.Skip(entry >> 10);
      return entry & 0x3FF;
    }
    return DecodeLong(bits);
  }

 private:
  // No code of kTableBits bits or fewer starts the bits.
  [[gnu::noinline]] std::uint32_t DecodeLong(Bits& bits) const {
    const std::uint32_t peek = bits.Peek(kMaxCodeLength);
    for (std::uint32_t len = kTableBits + 1; len <= max_len_; ++len) {
      const std::uint32_t code = peek >> (kMaxCodeLength - len);
      if (code >= first_[len] && code - first_[len] < count_[len]) {
        bits.Skip(len);
        return sorted_[offset_[len] + code - first_[len]];
      }
    }
    throw DecodeError{};
  }

  std::uint32_t max_len_ = 0;
  std::array<std::uint32_t, kMaxCodeLength + 1> first_{};
  std::array<std::uint32_t, kMaxCodeLength + 1> offset_{};
  std::array<std::uint32_t, kMaxCodeLength + 1> count_{};
  std::array<std::uint16_t, kMaxSymbols> sorted_{};
  std::array<std::uint16_t, 1u << kTableBits> table_{};
};

// A code length given as a step down from the old one, modulo 17.
std::uint8_t Delta(std::uint8_t old, std::uint32_t symbol) {
  const int v = (static_cast<int>(old) - static_cast<int>(symbol)) % 17;
  return static_cast<std::uint8_t>(v < 0 ? v + 17 : v);
}

class Decoder {
 public:
  // Appends the block's n bytes to `out`; matches reach back only into them.
  void Decode(const Segments& stream, std::size_t n, std::size_t reserve, Bytes& out) {
    if (n == 0) return;
    const std::size_t start = out.size();
    out.reserve(start + std::min(n, reserve) + kRoom);
    Bits bits(stream);
    // The x86 call translation is never undone on the output.
    if (bits.Read(1)) {
      bits.Read(16);
      bits.Read(16);
    }
    std::size_t pos = 0;
    while (pos < n) {
      // A match that overruns a frame moves that frame's end with it.
      const std::size_t frame_end = std::min<std::size_t>(n, (pos / kFrameSize + 1) * kFrameSize);
      while (pos < frame_end) {
        if (block_remaining_ == 0) ReadBlockHeader(bits);
        if (block_type_ == kUncompressed) {
          // Appended, not copied over zeros first.
          const std::size_t count = std::min<std::size_t>(block_remaining_, frame_end - pos);
          out.resize(start + pos);
          bits.AppendBytes(out, count);
          pos += count;
          block_remaining_ -= static_cast<std::uint32_t>(count);
        } else {
          out.resize(start + frame_end + kRoom);
          pos = DecodeRun(bits, out.data() + start, pos, std::min<std::size_t>(frame_end, pos + block_remaining_));
        }
      }
      bits.Align();
    }
    out.resize(start + n);
  }

 private:
  void ReadBlockHeader(Bits& bits) {
    // An uncompressed block of odd length is followed by one pad byte.
    if (block_type_ == kUncompressed && (block_length_ & 1)) bits.SkipBytes(1);
    block_type_ = bits.Read(3);
    const std::uint32_t high = bits.Read(16);
    block_remaining_ = block_length_ = high << 8 | bits.Read(8);
    switch (block_type_) {
      case kAligned: {
        std::array<std::uint8_t, kAlignedSymbols> lengths{};
        for (auto& len : lengths) len = static_cast<std::uint8_t>(bits.Read(3));
        aligned_.Build(lengths.data(), lengths.size());
        [[fallthrough]];
      }
      case kVerbatim:
        ReadLengths(bits, 0, 256, main_lengths_);
        ReadLengths(bits, 256, kMainSymbols, main_lengths_);
        ReadLengths(bits, 0, kLengthSymbols, length_lengths_);
        main_.Build(main_lengths_.data(), main_lengths_.size());
        length_.Build(length_lengths_.data(), length_lengths_.size());
        break;
      case kUncompressed:
        bits.Settle();
        if (bits.left() == 0) bits.SkipBytes(2);
        bits.DropBits();
        for (auto& r : r_) {
          std::uint32_t v = 0;
          for (int i = 0; i < 4; ++i) v |= std::uint32_t{bits.Byte()} << (8 * i);
          r = v;
        }
        break;
      default:
        throw DecodeError{};
    }
  }

  void ReadLengths(Bits& bits, std::size_t first, std::size_t last, Bytes& lengths) {
    std::array<std::uint8_t, kPretreeSymbols> pre{};
    for (auto& len : pre) len = static_cast<std::uint8_t>(bits.Read(4));
    Huffman& pretree = pretree_;
    pretree.Build(pre.data(), pre.size());
    std::size_t i = first;
    auto run = [&](std::size_t count, std::uint8_t value) {
      if (count > last - i) throw DecodeError{};
      std::fill_n(lengths.begin() + static_cast<std::ptrdiff_t>(i), count, value);
      i += count;
    };
    while (i < last) {
      const std::uint32_t symbol = pretree.Decode(bits);
      if (symbol <= 16) {
        lengths[i] = Delta(lengths[i], symbol);
        ++i;
      } else if (symbol == 17) {
        run(bits.Read(4) + 4, 0);
      } else if (symbol == 18) {
        run(bits.Read(5) + 20, 0);
      } else {
        const std::size_t count = bits.Read(1) + 4;
        run(count, Delta(lengths[i], pretree.Decode(bits)));
      }
    }
  }

  // Symbols from block[pos] until `end`, which is in this frame and this
  // block; the last match may run past it, into the room after the frame.
  // The position after them.
  std::size_t DecodeRun(Bits& bits, std::uint8_t* block, std::size_t pos, const std::size_t end) {
    const std::size_t begin = pos;
    const bool aligned = block_type_ == kAligned;
    while (pos < end) {
      const std::uint32_t symbol = main_.Decode(bits);
      if (symbol < 256) {
        block[pos++] = static_cast<std::uint8_t>(symbol);
        continue;
      }
      std::uint32_t length = symbol & 7;
      if (length == 7) length += length_.Decode(bits);
      length += 2;
      const std::uint32_t slot = (symbol - 256) >> 3;
      std::uint32_t offset = 0;
      if (slot < 3) {
        offset = r_[slot];
        std::swap(r_[0], r_[slot]);
      } else {
        const std::uint32_t extra = kPositions.extra_bits[slot];
        offset = kPositions.base[slot] - 2;
        if (aligned && extra >= 3) {
          offset += bits.Read(extra - 3) << 3;
          offset += aligned_.Decode(bits);
        } else {
          offset += bits.Read(extra);
        }
        r_[2] = r_[1];
        r_[1] = r_[0];
        r_[0] = offset;
      }
      // Offset 0 can only come from an uncompressed block's registers.
      if (offset == 0 || offset > pos) throw DecodeError{};
      std::uint8_t* to = block + pos;
      const std::uint8_t* from = to - offset;
      if (offset >= kCopyStep) {
        // Whole steps, up to kCopyStep - 1 bytes past the match (the room
        // after the frame holds them); each step reads bytes already final.
        for (std::uint32_t k = 0; k < length; k += kCopyStep) std::memcpy(to + k, from + k, kCopyStep);
      } else {
        for (std::uint32_t k = 0; k < length; ++k) to[k] = from[k];  // the match repeats itself
      }
      pos += length;
    }
    const std::size_t done = pos - begin;
    block_remaining_ = done >= block_remaining_ ? 0 : block_remaining_ - static_cast<std::uint32_t>(done);
    return pos;
  }

  Bytes main_lengths_ = Bytes(kMainSymbols, 0);
  Bytes length_lengths_ = Bytes(kLengthSymbols, 0);
  std::array<std::uint32_t, 3> r_{1, 1, 1};
  std::uint32_t block_type_ = 0;
  std::uint32_t block_remaining_ = 0;
  std::uint32_t block_length_ = 0;
  Huffman main_;
  Huffman length_;
  Huffman pretree_;
  Huffman aligned_;
};

// The LZX content of a block's stream: where its frames' contents lie,
// never past the stream's compressed size.
Segments XmemFrames(const Bytes& data, std::size_t pos, std::size_t size) {
  Segments out;
  std::size_t joined = 0;
  const std::size_t end = pos + size;
  while (end - pos >= 2) {
    std::size_t header = 2;
    std::size_t count = 0;
    if (data[pos] == 0xFF) {
      if (end - pos < 5) break;
      header = 5;
      count = std::size_t{data[pos + 3]} << 8 | data[pos + 4];
    } else {
      count = std::size_t{data[pos]} << 8 | data[pos + 1];
    }
    if (count == 0 || count > end - pos - header) break;
    out.push_back({data.data() + pos + header, joined, joined + count});
    joined += count;
    pos += header + count;
  }
  return out;
}

}  // namespace

std::optional<Bytes> DecompressChunk(const Bytes& data) {
  if (data.size() < kChunkHeaderSize || LoadBe32(data, 0) != kPackageTag) return std::nullopt;
  // Sizes and positions in 64 bits: the header's fields can claim anything.
  const std::uint64_t block_size = LoadBe32(data, 4);
  if (block_size == 0) return std::nullopt;
  const std::uint64_t total = LoadBe32(data, 12);
  const std::uint64_t blocks = (total + block_size - 1) / block_size;
  const std::uint64_t table_end = kChunkHeaderSize + kTableEntrySize * blocks;
  if (table_end > data.size()) return std::nullopt;

  Bytes out;
  out.reserve(static_cast<std::size_t>(std::min(total, kMaxReserve)));
  std::uint64_t stream = table_end;
  try {
    for (std::uint64_t b = 0; b < blocks; ++b) {
      const std::size_t entry = kChunkHeaderSize + static_cast<std::size_t>(kTableEntrySize * b);
      const std::uint64_t compressed = LoadBe32(data, entry);
      const std::uint64_t size = LoadBe32(data, entry + 4);
      if (stream + compressed > data.size()) return std::nullopt;
      const Segments joined = XmemFrames(data, static_cast<std::size_t>(stream), static_cast<std::size_t>(compressed));
      Decoder decoder;
      decoder.Decode(joined, static_cast<std::size_t>(size), static_cast<std::size_t>(std::min(block_size, kMaxReserve)),
                     out);
      stream += compressed;
    }
  } catch (const DecodeError&) {
    return std::nullopt;
  }
  return out;
}

Bytes PackStored(const Bytes& data) {
  const std::size_t blocks = data.empty() ? 1 : (data.size() + kStoredBlockSize - 1) / kStoredBlockSize;
  std::vector<Bytes> streams;
  std::size_t streams_size = 0;
  for (std::size_t b = 0; b < blocks; ++b) {
    const std::size_t begin = b * kStoredBlockSize;
    const std::size_t size = std::min<std::size_t>(kStoredBlockSize, data.size() - begin);
    // Bits: no x86 translation, block type 3, the 24-bit size, 4 zero bits
    // to the word boundary; then R0, R1, R2 = 1.
    Bytes content;
    content.reserve(kLzxHeaderSize + size);
    StoreLe16(content, 0x3000 | static_cast<std::uint32_t>(size >> 12));
    StoreLe16(content, static_cast<std::uint32_t>(size << 4) & 0xFFF0);
    for (int r = 0; r < 3; ++r) StoreLe32(content, 1);
    content.insert(content.end(), data.begin() + static_cast<std::ptrdiff_t>(begin),
                   data.begin() + static_cast<std::ptrdiff_t>(begin + size));

    Bytes stream;
    for (std::size_t f = 0; f < size; f += kFrameSize) {
      const std::size_t frame = std::min<std::size_t>(kFrameSize, size - f);
      if (frame < kFrameSize) {
        stream.push_back(0xFF);
        StoreBe16(stream, static_cast<std::uint32_t>(frame));
      }
      const std::size_t from = f == 0 ? 0 : kLzxHeaderSize + f;
      const std::size_t to = kLzxHeaderSize + f + frame;
      StoreBe16(stream, static_cast<std::uint32_t>(to - from));
      stream.insert(stream.end(), content.begin() + static_cast<std::ptrdiff_t>(from),
                    content.begin() + static_cast<std::ptrdiff_t>(to));
    }
    stream.insert(stream.end(), kStreamTail, 0);
    streams_size += stream.size();
    streams.push_back(std::move(stream));
  }

  Bytes out;
  out.reserve(kChunkHeaderSize + kTableEntrySize * blocks + streams_size);
  StoreBe32(out, kPackageTag);
  StoreBe32(out, kStoredBlockSize);
  StoreBe32(out, static_cast<std::uint32_t>(streams_size));
  StoreBe32(out, static_cast<std::uint32_t>(data.size()));
  for (std::size_t b = 0; b < blocks; ++b) {
    StoreBe32(out, static_cast<std::uint32_t>(streams[b].size()));
    StoreBe32(out, static_cast<std::uint32_t>(std::min<std::size_t>(kStoredBlockSize, data.size() - b * kStoredBlockSize)));
  }
  for (const Bytes& s : streams) out.insert(out.end(), s.begin(), s.end());
  return out;
}

}  // namespace tolva::dlc
