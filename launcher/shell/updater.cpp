/*
 * Updates the installed launcher from a signed package. The calls run check, download, install:
 * check reads a JSON release description and keeps the URL and signature that the later two need,
 * and download gathers the archive in memory. install verifies the bytes, unpacks them into a work
 * folder beside the program and swaps them in by renames, the resources before the program. What
 * lies in that work folder tells recover_install whether to roll an interrupted swap back or just
 * to delete the leftovers.
 */
#include "shell/updater.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include <archive.h>
#include <archive_entry.h>
#include <curl/curl.h>
#include <openssl/evp.h>
#include <fcntl.h>
#include <unistd.h>

#include "net/net.h"
#include "common/base64.h"

namespace tolva::shell {
namespace fs = std::filesystem;
using json = nlohmann::json;

namespace {

constexpr std::string_view kKeyPrefix = "tolva update key, ed25519, id ";
// Length of the decoded key text: the 30-character prefix, 16 hex digits of id, a newline, 64 hex
// digits of key and a newline, so 30 + 16 + 1 + 64 + 1 = 112.
constexpr std::size_t kKeyText = 112;
constexpr std::size_t kSignatureSize = 64;
constexpr std::string_view kProgramEntry = "tolva-launcher";
constexpr std::string_view kResourcesEntry = "resources";

bool is_hex(std::string_view s) {
  for (char c : s)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  return true;
}

std::optional<std::vector<std::uint8_t>> key_from_text(std::string_view pubkey) {
  auto text = common::base64_decode(pubkey);
  if (!text || text->size() != kKeyText) return std::nullopt;
  std::string_view s(reinterpret_cast<const char*>(text->data()), text->size());
  if (!s.starts_with(kKeyPrefix)) return std::nullopt;
  s.remove_prefix(kKeyPrefix.size());
  // The size check leaves 82 characters here, so index 16 and both substr calls are in range.
  // is_hex takes lower case only, so digits A to F are refused.
  if (!is_hex(s.substr(0, 16)) || s[16] != '\n' || s.back() != '\n') return std::nullopt;
  auto hex = s.substr(17, 64);
  if (!is_hex(hex)) return std::nullopt;
  std::vector<std::uint8_t> key;
  // Two digits make one byte: "1f" gives 31, and 64 digits give 32 bytes. stoi cannot throw, as
  // is_hex has passed the digits.
  for (std::size_t i = 0; i < hex.size(); i += 2) key.push_back(std::uint8_t(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16)));
  return key;
}

struct Fetch {
  const std::function<bool(const char*, std::size_t, std::optional<std::uint64_t>)>* sink;
  CURL* curl;
};

// A return other than the byte count makes libcurl abort the transfer, which is how a sink that
// answers false ends it. The total stays empty when the length is unknown (-1).
std::size_t on_body(char* data, std::size_t size, std::size_t count, void* user) {
  auto* f = static_cast<Fetch*>(user);
  std::size_t n = size * count;
  curl_off_t length = -1;
  std::optional<std::uint64_t> total;
  if (curl_easy_getinfo(f->curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) == CURLE_OK && length >= 0)
    total = std::uint64_t(length);
  return (*f->sink)(data, n, total) ? n : 0;
}

// One GET; the body goes to `sink` piece by piece. A status other than 200 fails.
Result<> get(const std::string& url, std::chrono::seconds total_limit, std::chrono::seconds stall_limit,
             const std::function<bool(const char*, std::size_t, std::optional<std::uint64_t>)>& sink) {
  net::Transfer t(url, {.total = total_limit, .connect = std::chrono::seconds(15), .idle = stall_limit},
                  {"User-Agent: tolva-launcher-updater"}, true);
  if (!t.refusal().empty()) return fail(t.refusal());
  Fetch fetch{&sink, t.handle()};
  curl_easy_setopt(t.handle(), CURLOPT_WRITEFUNCTION, on_body);
  curl_easy_setopt(t.handle(), CURLOPT_WRITEDATA, &fetch);
  if (auto failed = t.perform(); !failed.empty())
    return fail("the update server could not be reached at " + url + ": " + failed);
  if (long status = t.status(); status != 200)
    return fail("the update server answered " + std::to_string(status) + " for " + url);
  return {};
}

// A relative path of the package that stays inside it and names the program
// or something in its resources folder.
std::optional<fs::path> package_path(std::string_view name) {
  while (name.starts_with("./")) name.remove_prefix(2);
  while (name.ends_with('/')) name.remove_suffix(1);
  // The leading "./" and trailing slashes are gone by now: "./resources/icons/" has become
  // "resources/icons". An entry for the archive's root, "./", has become empty and is refused.
  if (name.empty() || name.starts_with('/')) return std::nullopt;
  fs::path p(name);
  for (const auto& part : p)
    if (part == ".." || part == "." || part.empty()) return std::nullopt;
  auto first = p.begin()->string();
  // The program must be a single component: "tolva-launcher" passes and "tolva-launcher/x" does
  // not, while "resources" passes with or without parts below it.
  if (first == kProgramEntry && std::distance(p.begin(), p.end()) == 1) return p;
  if (first == kResourcesEntry) return p;
  return std::nullopt;
}

std::error_code write_whole(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t n = ::write(fd, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return {errno, std::system_category()};
    data += n;
    size -= std::size_t(n);
  }
  return {};
}

Result<> unpack(const std::vector<std::uint8_t>& package, const fs::path& into) {
  std::unique_ptr<archive, decltype(&archive_read_free)> a(archive_read_new(), archive_read_free);
  archive_read_support_filter_gzip(a.get());
  archive_read_support_format_tar(a.get());
  if (archive_read_open_memory(a.get(), package.data(), package.size()) != ARCHIVE_OK)
    return fail(std::string("the update package cannot be read: ") + archive_error_string(a.get()));
  archive_entry* entry = nullptr;
  int r;
  while ((r = archive_read_next_header(a.get(), &entry)) == ARCHIVE_OK) {
    const char* raw = archive_entry_pathname(entry);
    auto rel = package_path(raw ? raw : "");
    if (!rel) return fail(std::string("the update package holds an unexpected entry: ") + (raw ? raw : ""));
    fs::path target = into / *rel;
    std::error_code ec;
    auto type = archive_entry_filetype(entry);
    if (type == AE_IFDIR) {
      fs::create_directories(target, ec);
      if (ec) return fail(target.string() + ": " + ec.message());
      continue;
    }
    if (type != AE_IFREG) return fail(std::string("the update package holds an entry that is not a file: ") + raw);
    fs::create_directories(target.parent_path(), ec);
    if (ec) return fail(target.parent_path().string() + ": " + ec.message());
    const bool program = (archive_entry_perm(entry) & 0100) || *rel == fs::path(kProgramEntry);
    const int fd = ::open(target.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, program ? 0755 : 0644);
    if (fd < 0) return fail(target.string() + ": " + std::strerror(errno));
    const void* block;
    size_t size;
    la_int64_t offset;
    int d;
    std::error_code written;
    while (!written && (d = archive_read_data_block(a.get(), &block, &size, &offset)) == ARCHIVE_OK)
      written = write_whole(fd, static_cast<const char*>(block), size);
    // On disk before the renames make it the installed launcher's.
    if (!written && ::fsync(fd) != 0) written = std::error_code(errno, std::system_category());
    if (::close(fd) != 0 && !written) written = std::error_code(errno, std::system_category());
    if (written) return fail(target.string() + ": " + written.message());
    // Tested after `written`, since a failed write leaves the loop with d still ARCHIVE_OK. A
    // status other than the end of the entry's data, even a libarchive warning, counts as damage.
    if (d != ARCHIVE_EOF) return fail(std::string("the update package is damaged: ") + archive_error_string(a.get()));
    // The umask trims the mode given to open (0755 becomes 0700 under 077), and a file that
    // already existed keeps its old mode, so the mode is set again.
    fs::permissions(target, program ? fs::perms(0755) : fs::perms(0644), ec);
  }
  if (r != ARCHIVE_EOF) return fail(std::string("the update package is damaged: ") + archive_error_string(a.get()));
  return {};
}

}  // namespace

Result<UpdaterConfig> updater_config(const nlohmann::ordered_json& plugin, std::string running, fs::path program) {
  UpdaterConfig c;
  auto endpoints = plugin.find("endpoints");
  if (endpoints == plugin.end() || !endpoints->is_array() || endpoints->empty() || !(*endpoints)[0].is_string())
    return fail("the updater has no endpoint");
  c.endpoint = (*endpoints)[0].get<std::string>();
  auto key = plugin.find("pubkey");
  if (key == plugin.end() || !key->is_string()) return fail("the updater has no public key");
  c.pubkey = key->get<std::string>();
  c.running = std::move(running);
  c.program = std::move(program);
  return c;
}

Result<Updater> Updater::make(UpdaterConfig config) {
  if (!net::secure_or_loopback(config.endpoint)) return fail("the update endpoint is not an https address: " + config.endpoint);
  auto key = key_from_text(config.pubkey);
  if (!key) return fail("the update public key is not valid");
  if (!parse_version(config.running)) return fail("the running version is not a semantic version: " + config.running);
  return Updater(std::move(config), std::move(*key));
}

Result<std::optional<UpdateFound>> Updater::check() {
  // Forgotten before the request, so that after a failed check, or one that finds nothing newer,
  // download and verify refuse instead of using an earlier find.
  release_.reset();
  std::string body;
  auto got = get(config_.endpoint, config_.check_limit, config_.check_limit,
                 [&](const char* d, std::size_t n, std::optional<std::uint64_t>) {
                   body.append(d, n);
                   return body.size() <= 4 * 1024 * 1024;
                 });
  if (!got) return fail(got.error());
  auto offer = read_release(body, config_.running);
  if (!offer) return fail(offer.error());
  if (!*offer) return std::optional<UpdateFound>();
  auto& o = **offer;
  UpdateFound found{.version = o.version, .current_version = config_.running, .body = std::move(o.notes)};
  release_ = Release{.version = std::move(o.version), .url = std::move(o.url), .signature = std::move(o.signature)};
  return std::optional<UpdateFound>(std::move(found));
}

Result<std::optional<ReleaseOffer>> read_release(std::string_view body, std::string_view running_text) {
  json doc = json::parse(body, nullptr, false);
  if (!doc.is_object() || !doc.contains("version") || !doc["version"].is_string())
    return fail("the release description cannot be read: no version");
  auto offered_text = doc["version"].get<std::string>();
  auto offered = parse_version(offered_text);
  if (!offered) return fail("the release description cannot be read: " + offered.error());
  auto running = parse_version(running_text);
  if (!running) return fail("the running version is not a semantic version: " + std::string(running_text));
  if (!(*offered > *running)) return std::optional<ReleaseOffer>();
  ReleaseOffer offer{.version = offered_text, .url = {}, .signature = {}, .notes = std::nullopt};
  // Each member is looked at only when it is a text: any other type is the description's fault, never a throw.
  auto text = [](const json& object, const char* key) -> std::optional<std::string> {
    auto it = object.find(key);
    if (it == object.end() || !it->is_string()) return std::nullopt;
    return it->get<std::string>();
  };
  if (doc.contains("builds") && doc["builds"].is_array()) {
    for (const auto& b : doc["builds"]) {
      // A missing or non-text platform is an empty optional, which differs from every string, so
      // that build is skipped. The first match decides; later builds for the same platform are not
      // read.
      if (!b.is_object() || text(b, "platform") != kUpdatePlatform) continue;
      auto url = text(b, "url"), signature = text(b, "signature");
      if (!url || !signature)
        return fail("the release description cannot be read: the build's url or signature is not a text");
      offer.url = *url;
      auto sig = common::base64_decode(*signature);
      // A signature that is not Base64 or not 64 bytes long leaves the member empty, which the
      // test after the loop reports.
      if (sig && sig->size() == kSignatureSize) offer.signature = *sig;
      break;
    }
  }
  if (offer.url.empty()) return fail("the release description has no build for " + std::string(kUpdatePlatform));
  if (!net::secure_or_loopback(offer.url)) return fail("the release's package is not at an https address: " + offer.url);
  if (offer.signature.empty()) return fail("the release description has no valid signature");
  offer.notes = text(doc, "notes");
  return std::optional<ReleaseOffer>(std::move(offer));
}

// Keeps the whole body in memory, as verify needs the bytes in one piece. on_chunk may be empty;
// it gets each piece's length and, if known, the total.
Result<std::vector<std::uint8_t>> Updater::download(const ChunkHandler& on_chunk) {
  if (!release_) return fail("no update was found to download");
  std::vector<std::uint8_t> package;
  auto got = get(release_->url, std::chrono::seconds(0), config_.stall_limit,
                 [&](const char* d, std::size_t n, std::optional<std::uint64_t> total) {
                   package.insert(package.end(), d, d + n);
                   if (on_chunk) on_chunk(n, total);
                   return true;
                 });
  if (!got) return fail(got.error());
  return package;
}

Result<> Updater::verify(const std::vector<std::uint8_t>& package) const {
  if (!release_) return fail("no update was found to verify");
  EVP_PKEY* key = EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, key_.data(), key_.size());
  if (!key) return fail("the update public key is not valid");
  EVP_MD_CTX* ctx = EVP_MD_CTX_new();
  // Ed25519 does its own hashing, so no digest is named and the one-shot EVP_DigestVerify takes
  // the whole package. Only 1 means a match; 0 and negative values are failures. A null ctx stops
  // the chain, and EVP_MD_CTX_free accepts null.
  bool ok = ctx && EVP_DigestVerifyInit(ctx, nullptr, nullptr, nullptr, key) == 1 &&
            EVP_DigestVerify(ctx, release_->signature.data(), release_->signature.size(), package.data(),
                             package.size()) == 1;
  EVP_MD_CTX_free(ctx);
  EVP_PKEY_free(key);
  if (!ok) return fail("the signature of the update package does not verify");
  return {};
}

namespace {

// An update's work folder beside the program holds the package unpacked
// ("unpacking", renamed "new" once whole), the old resources set aside and,
// from the first rename on, the mark "swapping". The program's own rename is
// the last step: until then the old launcher is the installed one, and
// undo_swap puts its resources back.
constexpr std::string_view kWorkPrefix = ".tolva-update-";

void sync_folder(const fs::path& folder) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

// Puts the old resources back; each step is one the swap may have made.
Result<> undo_swap(const fs::path& work, const fs::path& program) {
  const fs::path resources = program.parent_path() / kResourcesEntry, fresh = work / "new" / kResourcesEntry,
                 kept = work / "resources.old";
  std::error_code ec;
  // The new resources are in place when the mark exists, "new/resources" is gone and the installed
  // folder is there. Without the mark, a package holding only the program would look the same, and
  // the old launcher's own resources would be moved away and deleted with the work folder.
  if (fs::exists(work / "swapping") && !fs::exists(fresh) && fs::exists(resources)) {
    fs::rename(resources, fresh, ec);
    if (ec) return fail(resources.string() + ": " + ec.message());
  }
  // Also covers a kill between the two renames of swap_in, when no resources folder is installed.
  // The tests look at the disk, so a second undo picks up where an interrupted one stopped.
  if (fs::exists(kept) && !fs::exists(resources)) {
    fs::rename(kept, resources, ec);
    if (ec) return fail(resources.string() + ": " + ec.message());
  }
  sync_folder(program.parent_path());
  return {};
}

Result<> swap_in(const fs::path& work, const fs::path& program) {
  const fs::path dir = program.parent_path(), fresh = work / "new", resources = dir / kResourcesEntry;
  std::error_code ec;
  if (fs::is_directory(fresh / kResourcesEntry)) {
    // Only the file's existence counts, so it stays empty. It must be there before the renames:
    // after a kill with the new resources in place, undo_swap would otherwise leave them beside
    // the old program.
    const int mark = ::open((work / "swapping").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    if (mark < 0) return fail((work / "swapping").string() + ": " + std::strerror(errno));
    ::close(mark);
    if (fs::exists(resources)) {
      // Moved aside first, because rename cannot replace a folder that is not empty.
      fs::rename(resources, work / "resources.old", ec);
      if (ec) return fail(resources.string() + ": " + ec.message());
    }
    fs::rename(fresh / kResourcesEntry, resources, ec);
    if (ec) return fail(resources.string() + ": " + ec.message());
  }
  // Replaces the program in one step, so its path holds either the old or the new file. It also
  // takes "new/tolva-launcher" away, which recover_install reads as nothing left to undo.
  fs::rename(fresh / kProgramEntry, program, ec);
  if (ec) return fail(program.string() + ": " + ec.message());
  sync_folder(dir);
  return {};
}

}  // namespace

Result<fs::path> Updater::install(const std::vector<std::uint8_t>& package) const {
  if (auto checked = verify(package); !checked) return fail(checked.error());
  const fs::path program = config_.program;
  const fs::path dir = program.parent_path();
  // Sits beside the program to keep the later renames on one file system, which rename needs.
  // mkdtemp replaces the X's in the string itself, so `work` is read from it afterwards.
  std::string pattern = (dir / (std::string(kWorkPrefix) + "XXXXXX")).string();
  if (!mkdtemp(pattern.data())) return fail(dir.string() + ": " + std::strerror(errno));
  const fs::path work = pattern;
  auto cleanup = [&] {
    std::error_code ignored;
    fs::remove_all(work, ignored);
  };
  if (auto unpacked = unpack(package, work / "unpacking"); !unpacked) {
    cleanup();
    return fail(unpacked.error());
  }
  if (!fs::is_regular_file(work / "unpacking" / kProgramEntry)) {
    cleanup();
    return fail("the update package holds no program");
  }
  std::error_code ec;
  // "new" appears only once the package is complete, so a kill during unpacking leaves a folder
  // that recover_install just deletes.
  fs::rename(work / "unpacking", work / "new", ec);
  if (ec) {
    cleanup();
    return fail((work / "new").string() + ": " + ec.message());
  }
  if (auto swapped = swap_in(work, program); !swapped) {
    // Left for the next start when the old resources cannot go back now.
    if (undo_swap(work, program)) cleanup();
    return fail(swapped.error());
  }
  // The old resources go with the work folder. An error here does not fail the install;
  // recover_install tries again to remove what remains.
  cleanup();
  return program;
}

Result<> recover_install(const fs::path& program) {
  const fs::path dir = program.parent_path();
  std::error_code ec;
  // Collected first, since undoing and deleting change the folder being iterated.
  std::vector<fs::path> works;
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec))
    if (it->path().filename().string().starts_with(kWorkPrefix)) works.push_back(it->path());
  for (const auto& work : works) {
    // The program not yet renamed: the old launcher is the one installed.
    if (fs::exists(work / "new" / kProgramEntry))
      if (auto undone = undo_swap(work, program); !undone) return undone;
    // Without "new/tolva-launcher" the install either was killed before "new" existed or has its
    // program in place, so no undo is needed. A failure returns at once and leaves the remaining
    // folders for a later call.
    fs::remove_all(work, ec);
    if (ec) return fail(work.string() + ": " + ec.message());
  }
  return {};
}

}  // namespace tolva::shell
