#pragma once
// Guest data is big-endian; it is read and written only through these helpers.
#include <bit>
#include <cstdint>
#include <cstring>
#include <type_traits>

namespace rex::memory {

template <typename T>
constexpr T ByteSwap(T value) {
  static_assert(std::is_trivially_copyable_v<T> && (sizeof(T) == 1 || sizeof(T) == 2 ||
                                                     sizeof(T) == 4 || sizeof(T) == 8));
  if constexpr (sizeof(T) == 1) {
    return value;
  } else {
    using U = std::conditional_t<sizeof(T) == 2, std::uint16_t,
                                 std::conditional_t<sizeof(T) == 4, std::uint32_t, std::uint64_t>>;
    return std::bit_cast<T>(std::byteswap(std::bit_cast<U>(value)));
  }
}

template <typename T>
T Load(const std::uint8_t* base, std::uint32_t address) {
  T value;
  std::memcpy(&value, base + address, sizeof(T));
  return ByteSwap(value);
}

template <typename T>
void Store(std::uint8_t* base, std::uint32_t address, T value) {
  value = ByteSwap(value);
  std::memcpy(base + address, &value, sizeof(T));
}

// Zero bytes touch nothing: an empty buffer may have no data pointer, which
// memcpy must not get.
inline void LoadBytes(const std::uint8_t* base, std::uint32_t address, void* out, std::size_t n) {
  if (n == 0) return;
  std::memcpy(out, base + address, n);
}

inline void StoreBytes(std::uint8_t* base, std::uint32_t address, const void* in, std::size_t n) {
  if (n == 0) return;
  std::memcpy(base + address, in, n);
}

}  // namespace rex::memory
