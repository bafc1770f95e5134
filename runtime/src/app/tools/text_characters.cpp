// Writes a C++ source with every character beyond ASCII that the given UTF-8
// files hold: the game program's dialog font takes its glyphs from it.
//   tolva-text-characters OUTPUT INPUT...
#include <cstdio>
#include <fstream>
#include <iterator>
#include <set>
#include <string>

// Collects code points in an ordered set, so the generated table is sorted and free of duplicates.
// The output is opened only after all inputs have been read and decoded, so an unreadable or
// malformed input returns 1 and leaves an existing output file as it was.
int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s OUTPUT INPUT...\n", argv[0]);
    return 2;
  }
  std::set<char32_t> found;
  for (int i = 2; i < argc; ++i) {
    std::ifstream in(argv[i], std::ios::binary);
    if (!in) {
      std::fprintf(stderr, "cannot read %s\n", argv[i]);
      return 1;
    }
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    for (std::size_t k = 0; k < text.size();) {
      const auto lead = static_cast<unsigned char>(text[k]);
      // The high bits of the lead byte give the sequence length; a stray continuation byte (0x80
      // to 0xBF) gives 0 and is rejected. For C3 A9, 0xC3 >> 5 is 6, so the length is 2, and the
      // bits 3 << 6 | 0x29 make 0xE9.
      const int length = lead < 0x80 ? 1 : lead >> 5 == 6 ? 2 : lead >> 4 == 14 ? 3 : lead >> 3 == 30 ? 4 : 0;
      if (length == 0 || k + length > text.size()) {
        std::fprintf(stderr, "%s: not UTF-8 at byte %zu\n", argv[i], k);
        return 1;
      }
      char32_t c = length == 1 ? lead : lead & (0x7F >> length);
      for (int b = 1; b < length; ++b) c = c << 6 | (static_cast<unsigned char>(text[k + b]) & 0x3F);
      if (c >= 0x80) found.insert(c);
      // A character written as an escape draws like one written out.
      if (c == '\\' && k + 1 < text.size() && (text[k + 1] == 'u' || text[k + 1] == 'U')) {
        const std::size_t digits = text[k + 1] == 'u' ? 4 : 8;
        // When nothing but hex digits follow up to the end of the text, the search returns npos,
        // which also passes; the size test before it catches escapes cut short.
        if (k + 2 + digits <= text.size() &&
            text.find_first_not_of("0123456789abcdefABCDEF", k + 2) >= k + 2 + digits) {
          const auto escaped = static_cast<char32_t>(std::stoul(text.substr(k + 2, digits), nullptr, 16));
          if (escaped >= 0x80) found.insert(escaped);
        }
      }
      k += length;
    }
  }
  std::string out = "// Made by tolva-text-characters from the runtime's sources.\n#include <cstddef>\n\n"
                    "namespace tolva {\nextern const char32_t kTextCharacters[] = {\n";
  int column = 0;
  for (char32_t c : found) {
    char item[16];
    std::snprintf(item, sizeof item, "0x%04X,", static_cast<unsigned>(c));
    out += column == 0 ? "    " : " ";
    out += item;
    if (++column == 10) {
      out += "\n";
      column = 0;
    }
  }
  // An array needs at least one element, so an empty set gets a dummy 0 while the count stays 0.
  if (found.empty()) out += "    0,";
  out += "\n};\nextern const std::size_t kTextCharacterCount = " + std::to_string(found.size()) + ";\n}  // namespace tolva\n";
  std::ofstream file(argv[1], std::ios::binary);
  file << out;
  return file ? 0 : 1;
}
