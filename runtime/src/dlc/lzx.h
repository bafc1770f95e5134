#pragma once
// The guest engine's compressed chunk layout (kitobj025): a header, a block
// table and, per block, an LZX stream (2^17-byte window) cut into frames.
#include <optional>

#include "dlc/ue3.h"

namespace tolva::dlc {

using ue3::Bytes;

// The expanded file, or nothing when data is not a valid chunk. Never throws
// for bad data; only an allocation failure propagates.
std::optional<Bytes> DecompressChunk(const Bytes& data);

// data in the chunk layout with stored (uncompressed) LZX blocks; always
// succeeds, and DecompressChunk gives data back exactly.
Bytes PackStored(const Bytes& data);

}  // namespace tolva::dlc
