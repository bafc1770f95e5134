// libFuzzer target: the input is a content package. Whatever the bytes, the
// device refuses it or serves entries whose reads stay inside the file.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <string>

#include "rex/filesystem/stfs_container_device.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const int fd = memfd_create("package", 0);
  if (fd < 0) return 0;
  if (write(fd, data, size) == static_cast<ssize_t>(size)) {
    rex::filesystem::StfsContainerDevice device("", "/proc/self/fd/" + std::to_string(fd));
    if (device.Initialize()) {
      device.metadata().display_name(rex::system::XLanguage::kEnglish);
      for (rex::filesystem::Entry* e : device.AllEntries()) {
        rex::filesystem::File* file = nullptr;
        if (e->is_directory() || e->Open(rex::filesystem::FileAccess::kFileReadData, &file) != 0) continue;
        std::uint8_t buffer[8192];
        std::size_t got = 0;
        file->ReadSync(buffer, sizeof buffer, e->size() > 4096 ? e->size() - 4096 : 0, &got);
        file->Release();
      }
    }
  }
  close(fd);
  return 0;
}
