/*
 * Serves the files inside a disc image as a read-only tree of entries. Initialize opens the image
 * twice, once for its directory structure and once as a plain descriptor for file data.
 * ResolvePath then walks down from the root, and each folder reads its listing on first use.
 * Entries and open files share one State, so the descriptor closes only when the last of them lets
 * go.
 */
#include "rex/filesystem/disc_image_device.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <optional>
#include <vector>

#include "disc_image/disc_image.h"

namespace rex::filesystem {
namespace {

constexpr std::uint32_t kSuccess = 0;
constexpr std::uint32_t kUnsuccessful = 0xC0000001;
constexpr std::uint32_t kEndOfFile = 0xC0000011;

// Folds only A to Z, whatever the locale, so bytes outside ASCII must match exactly. The size
// check comes first because std::equal reads as many characters from b as a has.
bool SameAscii(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
           return lower(x) == lower(y);
         });
}

}  // namespace

struct DiscImageDevice::State {
  std::optional<tolva::disc_image::DiscImage> image;
  int fd = -1;
  std::mutex mutex;  // guards the folders' listings
  ~State() {
    if (fd >= 0) ::close(fd);
  }
};

namespace {

class DiscFile : public File {
 public:
  DiscFile(std::shared_ptr<void> keep, int fd, std::uint64_t offset, std::uint64_t size)
      : keep_(std::move(keep)), fd_(fd), offset_(offset), size_(size) {}

  std::uint32_t ReadSync(void* buffer, std::size_t length, std::uint64_t offset, std::size_t* bytes_read) override {
    if (bytes_read) *bytes_read = 0;
    if (offset >= size_) return length == 0 ? kSuccess : kEndOfFile;
    // Clips the read at the file's end: with size_ 100, offset 90 and length 20, want is 10 and
    // the call succeeds with a short count.
    const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(length, size_ - offset));
    std::size_t done = 0;
    while (done < want) {
      // pread takes its position as an argument, so files sharing this descriptor don't disturb
      // each other. The loop carries on after a short read.
      const ssize_t n = ::pread(fd_, static_cast<char*>(buffer) + done, want - done,
                                static_cast<off_t>(offset_ + offset + done));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return kUnsuccessful;  // the image ends before the file does
      done += static_cast<std::size_t>(n);
    }
    if (bytes_read) *bytes_read = done;
    return kSuccess;
  }

 private:
  std::shared_ptr<void> keep_;
  int fd_;
  std::uint64_t offset_, size_;
};

}  // namespace

class DiscImageDevice::DiscEntry : public Entry {
 public:
  DiscEntry(std::shared_ptr<State> state, tolva::disc_image::Entry entry) : state_(std::move(state)), entry_(std::move(entry)) {
    name_ = entry_.name;
    size_ = entry_.size;
    directory_ = entry_.directory;
  }

  std::vector<Entry*> children() override {
    std::vector<Entry*> out;
    if (!directory_) return out;
    std::lock_guard lock(state_->mutex);
    if (!listed_) {
      // Set before the listing is tried, so a folder that can't be read stays empty and isn't
      // tried again.
      listed_ = true;
      if (auto list = state_->image->list(entry_)) {
        for (auto& e : *list) {
          // A name holding a separator would leave its folder on the host.
          if (e.name.empty() || e.name.find_first_of("/\\") != std::string::npos) continue;
          children_.push_back(std::make_unique<DiscEntry>(state_, std::move(e)));
        }
      }
    }
    for (const auto& c : children_) out.push_back(c.get());
    return out;
  }

  std::uint32_t Open(FileAccess, File** out_file) override {
    if (!out_file) return kUnsuccessful;
    *out_file = nullptr;
    if (directory_) return kUnsuccessful;
    auto offset = state_->image->data_offset(entry_);
    // Subtracting after the first test can't wrap. In an image of 1000 bytes, a file at 900 may
    // hold 100 bytes; 101 is refused.
    if (!offset || *offset > state_->image->image_size() || size_ > state_->image->image_size() - *offset)
      return kUnsuccessful;
    *out_file = new DiscFile(state_, state_->fd, *offset, size_);
    return kSuccess;
  }

 private:
  std::shared_ptr<State> state_;
  tolva::disc_image::Entry entry_;
  bool listed_ = false;
  std::vector<std::unique_ptr<DiscEntry>> children_;
};

DiscImageDevice::DiscImageDevice(std::string_view mount_path, const std::filesystem::path& image)
    : Device(mount_path), path_(image) {}

DiscImageDevice::~DiscImageDevice() = default;

bool DiscImageDevice::Initialize() {
  // Dropped first, so that after a failed call ResolvePath returns null instead of entries from an
  // earlier image.
  root_.reset();
  auto state = std::make_shared<State>();
  auto opened = tolva::disc_image::DiscImage::open(path_);
  if (!opened || !*opened) return false;
  state->image.emplace(std::move(**opened));
  state->fd = ::open(path_.c_str(), O_RDONLY | O_CLOEXEC);
  if (state->fd < 0) return false;
  state_ = std::move(state);
  root_ = std::make_unique<DiscEntry>(state_, state_->image->root());
  return true;
}

Entry* DiscImageDevice::ResolvePath(std::string_view path) {
  if (!root_) return nullptr;
  Entry* at = root_.get();
  std::size_t start = 0;
  while (start < path.size()) {
    std::size_t end = path.find('\\', start);
    if (end == std::string_view::npos) end = path.size();
    const std::string_view part = path.substr(start, end - start);
    // Moves on before the empty check, so leading, doubled and trailing backslashes are skipped;
    // an empty path gives the root.
    start = end + 1;
    if (part.empty()) continue;
    Entry* found = nullptr;
    for (Entry* child : at->children())
      if (SameAscii(child->name(), part)) {
        found = child;
        break;
      }
    if (!found) return nullptr;
    at = found;
  }
  return at;
}

}  // namespace rex::filesystem
