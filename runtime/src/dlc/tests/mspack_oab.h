#pragma once
// Debian's libmspack as a second LZX decoder: a raw LZX stream (2^17-byte
// window) wrapped in the one container of its interface that takes LZX as it
// is, an Exchange offline address book with one LZX block, read and written
// in memory.
#include <optional>
#include <vector>

#include "dlc/lzx.h"

namespace tolva::dlc::testing {

// The container around `lzx`, which expands to `original`: the block's
// checksum is `original`'s, so libmspack refuses a wrong expansion too. The
// container's LZX gives each frame a 16-bit size word first, put in at
// `frame_starts` (offsets into `lzx`).
Bytes OabFile(const Bytes& lzx, const std::vector<std::size_t>& frame_starts, const Bytes& original);

// What libmspack expands an OabFile to, or nothing when it refuses it.
std::optional<Bytes> MspackExpand(const Bytes& oab_file);

// What libmspack's LZX decoder alone (a 2^17-byte window, no container, no
// checksum) expands a raw stream to, `size` bytes; nothing when it refuses it.
std::optional<Bytes> MspackLzx(const Bytes& lzx, std::size_t size);

}  // namespace tolva::dlc::testing
