#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

namespace rex::ui {

// A PNG (or another format the decoder knows) as 8-bit RGBA rows, top row
// first; empty, with both sizes 0, when it does not decode.
std::vector<std::uint8_t> DecodeImageRGBA(const std::uint8_t* bytes, std::size_t size, int& width,
                                          int& height);

}  // namespace rex::ui
