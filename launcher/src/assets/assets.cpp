/*
 * Answers requests for front-end files out of a table of Brotli-compressed entries.
 * TableAssets::serve normalizes the raw path, turns it into a list of candidate keys and takes the
 * first one that get can find and decompress. The type is then worked out from the decompressed
 * bytes and the requested path, and a key ending in ".html" also gets a policy merged with the
 * hashes for that key. An entry that fails to decompress looks the same as a missing one, so the
 * search moves on to the next key.
 */
#include "assets/assets.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <memory>

#include <brotli/decode.h>
#include <spdlog/spdlog.h>

#include "common/hex.h"
#include "common/utf8.h"
#include "shell/paths.h"

namespace tolva::assets {
namespace {

constexpr std::size_t kBufferSize = 4096;

struct Signature {
  std::size_t offset;
  // The icon row gives its length explicitly: a view made from the bare literal would stop at the
  // first NUL, be empty and so match any input.
  std::string_view bytes;
  std::string_view type;
};

// Checked in order; WebP also needs "RIFF" at the start.
constexpr std::array kSignatures = {
    Signature{0, "wOF2", "application/font-woff"},
    Signature{0, "wOFF", "application/font-woff"},
    Signature{8, "WEBP", "image/webp"},
    Signature{0, "\x89PNG\r\n\x1a\n", "image/png"},
    Signature{0, "\xFF\xD8\xFF", "image/jpeg"},
    Signature{0, "GIF87a", "image/gif"},
    Signature{0, "GIF89a", "image/gif"},
    Signature{0, std::string_view("\0\0\1\0", 4), "image/vnd.microsoft.icon"},
};

// Names are compared exactly, so "JS" finds nothing here and ends as "text/html".
constexpr std::pair<std::string_view, std::string_view> kExtensions[] = {
    {"css", "text/css"},
    {"html", "text/html"},
    {"ico", "image/vnd.microsoft.icon"},
    {"js", "text/javascript"},
    {"mjs", "text/javascript"},
    {"json", "application/json"},
    {"svg", "image/svg+xml"},
    {"txt", "text/plain"},
};

// Only the text is lowered, so the prefix must be given in lower case.
bool starts_with_nocase(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(text[i])) != prefix[i]) return false;
  return true;
}

// An HTML document opens, after white space, with its document type or html tag.
bool looks_like_html(std::string_view bytes) {
  // The byte order mark goes first, since the white space loop below would stop at it.
  if (bytes.starts_with("\xEF\xBB\xBF")) bytes.remove_prefix(3);
  while (!bytes.empty() && std::isspace(static_cast<unsigned char>(bytes.front()))) bytes.remove_prefix(1);
  for (std::string_view opening : {"<!doctype html", "<html"}) {
    if (!starts_with_nocase(bytes, opening)) continue;
    // A bare "<html" with nothing after it is not taken as a page; this also keeps the index below
    // in range.
    if (bytes.size() == opening.size()) return false;
    char next = bytes[opening.size()];
    // The name has to end here: "<html lang=en>" passes, "<htmlish>" does not.
    if (next == '>' || std::isspace(static_cast<unsigned char>(next))) return true;
  }
  return false;
}

std::optional<std::string_view> sniff(std::string_view bytes) {
  if (looks_like_html(bytes)) return "text/html";
  for (const auto& s : kSignatures) {
    // substr throws when its start lies past the end, so the offset is clamped: for 3 bytes,
    // offset 8 becomes 3 and the empty rest matches no signature.
    if (bytes.substr(std::min(s.offset, bytes.size())).starts_with(s.bytes) &&
        (s.offset == 0 || bytes.starts_with("RIFF")))
      return s.type;
  }
  return std::nullopt;
}

// Streams the entry through 4,096-byte buffers; trailing bytes after the
// stream count as damage too.
std::optional<std::string> decompress(std::string_view stored) {
  std::unique_ptr<BrotliDecoderState, decltype(&BrotliDecoderDestroyInstance)> state(
      BrotliDecoderCreateInstance(nullptr, nullptr, nullptr), BrotliDecoderDestroyInstance);
  if (!state) return std::nullopt;
  std::string out;
  std::array<std::uint8_t, kBufferSize> buffer;
  std::size_t offset = 0;
  for (;;) {
    std::size_t chunk = std::min(kBufferSize, stored.size() - offset);
    auto* next_in = reinterpret_cast<const std::uint8_t*>(stored.data() + offset);
    std::size_t available_in = chunk;
    BrotliDecoderResult result;
    // One slice of input can yield more output than the buffer holds, so it is drained here before
    // more input is offered; the decoder itself advances next_in and available_in.
    do {
      std::uint8_t* next_out = buffer.data();
      std::size_t available_out = buffer.size();
      result = BrotliDecoderDecompressStream(state.get(), &available_in, &next_in, &available_out, &next_out, nullptr);
      out.append(reinterpret_cast<const char*>(buffer.data()), buffer.size() - available_out);
    } while (result == BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT);
    // Only consumed bytes count, so after the end of the stream the offset shows whether something
    // follows it.
    offset += chunk - available_in;
    if (result == BROTLI_DECODER_RESULT_SUCCESS) {
      if (offset != stored.size()) return std::nullopt;
      return out;
    }
    // The decoder wants more input here; with none left the entry is cut short. An empty entry
    // ends here too.
    if (result == BROTLI_DECODER_RESULT_ERROR || offset >= stored.size()) return std::nullopt;
  }
}

// Empty pieces are kept, so "a;" gives "a" and "" and an empty text gives one empty piece. The
// views point into the text.
std::vector<std::string_view> split(std::string_view text, char by) {
  std::vector<std::string_view> out;
  for (std::size_t start = 0; start <= text.size();) {
    auto end = std::min(text.find(by, start), text.size());
    out.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return out;
}

std::string_view trim(std::string_view s) {
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
  return s;
}

}  // namespace

std::optional<std::string> get(const Table& table, std::string_view key) {
  auto it = std::lower_bound(table.entries.begin(), table.entries.end(), key,
                             [](const Entry& e, std::string_view k) { return e.key < k; });
  // lower_bound yields the first key not less than the one sought, which may be a different key.
  // The search relies on the entries being sorted by key.
  if (it == table.entries.end() || it->key != key) return std::nullopt;
  return decompress(it->stored);
}

std::vector<Hash> page_hashes(const Table& table, std::string_view key) {
  std::vector<Hash> out;
  for (const auto& page : table.pages)
    if (page.page == key) out.assign(page.hashes.begin(), page.hashes.end());
  out.insert(out.end(), table.scripts.begin(), table.scripts.end());
  return out;
}

std::string request_path(std::string_view raw) {
  // This comes before decoding, so a final "%2F" survives as a slash in the path.
  if (raw.ends_with('/')) raw.remove_suffix(1);
  std::string decoded;
  decoded.reserve(raw.size());
  for (std::size_t i = 0; i < raw.size(); ++i) {
    // Both digits must lie inside the path; a stray "%zz" or a final "%4" is copied as it stands.
    int high = raw[i] == '%' && i + 2 < raw.size() ? common::hex_digit(raw[i + 1]) : -1;
    int low = high >= 0 ? common::hex_digit(raw[i + 2]) : -1;
    if (low >= 0) {
      // For "%2D" this is 2 * 16 + 13 = 45, the "-".
      decoded += char(high * 16 + low);
      i += 2;
    } else {
      decoded += raw[i];
    }
  }
  // Converted only once all bytes are decoded, because one character can span several escapes, as
  // in "%C3%A9".
  std::string path = common::lossy_utf8(decoded);
  if (path.empty()) return "index.html";
  if (path.starts_with('/')) path.erase(0, 1);
  return path;
}

std::string content_type(std::string_view path, std::string_view bytes) {
  if (!path.ends_with(".svg"))
    if (auto sniffed = sniff(bytes)) return std::string(*sniffed);
  auto dot = path.rfind('.');
  if (dot != std::string_view::npos) {
    auto extension = path.substr(dot + 1);
    for (const auto& [name, type] : kExtensions)
      if (name == extension) return std::string(type);
  }
  return "text/html";
}

std::string page_policy(std::string_view policy, const std::vector<Hash>& hashes) {
  struct Directive {
    std::string name;
    std::vector<std::string> sources;
  };
  std::vector<Directive> directives;
  for (auto part : split(policy, ';')) {
    part = trim(part);
    if (part.empty()) continue;
    Directive d;
    for (auto word : split(part, ' ')) {
      word = trim(word);
      if (word.empty()) continue;
      if (d.name.empty()) d.name = word;
      else d.sources.emplace_back(word);
    }
    directives.push_back(std::move(d));
  }
  // The reference points into the vector and a later call may append and move its elements, so it
  // must be used before the next call. A directive that the policy lacks is added at the end.
  auto directive = [&](std::string_view name) -> Directive& {
    for (auto& d : directives)
      if (d.name == name) return d;
    return directives.emplace_back(Directive{std::string(name), {}});
  };
  for (const auto& h : hashes) directive(h.kind == HashKind::script ? "script-src" : "style-src").sources.emplace_back(h.text);
  std::string out;
  for (const auto& d : directives) {
    if (!out.empty()) out += "; ";
    out += d.name;
    for (const auto& s : d.sources) out += " " + s;
  }
  return out;
}

shell::Asset TableAssets::serve(std::string_view raw, std::string_view origin) const {
  shell::Asset asset;
  asset.headers.emplace_back("Access-Control-Allow-Origin", std::string(origin));
  const std::string path = request_path(raw);
  // For "docs" the keys are "/docs", "/docs.html", "/docs/index.html" and "/index.html"; the last
  // makes an unknown path show the main page.
  const std::string keys[] = {"/" + path, "/" + path + ".html", "/" + path + "/index.html", "/index.html"};
  for (const auto& key : keys) {
    auto bytes = get(table_, key);
    if (!bytes) {
      spdlog::debug("asset {} not found", key);
      continue;
    }
    // The type goes by the requested path, not the key: "missing.js" answered with the main page
    // is still HTML because its bytes are sniffed first.
    asset.content_type = content_type(path, *bytes);
    if (key.ends_with(".html"))
      asset.headers.emplace_back("Content-Security-Policy", page_policy(policy_, page_hashes(table_, key)));
    asset.body = std::move(*bytes);
    return asset;
  }
  // Reached only when "/index.html" itself is missing or damaged.
  spdlog::error("asset not found: {}", path);
  asset.status = 500;
  asset.content_type = "text/plain";
  asset.body = "asset not found: " + path;
  return asset;
}

}  // namespace tolva::assets
