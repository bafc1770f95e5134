#pragma once
// The guest's file system: devices mounted under guest paths such as
// "\Device\Harddisk0\Partition1", and symbolic links between guest paths.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace rex::filesystem {

enum class FileAccess : std::uint32_t { kFileReadData = 1 };

// An open file; Release() ends it.
class File {
 public:
  virtual ~File() = default;
  // Statuses of 0x40000000 and above fail.
  virtual std::uint32_t ReadSync(void* buffer, std::size_t length, std::uint64_t offset,
                                 std::size_t* bytes_read) = 0;
  virtual void Release() { delete this; }
};

// A file or folder of a device; owned by its device.
class Entry {
 public:
  virtual ~Entry() = default;
  const std::string& name() const { return name_; }
  std::uint64_t size() const { return size_; }
  bool is_directory() const { return directory_; }
  // The folder's entries in the device's order; empty for a file.
  virtual std::vector<Entry*> children() = 0;
  virtual std::uint32_t Open(FileAccess access, File** out_file) = 0;

 protected:
  std::string name_;
  std::uint64_t size_ = 0;
  bool directory_ = false;
};

// The whole file behind `entry`; false for a folder, a file of more than
// `limit` bytes or one that cannot be read to its end.
bool ReadEntry(Entry* entry, std::vector<std::uint8_t>& out, std::uint64_t limit = std::uint64_t{1} << 30);

class Device {
 public:
  explicit Device(std::string_view mount_path) : mount_path_(mount_path) {}
  virtual ~Device() = default;
  const std::string& mount_path() const { return mount_path_; }
  virtual bool Initialize() = 0;
  // `path` is relative to the mount, parts separated by "\"; empty for the root.
  virtual Entry* ResolvePath(std::string_view path) = 0;

 private:
  std::string mount_path_;
};

// Serves a host folder's files. Names are looked up as the host stores them;
// ".." and empty parts never resolve.
class HostPathDevice : public Device {
 public:
  HostPathDevice(std::string_view mount_path, const std::filesystem::path& host_root, bool read_only,
                 bool writable_hint);
  ~HostPathDevice() override;
  bool Initialize() override;
  Entry* ResolvePath(std::string_view path) override;
  bool read_only() const { return read_only_; }

 private:
  class HostEntry;
  Entry* EntryFor(const std::string& relative, const std::filesystem::path& host);

  std::filesystem::path root_;
  bool read_only_;
  std::mutex mutex_;
  std::map<std::string, std::unique_ptr<HostEntry>> entries_;
  friend class HostEntry;
};

class VirtualFileSystem {
 public:
  VirtualFileSystem();
  ~VirtualFileSystem();
  // False for a null device or a mount path already taken.
  bool RegisterDevice(std::unique_ptr<Device> device);
  // Later resolutions of `link` and of paths below it lead to `target`.
  bool RegisterSymbolicLink(std::string_view link, std::string_view target);
  // Null when nothing is there. Device and link names match ASCII
  // case-insensitively.
  Entry* ResolvePath(std::string_view path);

 private:
  std::mutex mutex_;
  std::vector<std::unique_ptr<Device>> devices_;
  std::vector<std::pair<std::string, std::string>> links_;
};

}  // namespace rex::filesystem
