/*
 * Runs libmspack on memory buffers so that tests can compare a second LZX decoder with their own.
 * OabFile wraps a raw stream in an address book container, MspackExpand unpacks such a container,
 * and MspackLzx drives the bare decoder. Both decoding paths hand libmspack a Memory object whose
 * callbacks read one buffer and append to another. The callers' buffers are borrowed and must
 * outlive the call.
 */
#include "mspack_oab.h"

#include <cstdlib>
#include <cstring>

#include <mspack.h>

// libmspack's LZX decoder itself, which its static library exports without
// a header of its own.
extern "C" {
struct lzxd_stream;
// These declarations have to match the library's own by hand: C linkage carries no parameter
// types, so the linker would accept a wrong signature.
lzxd_stream* lzxd_init(mspack_system* system, mspack_file* input, mspack_file* output, int window_bits,
                       int reset_interval, int input_buffer_size, off_t output_length, char is_delta);
int lzxd_decompress(lzxd_stream* lzx, off_t out_bytes);
void lzxd_free(lzxd_stream* lzx);
}

namespace tolva::dlc::testing {
namespace {

void Le32(Bytes& out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

// libmspack checks each block against the CRC-32 register, not inverted at the end.
std::uint32_t CrcRegister(const Bytes& data) {
  std::uint32_t crc = 0xFFFFFFFF;
  for (std::uint8_t b : data) {
    crc ^= b;
    // Subtracting the low bit from zero gives a mask of all ones or all zeros, so the polynomial
    // is applied just when a one is shifted out. Empty data leaves the register at 0xFFFFFFFF.
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1)));
  }
  return crc;
}

// libmspack's file interface over two buffers: "in" is read, "out" written.
struct Memory : mspack_system {
  const Bytes* in = nullptr;
  Bytes* out = nullptr;
};
// One open file. Open sets one of the two pointers, and Read and Write return -1 when theirs is
// null.
struct MemoryFile {
  const Bytes* in = nullptr;
  Bytes* out = nullptr;
  std::size_t pos = 0;
};

mspack_file* Open(mspack_system* self, const char* name, int) {
  // The downcast holds because every system passed in here is a Memory. The file is allocated here
  // and freed by Close.
  auto* m = static_cast<Memory*>(self);
  auto* f = new MemoryFile;
  if (std::strcmp(name, "in") == 0) f->in = m->in;
  else f->out = m->out;
  return reinterpret_cast<mspack_file*>(f);
}
void Close(mspack_file* file) { delete reinterpret_cast<MemoryFile*>(file); }
int Read(mspack_file* file, void* buffer, int bytes) {
  auto* f = reinterpret_cast<MemoryFile*>(file);
  if (!f->in || bytes < 0) return -1;
  // Near the end the read is shortened, and at the end it returns 0. The subtraction cannot wrap,
  // since Read and Seek keep pos within the input.
  const std::size_t n = std::min<std::size_t>(static_cast<std::size_t>(bytes), f->in->size() - f->pos);
  std::memcpy(buffer, f->in->data() + f->pos, n);
  f->pos += n;
  return static_cast<int>(n);
}
int Write(mspack_file* file, void* buffer, int bytes) {
  auto* f = reinterpret_cast<MemoryFile*>(file);
  if (!f->out || bytes < 0) return -1;
  const auto* b = static_cast<const std::uint8_t*>(buffer);
  f->out->insert(f->out->end(), b, b + bytes);
  return bytes;
}
int Seek(mspack_file* file, off_t offset, int mode) {
  auto* f = reinterpret_cast<MemoryFile*>(file);
  const off_t size = static_cast<off_t>(f->in ? f->in->size() : f->out->size());
  const off_t base = mode == MSPACK_SYS_SEEK_START ? 0 : mode == MSPACK_SYS_SEEK_CUR ? off_t(f->pos) : size;
  // A position equal to the size is allowed, as it is the end of the file.
  if (base + offset < 0 || base + offset > size) return -1;
  f->pos = static_cast<std::size_t>(base + offset);
  return 0;
}
off_t Tell(mspack_file* file) { return static_cast<off_t>(reinterpret_cast<MemoryFile*>(file)->pos); }
void Message(mspack_file*, const char*, ...) {}
void* Alloc(mspack_system*, std::size_t bytes) { return std::malloc(bytes); }
void Free(void* p) { std::free(p); }
// libmspack passes the source first, memmove takes the destination first.
void Copy(void* from, void* to, std::size_t bytes) { std::memmove(to, from, bytes); }

Memory MemorySystem(const Bytes* in, Bytes* out) {
  Memory system;
  system.open = Open;
  system.close = Close;
  system.read = Read;
  system.write = Write;
  system.seek = Seek;
  system.tell = Tell;
  system.message = Message;
  system.alloc = Alloc;
  system.free = Free;
  system.copy = Copy;
  system.null_ptr = nullptr;
  system.in = in;
  system.out = out;
  return system;
}

}  // namespace

Bytes OabFile(const Bytes& lzx, const std::vector<std::size_t>& frame_starts, const Bytes& original) {
  Bytes framed;
  framed.reserve(lzx.size() + 2 * frame_starts.size());
  std::size_t from = 0;
  for (std::size_t start : frame_starts) {
    // Starts must ascend, because each one ends the piece begun at the one before. With 15 bytes
    // and starts 0 and 10, the first size word goes before byte 0 and the second before byte 10,
    // making 19 bytes. A start at or past the end gets no size word.
    if (start >= lzx.size()) break;
    framed.insert(framed.end(), lzx.begin() + static_cast<std::ptrdiff_t>(from),
                  lzx.begin() + static_cast<std::ptrdiff_t>(start));
    framed.insert(framed.end(), {0, 0});  // libmspack skips the size word unread
    from = start;
  }
  framed.insert(framed.end(), lzx.begin() + static_cast<std::ptrdiff_t>(from), lzx.end());
  Bytes file;
  Le32(file, 3);  // version 3.1
  Le32(file, 1);
  Le32(file, 0x20000);  // the largest block: a 2^17-byte window
  Le32(file, static_cast<std::uint32_t>(original.size()));
  Le32(file, 1);  // an LZX block
  // The packed size counts the inserted size words too, so it is taken from the framed bytes and
  // not from the raw stream.
  Le32(file, static_cast<std::uint32_t>(framed.size()));
  Le32(file, static_cast<std::uint32_t>(original.size()));
  Le32(file, CrcRegister(original));
  file.insert(file.end(), framed.begin(), framed.end());
  return file;
}

std::optional<Bytes> MspackExpand(const Bytes& oab_file) {
  Bytes out;
  Memory system = MemorySystem(&oab_file, &out);
  msoab_decompressor* oab = mspack_create_oab_decompressor(&system);
  if (!oab) return std::nullopt;
  const int error = oab->decompress(oab, "in", "out");
  mspack_destroy_oab_decompressor(oab);
  // Output written before an error is dropped, so a caller gets a full expansion or nothing.
  if (error != MSPACK_ERR_OK) return std::nullopt;
  return out;
}

std::optional<Bytes> MspackLzx(const Bytes& lzx, std::size_t size) {
  Bytes out;
  out.reserve(size);
  Memory system = MemorySystem(&lzx, &out);
  mspack_file* in = Open(&system, "in", MSPACK_SYS_OPEN_READ);
  mspack_file* to = Open(&system, "out", MSPACK_SYS_OPEN_WRITE);
  // The arguments after the files are 17 window bits, no reset interval, a 4096-byte input buffer,
  // the output length and no delta mode. Both files must stay open until decoding is done.
  lzxd_stream* stream = lzxd_init(&system, in, to, 17, 0, 4096, static_cast<off_t>(size), 0);
  const int error = stream ? lzxd_decompress(stream, static_cast<off_t>(size)) : MSPACK_ERR_NOMEMORY;
  if (stream) lzxd_free(stream);
  Close(in);
  Close(to);
  if (error != MSPACK_ERR_OK) return std::nullopt;
  return out;
}

}  // namespace tolva::dlc::testing
