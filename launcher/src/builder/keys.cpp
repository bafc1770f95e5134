#include "builder/keys.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <memory>
#include <system_error>
#include <unistd.h>

#include <openssl/evp.h>

#include "builder/files.h"
#include "builder/text.h"
#include "common/hex.h"

namespace tolva::builder {
namespace {

namespace fs = std::filesystem;

class Sha256 {
 public:
  Sha256() : ctx_(EVP_MD_CTX_new(), EVP_MD_CTX_free) { EVP_DigestInit_ex(ctx_.get(), EVP_sha256(), nullptr); }
  Sha256& feed(std::string_view bytes) {
    EVP_DigestUpdate(ctx_.get(), bytes.data(), bytes.size());
    return *this;
  }
  std::string hex() {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int n = 0;
    EVP_DigestFinal_ex(ctx_.get(), digest, &n);
    return common::hex({digest, n});
  }

 private:
  std::unique_ptr<EVP_MD_CTX, void (*)(EVP_MD_CTX*)> ctx_;
};

// Feeds a file's bytes without holding them all: a generated header can run
// to hundreds of kilobytes, and every source's key reads it.
std::expected<void, std::error_code> feed_file(Sha256& sha, const fs::path& file) {
  int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::unexpected(std::error_code(errno, std::system_category()));
  char buffer[65536];
  for (;;) {
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      std::error_code ec(errno, std::system_category());
      ::close(fd);
      return std::unexpected(ec);
    }
    if (n == 0) break;
    sha.feed({buffer, static_cast<std::size_t>(n)});
  }
  ::close(fd);
  return {};
}

}  // namespace

std::string sha256_hex(std::string_view bytes) { return Sha256().feed(bytes).hex(); }

std::expected<std::string, std::string> sha256_file(const fs::path& file) {
  auto bytes = read_file(file);
  if (!bytes) return std::unexpected(bytes.error().message());
  return sha256_hex(*bytes);
}

std::expected<std::string, std::string> key(const fs::path& file, std::string_view a, std::string_view b) {
  auto bytes = read_file(file);
  if (!bytes) return std::unexpected(bytes.error().message());
  return Sha256().feed(*bytes).feed(std::string_view("\0", 1)).feed(a).feed(std::string_view("\0", 1)).feed(b).hex();
}

std::string key_command(const std::vector<std::string>& command, std::string_view kit) {
  std::string out;
  for (std::size_t i = 0; i < command.size(); ++i) {
    std::string word = command[i];
    replace_all(word, kit, "{kit}");
    if (i) out += ' ';
    out += word;
  }
  return out;
}

std::vector<std::string> generated_dependencies(std::string_view text) {
  std::vector<std::string> words;
  std::string word;
  bool in_word = false;
  auto finish = [&] {
    if (in_word) words.push_back(std::move(word));
    word.clear();
    in_word = false;
  };
  auto separates = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  for (std::size_t i = 0; i < text.size();) {
    char c = text[i];
    char next = i + 1 < text.size() ? text[i + 1] : '\0';
    if (separates(c)) {
      finish();
      ++i;
    } else if (c == '\\' && next == '\n') {
      i += 2;
    } else if ((c == '\\' && (next == ' ' || next == '#')) || (c == '$' && next == '$')) {
      // Make writes "\ " and "\#" for a space and a hash inside a path, "$$" for a dollar.
      word += next;
      in_word = true;
      i += 2;
    } else {
      // A run of plain characters goes in at once: a dependency file of a
      // generated source names a few hundred long system header paths.
      std::size_t end = i + 1;
      while (end < text.size() && !separates(text[end]) && text[end] != '\\' && text[end] != '$') ++end;
      word.append(text, i, end - i);
      in_word = true;
      i = end;
    }
  }
  finish();
  if (words.empty()) return words;
  words.erase(words.begin());  // the target ("obj/a.cpp.o:")
  return words;
}

namespace {

// The names of a path in normal form, as common::is_inside compares them:
// no empty or "." name, and ".." only where it leads a relative path.
void normal_names(std::string_view p, std::vector<std::string_view>& names) {
  names.clear();
  const bool absolute = p.starts_with('/');
  std::size_t i = 0;
  while (i <= p.size()) {
    std::size_t end = std::min(p.find('/', i), p.size());
    auto name = p.substr(i, end - i);
    i = end + 1;
    if (name.empty() || name == ".") continue;
    if (name != "..")
      names.push_back(name);
    else if (!names.empty() && names.back() != "..")
      names.pop_back();
    else if (!absolute)
      names.push_back(name);
  }
}

// Whether dependency words lie inside a folder, compared name by name. A
// dependency file names a few hundred system headers, most through "..":
// this compares them without making a path of each.
class InsideFolder {
 public:
  explicit InsideFolder(const fs::path& folder) : absolute_(folder.native().starts_with('/')) {
    normal_names(folder.native(), folder_);
    empty_ = folder.empty();
  }
  bool operator()(std::string_view word) {
    if (word.empty() || empty_ || word.starts_with('/') != absolute_) return false;
    normal_names(word, names_);
    if (folder_.size() > names_.size() || !std::equal(folder_.begin(), folder_.end(), names_.begin())) return false;
    // "../../x" climbs past "..".
    return names_.size() == folder_.size() || names_[folder_.size()] != "..";
  }

 private:
  bool absolute_, empty_;
  std::vector<std::string_view> folder_, names_;
};

}  // namespace

std::expected<std::string, std::string> object_key(const fs::path& source, const fs::path& depfile,
                                                   const fs::path& generated, std::string_view command_key,
                                                   std::string_view pch_key) {
  std::error_code ec;
  if (!fs::is_regular_file(depfile, ec)) return std::unexpected("no dependency file " + depfile.string());
  Sha256 sha;
  if (auto fed = feed_file(sha, source); !fed) return std::unexpected(fed.error().message());
  auto deps_text = read_file(depfile);
  if (!deps_text) return std::unexpected(deps_text.error().message());
  sha.feed(command_key).feed(pch_key);
  InsideFolder inside(generated);
  std::vector<fs::path> deps;
  for (auto& word : generated_dependencies(*deps_text)) {
    if (!inside(word)) continue;
    fs::path p(std::move(word));
    if (p != source) deps.push_back(std::move(p));
  }
  std::sort(deps.begin(), deps.end());
  deps.erase(std::unique(deps.begin(), deps.end()), deps.end());
  for (const auto& dep : deps) {
    sha.feed(dep.native());
    if (auto fed = feed_file(sha, dep); !fed) return std::unexpected(dep.string() + ": " + fed.error().message());
  }
  return sha.hex();
}

fs::path key_file(const fs::path& output) {
  fs::path p = output;
  p += ".key";
  return p;
}

bool up_to_date(const fs::path& output, std::string_view expected) {
  std::error_code ec;
  if (!fs::is_regular_file(output, ec)) return false;
  auto stored = read_file(key_file(output));
  return stored && *stored == expected;
}

std::vector<std::string> link_inputs(const std::vector<std::string>& objects) { return objects; }

}  // namespace tolva::builder
