// Writes an Xbox 360 content package for the end-to-end tests:
//   tolva_fixture_package OUT [--magic M] [--type N] [--title HEX] [--content-id HEX]
//                         [--name TEXT] [PATH=TEXT ...]
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "rex/testing/stfs_builder.h"

constexpr const char* kUsage =
    "usage: tolva_fixture_package OUT [--magic M] [--type N] [--title HEX] [--content-id HEX] [--name TEXT] "
    "[PATH=TEXT ...]\n";

int main(int argc, char** argv) {
  // All arguments are scanned before anything else, so a help flag wins wherever it stands and
  // exits with 0, while a usage error exits with 2.
  for (int i = 1; i < argc; ++i)
    if (std::string_view(argv[i]) == "--help" || std::string_view(argv[i]) == "-h") {
      std::fputs(kUsage, stdout);
      return 0;
    }
  // The package's own path first: never an option taken for a file name.
  if (argc < 2 || std::string_view(argv[1]).starts_with("-")) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  rex::testing::StfsBuilder b;
  for (int i = 2; i < argc; ++i) {
    const std::string_view arg = argv[i];
    // An option in last place has no value, so it falls through its branch and ends as an
    // unreadable argument.
    const bool has_value = i + 1 < argc;
    if (arg == "--magic" && has_value) {
      b.Magic(argv[++i]);
    } else if (arg == "--type" && has_value) {
      // Base 0 takes decimal or a 0x prefix, whereas the title below is hexadecimal with or
      // without one.
      b.ContentType(static_cast<std::uint32_t>(std::strtoul(argv[++i], nullptr, 0)));
    } else if (arg == "--title" && has_value) {
      b.TitleId(static_cast<std::uint32_t>(std::strtoul(argv[++i], nullptr, 16)));
    } else if (arg == "--content-id" && has_value) {
      const std::string hex = argv[++i];
      std::array<std::uint8_t, 20> id{};
      // Two digits make a byte. "A1B2C" gives A1 and B2, drops the odd digit and leaves the other
      // 18 bytes zero; digits past the fortieth are ignored.
      for (std::size_t k = 0; k < id.size() && 2 * k + 1 < hex.size(); ++k)
        id[k] = static_cast<std::uint8_t>(std::stoul(hex.substr(2 * k, 2), nullptr, 16));
      b.ContentId(id);
    } else if (arg == "--name" && has_value) {
      const std::string name = argv[++i];
      b.DisplayName(std::u16string(name.begin(), name.end()));
    } else if (const auto eq = arg.find('='); eq != std::string_view::npos) {
      // Splits at the first equals sign, so "a=b=c" stores the text "b=c" under "a".
      b.File(std::string(arg.substr(0, eq)), std::string(arg.substr(eq + 1)));
    } else {
      std::fprintf(stderr, "%s: cannot read the argument %s\n", argv[0], argv[i]);
      return 2;
    }
  }
  // Reached only once every argument has been accepted.
  b.Write(argv[1]);
  return 0;
}
