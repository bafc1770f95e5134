// The harness's own test subject: replaces a file whole ("atomic"), or
// deliberately writes it in place in two halves ("in-place"), which a kill
// between them leaves cut. Each SCRATCH file is written first, plainly (steps
// that come before the record's, as many as the caller asks).
//   tolva-crash-writer atomic|in-place FILE TEXT [SCRATCH...]
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string_view>

#include "common/files.h"

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: tolva-crash-writer atomic|in-place FILE TEXT [SCRATCH...]\n");
    return 2;
  }
  const std::string_view mode = argv[1], text = argv[3];
  for (int i = 4; i < argc; ++i) {
    const int fd = ::open(argv[i], O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0 || tolva::common::write_all(fd, "scratch\n") || ::close(fd) != 0) {
      std::fprintf(stderr, "cannot write %s: %s\n", argv[i], std::strerror(errno));
      return 1;
    }
  }
  if (mode == "atomic") {
    if (auto written = tolva::common::write_atomically(argv[2], text); !written) {
      std::fprintf(stderr, "cannot write %s: %s\n", written.error().path.c_str(), written.error().error.message().c_str());
      return 1;
    }
    return 0;
  }
  const int fd = ::open(argv[2], O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  const std::size_t half = text.size() / 2;
  if (fd < 0 || tolva::common::write_all(fd, text.substr(0, half)) || tolva::common::write_all(fd, text.substr(half))) {
    std::fprintf(stderr, "cannot write %s: %s\n", argv[2], std::strerror(errno));
    return 1;
  }
  return ::close(fd) == 0 ? 0 : 1;
}
