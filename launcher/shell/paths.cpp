/*
 * Derives the data folder, the session bus identity and the program's own path and arguments from
 * the environment and /proc. The variants ending in _from_env read the variables and pass them to
 * functions that take them as parameters, so the rules can be tried with any values. The data
 * folder rule serves twice: for the folder in use, and for the usual one that the identity is
 * compared with.
 */
#include "shell/paths.h"

#include <cstdlib>
#include <fstream>
#include <iterator>

#include <openssl/evp.h>

#include "host_env/home.h"

namespace tolva::shell {
namespace fs = std::filesystem;

Result<fs::path> resolve_app_data_dir(std::optional<std::string_view> xdg_data_home,
                                      std::optional<std::string_view> home, std::string_view identifier) {
  // Joining follows std::filesystem: an identifier that began with a slash would replace the
  // folder instead of extending it.
  if (auto folder = os::data_home(xdg_data_home, home)) return *folder / identifier;
  return fail("the user's data folder cannot be found: neither XDG_DATA_HOME nor HOME names an absolute folder");
}

Result<fs::path> app_data_dir_from_env(std::string_view identifier) {
  auto env = [](const char* name) -> std::optional<std::string_view> {
    const char* v = std::getenv(name);
    // A string_view must not be built from null, so an unset variable becomes nullopt, while one
    // set to nothing stays an empty view.
    if (!v) return std::nullopt;
    return std::string_view(v);
  };
  return resolve_app_data_dir(env("XDG_DATA_HOME"), env("HOME"), identifier);
}

namespace {
// "/a/./b/", "/a/b" and a symbolic link to it name one folder: the id comes
// from the folder itself, as far as it exists yet.
fs::path folder_name(const fs::path& p) {
  std::error_code ec;
  // Links are resolved in the part of the path that exists and the rest is kept as written, so a
  // folder not yet created still gets a name. On an error the given path is used.
  fs::path n = fs::weakly_canonical(p, ec);
  if (ec) n = p;
  n = n.lexically_normal();
  // "/a/b/" has an empty last element and becomes "/a/b"; the root "/" has no relative part and
  // stays as it is.
  if (!n.has_filename() && n.has_relative_path()) n = n.parent_path();
  return n;
}
}  // namespace

std::string instance_id(std::string_view identifier, const fs::path& data_dir,
                        const std::optional<fs::path>& usual_data_dir) {
  const fs::path folder = folder_name(data_dir);
  if (usual_data_dir && folder_name(*usual_data_dir) == folder) return std::string(identifier);
  const std::string& text = folder.native();
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  EVP_Digest(text.data(), text.size(), digest, &size, EVP_sha256(), nullptr);
  // A bus name element may not start with a digit.
  std::string id = std::string(identifier) + ".d";
  static constexpr char kHex[] = "0123456789abcdef";
  // Eight bytes of the digest give 16 hex digits, high half first: a byte 0x3f adds "3f". Another
  // digest, length or prefix would change a folder's id, and a new start would then miss an
  // instance running under the old one.
  for (unsigned int i = 0; i < 8 && i < size; ++i) {
    id += kHex[digest[i] >> 4];
    id += kHex[digest[i] & 15];
  }
  return id;
}

std::string instance_id_from_env(std::string_view identifier, const Result<fs::path>& data_dir) {
  if (!data_dir) return std::string(identifier);
  const char* home = std::getenv("HOME");
  // XDG_DATA_HOME is left out on purpose. With HOME=/home/u, a data home of /data gives a suffixed
  // id, while one of /home/u/.local/share gives the plain identifier. Without a usable HOME there
  // is no usual folder, and the id gets the suffix.
  auto usual = resolve_app_data_dir(std::nullopt, home ? std::optional<std::string_view>(home) : std::nullopt,
                                    identifier);
  return instance_id(identifier, *data_dir, usual ? std::optional(*usual) : std::nullopt);
}

std::optional<fs::path> resource_dir_beside(const fs::path& program) {
  std::error_code ec;
  auto dir = program.parent_path() / "resources";
  if (fs::is_directory(dir, ec)) return dir;
  return std::nullopt;
}

Result<fs::path> current_exe() {
  std::error_code ec;
  auto p = fs::read_symlink("/proc/self/exe", ec);
  if (ec) return fail("the program's path cannot be read: " + ec.message());
  return p;
}

std::vector<std::string> current_args() {
  std::ifstream in("/proc/self/cmdline", std::ios::binary);
  // Read to the end as a stream, because files under /proc report a size of zero.
  std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<std::string> args;
  std::size_t start = 0;
  while (start < all.size()) {
    // Each argument ends with a zero byte, so "a\0\0b\0" gives "a", "" and "b": empty arguments
    // are kept, and a last one without its zero byte still counts.
    auto end = all.find('\0', start);
    if (end == std::string::npos) end = all.size();
    args.push_back(all.substr(start, end - start));
    start = end + 1;
  }
  return args;
}

}  // namespace tolva::shell
