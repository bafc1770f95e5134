// Bytes as hexadecimal text and back: digests, identifiers, keys.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace tolva::common {

enum class HexCase { lower, upper };

// Two digits a byte, high digit first.
std::string hex(std::span<const std::uint8_t> bytes, HexCase letters = HexCase::lower);

// The value of one digit of either case, or -1.
int hex_digit(char c);

// Fills `out` from exactly twice as many digits; false (and `out` unspecified)
// for any other length or a character that is not a digit.
bool from_hex(std::string_view text, std::span<std::uint8_t> out);

}  // namespace tolva::common
