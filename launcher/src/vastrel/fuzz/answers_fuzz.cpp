// Any bytes as the service's answer: the first byte picks the HTTP status,
// the rest is the body.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "vastrel/vastrel.h"

namespace {

constexpr long kStatuses[] = {200, 400, 401, 403, 404, 409, 429, 500, 503};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  using namespace tolva::vastrel;
  const long status = kStatuses[data[0] % std::size(kStatuses)];
  const std::string_view body(reinterpret_cast<const char*>(data + 1), size - 1);
  auto answer = read_answer(status, body);
  if (answer) {
    const auto read = read_session(*answer);
    if (read.token && std::ranges::any_of(*read.token, [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7f; }))
      std::abort();
  } else if (answer.error().status != status) {
    std::abort();
  }
  return 0;
}
