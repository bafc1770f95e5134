/*
 * Resolves backslash-separated paths to entries backed by host files.
 * VirtualFileSystem::ResolvePath rewrites a path through the symbolic links, picks the device with
 * the longest matching mount path and hands it the remainder. HostPathDevice checks that remainder
 * part by part, joins it to its host root and returns an entry from its cache. The device owns the
 * entries, so callers hold plain pointers, while a file opened from an entry belongs to the caller
 * until Release. The file system and the device each guard their state with their own mutex, and
 * the first is let go before the device is called.
 */
#include "rex/filesystem/virtual_file_system.h"

#include <algorithm>
#include <cctype>
#include <fstream>

namespace rex::filesystem {
namespace {

constexpr std::uint32_t kSuccess = 0;
constexpr std::uint32_t kUnsuccessful = 0xC0000001;
constexpr std::uint32_t kNoSuchFile = 0xC000000F;
constexpr std::uint32_t kEndOfFile = 0xC0000011;

// The casts matter: tolower is undefined for a negative char, which a byte from 0x80 up can be.
bool SameAscii(char a, char b) {
  return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
}

// `path` is `prefix` or lies below it; the rest (without its leading "\") goes to `rest`.
bool Below(std::string_view path, std::string_view prefix, std::string_view& rest) {
  while (!prefix.empty() && prefix.back() == '\\') prefix.remove_suffix(1);
  // The size test must come first, because std::equal gets no end for `path` and would read past
  // it.
  if (path.size() < prefix.size() || !std::equal(prefix.begin(), prefix.end(), path.begin(), SameAscii)) return false;
  rest = path.substr(prefix.size());
  // Only whole parts match: for prefix "d\ab", path "d\abc" leaves "c" and fails, while "d\ab\c"
  // leaves "\c" and passes. `rest` is already written when this fails, so read it only after true.
  if (!rest.empty() && rest.front() != '\\') return false;
  while (!rest.empty() && rest.front() == '\\') rest.remove_prefix(1);
  return true;
}

class HostFile : public File {
 public:
  explicit HostFile(const std::filesystem::path& path) : in_(path, std::ios::binary) {}
  bool ok() const { return in_.is_open(); }
  std::uint32_t ReadSync(void* buffer, std::size_t length, std::uint64_t offset, std::size_t* bytes_read) override {
    if (bytes_read) *bytes_read = 0;
    // A read that ran into the end leaves the stream failed, and without this the next seek would
    // fail too.
    in_.clear();
    in_.seekg(static_cast<std::streamoff>(offset));
    if (!in_) return kEndOfFile;
    in_.read(static_cast<char*>(buffer), static_cast<std::streamsize>(length));
    const auto got = static_cast<std::size_t>(in_.gcount());
    if (bytes_read) *bytes_read = got;
    // A short read is still a success. With a 10-byte file and length 16, offset 4 gives 6 bytes
    // and kSuccess, offset 10 gives kEndOfFile. A length of 0 succeeds.
    return got == 0 && length > 0 ? kEndOfFile : kSuccess;
  }

 private:
  std::ifstream in_;
};

}  // namespace

// A cached look at one host file or folder. relative_ is its key in the device's map and the stem
// of its children's keys; kind and size are as of the last Refresh.
class HostPathDevice::HostEntry : public Entry {
 public:
  HostEntry(HostPathDevice* device, std::string relative, std::filesystem::path host, std::string name,
            bool directory, std::uint64_t size)
      : device_(device), relative_(std::move(relative)), host_(std::move(host)) {
    name_ = std::move(name);
    directory_ = directory;
    size_ = size;
  }

  std::vector<Entry*> children() override {
    std::vector<Entry*> out;
    if (!directory_) return out;
    std::error_code ec;
    std::vector<std::filesystem::path> paths;
    for (const auto& item : std::filesystem::directory_iterator(host_, ec)) paths.push_back(item.path());
    // The directory iterator promises no order, so sorting keeps the listing stable.
    std::ranges::sort(paths);
    for (const auto& path : paths) {
      const std::string name = path.filename().string();
      // EntryFor works on the device's map and needs its lock. It is taken per child, so the host
      // folder is listed without it.
      std::lock_guard lock(device_->mutex_);
      if (Entry* e = device_->EntryFor(relative_.empty() ? name : relative_ + "\\" + name, path)) out.push_back(e);
    }
    return out;
  }

  void Refresh(bool directory, std::uint64_t size) {
    directory_ = directory;
    size_ = size;
  }

  std::uint32_t Open(FileAccess, File** out_file) override {
    if (!out_file) return kUnsuccessful;
    *out_file = nullptr;
    if (directory_) return kUnsuccessful;
    // The unique_ptr frees the file if opening failed; after release() the caller owns it.
    auto file = std::make_unique<HostFile>(host_);
    if (!file->ok()) return kNoSuchFile;
    *out_file = file.release();
    return kSuccess;
  }

 private:
  HostPathDevice* device_;
  std::string relative_;
  std::filesystem::path host_;
};

// Reads a whole file of at most `limit` bytes. After a failed read `out` keeps its new size, so
// its content counts only on true.
bool ReadEntry(Entry* entry, std::vector<std::uint8_t>& out, std::uint64_t limit) {
  File* file = nullptr;
  if (!entry || entry->is_directory() || entry->size() > limit ||
      entry->Open(FileAccess::kFileReadData, &file) != kSuccess || !file)
    return false;
  out.resize(static_cast<std::size_t>(entry->size()));
  std::size_t got = 0;
  // An empty file needs no read. Otherwise a short read fails as well, since `got` must equal the
  // full size.
  const bool ok = out.empty() || (file->ReadSync(out.data(), out.size(), 0, &got) < 0x40000000 && got == out.size());
  file->Release();
  return ok;
}

HostPathDevice::HostPathDevice(std::string_view mount_path, const std::filesystem::path& host_root, bool read_only,
                               bool)
    : Device(mount_path), root_(host_root), read_only_(read_only) {}

HostPathDevice::~HostPathDevice() = default;

bool HostPathDevice::Initialize() {
  std::error_code ec;
  // With the error code a missing root gives false instead of an exception.
  return std::filesystem::is_directory(root_, ec);
}

// The caller must hold mutex_. Kind and size are asked from the host on every call, even for a
// cached entry.
Entry* HostPathDevice::EntryFor(const std::string& relative, const std::filesystem::path& host) {
  std::error_code ec;
  const auto status = std::filesystem::status(host, ec);
  // The host may have changed since an earlier look: a gone file no longer resolves.
  if (ec || !std::filesystem::exists(status)) return nullptr;
  const bool directory = std::filesystem::is_directory(status);
  std::uint64_t size = 0;
  if (!directory) {
    size = std::filesystem::file_size(host, ec);
    if (ec) return nullptr;
  }
  if (auto it = entries_.find(relative); it != entries_.end()) {
    // Updating in place keeps pointers handed out earlier valid.
    it->second->Refresh(directory, size);
    return it->second.get();
  }
  const std::size_t slash = relative.rfind('\\');
  std::string name = slash == std::string::npos ? relative : relative.substr(slash + 1);
  auto entry = std::make_unique<HostEntry>(this, relative, host, std::move(name), directory, size);
  Entry* raw = entry.get();
  entries_[relative] = std::move(entry);
  return raw;
}

// An empty path resolves to the root itself, under the key "". One trailing backslash is accepted,
// but an empty part inside the path is not.
Entry* HostPathDevice::ResolvePath(std::string_view path) {
  std::filesystem::path host = root_;
  std::string relative;
  std::size_t start = 0;
  while (start < path.size()) {
    std::size_t end = path.find('\\', start);
    if (end == std::string_view::npos) end = path.size();
    const std::string_view part = path.substr(start, end - start);
    // Without this check a path such as "a\..\..\b" would climb above root_.
    if (part.empty() || part == "." || part == ".." || part.find('/') != std::string_view::npos) return nullptr;
    host /= std::string(part);
    if (!relative.empty()) relative += '\\';
    relative += part;
    start = end + 1;
  }
  std::lock_guard lock(mutex_);
  return EntryFor(relative, host);
}

VirtualFileSystem::VirtualFileSystem() = default;
VirtualFileSystem::~VirtualFileSystem() = default;

bool VirtualFileSystem::RegisterDevice(std::unique_ptr<Device> device) {
  if (!device) return false;
  std::lock_guard lock(mutex_);
  for (const auto& d : devices_) {
    std::string_view rest;
    // Equal length plus Below means the same mount path apart from case, so one mount may still
    // lie inside another.
    if (d->mount_path().size() == device->mount_path().size() && Below(d->mount_path(), device->mount_path(), rest)) {
      return false;
    }
  }
  devices_.push_back(std::move(device));
  return true;
}

bool VirtualFileSystem::RegisterSymbolicLink(std::string_view link, std::string_view target) {
  std::lock_guard lock(mutex_);
  for (auto& [from, to] : links_) {
    // An existing link, compared without case, gets the new target instead of a second row.
    if (from.size() == link.size() && std::equal(from.begin(), from.end(), link.begin(), SameAscii)) {
      to = std::string(target);
      return true;
    }
  }
  links_.emplace_back(std::string(link), std::string(target));
  return true;
}

Entry* VirtualFileSystem::ResolvePath(std::string_view path) {
  std::string resolved(path);
  Device* device = nullptr;
  std::string_view rest;
  {
    std::lock_guard lock(mutex_);
    // Follow the longest matching link; a bounded number of hops stops cycles.
    for (int hop = 0; hop < 16; ++hop) {
      const std::pair<std::string, std::string>* best = nullptr;
      std::string_view best_rest;
      for (const auto& link : links_) {
        std::string_view r;
        // With "game:" linked to "\Device\X", "game:\a.bin" becomes "\Device\X\a.bin" and is then
        // matched again.
        if (Below(resolved, link.first, r) && (!best || link.first.size() > best->first.size())) {
          best = &link;
          best_rest = r;
        }
      }
      if (!best) break;
      // best_rest points into `resolved`, so the new path must be complete before `resolved` is
      // replaced.
      std::string next = best->second;
      if (!best_rest.empty()) next += "\\" + std::string(best_rest);
      resolved = std::move(next);
    }
    std::size_t best_size = 0;
    for (const auto& d : devices_) {
      std::string_view r;
      // `rest` also points into `resolved`, which is declared outside the locked block so that it
      // lives until the device is called.
      if (Below(resolved, d->mount_path(), r) && (!device || d->mount_path().size() > best_size)) {
        device = d.get();
        best_size = d->mount_path().size();
        rest = r;
      }
    }
    if (!device) return nullptr;
  }
  return device->ResolvePath(rest);
}

}  // namespace rex::filesystem
