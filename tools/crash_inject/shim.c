// An LD_PRELOAD library that numbers a program's file system steps under one
// folder (creating, writing, syncing, renaming and removing files and folders)
// and, at a chosen step, kills the program's process group (a power cut) or
// fails that one call with an error.
//   CRASH_ROOT  only paths under this folder count (required)
//   CRASH_EXE   only a program of this name counts (others pass through)
//   CRASH_LOG   each step is appended here: "<n> <call> <path>"
//   CRASH_AT    the step to act at (1-based); CRASH_DO: kill, ENOSPC or EIO
//   CRASH_MATCH a pattern (fnmatch) of "<call> <path>": CRASH_AT then counts
//               only the steps it matches, so a kill point chosen from one
//               run is met in the next even when other steps come and go
//   CRASH_TIME  the wall clock stands at these Unix seconds, so that names
//               and records made from the time are alike in every run
// Interposing libc itself keeps each run as fast as the program alone; strace's
// injection would stop the program at every system call and counts steps
// outside the folder too.
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <limits.h>
#include <signal.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdio_ext.h>
#include <stdlib.h>
#include <string.h>
#include <sys/sendfile.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/syscall.h>
#include <sys/types.h>
#include <sys/uio.h>
#include <time.h>
#include <unistd.h>

enum { kMaxFd = 65536 };
enum Action { kNone, kKill, kFail };

static int g_on;
static char g_root[PATH_MAX];
static size_t g_root_len;
static int g_log = -1;
static long g_at;
static enum Action g_action;
static int g_errno;
static long g_count;
static const char* g_match;
static long g_matched;
static long g_time = -1;
// The folder-relative path of each open file under the root (NULL: not ours),
// and the file it was: a descriptor closed out of reach (closedir, glibc's
// own closes) and taken again by a pipe or socket is not ours any more.
static char* g_fd_path[kMaxFd];
static dev_t g_fd_dev[kMaxFd];
static ino_t g_fd_ino[kMaxFd];

#define REAL(name) ((__typeof__(&name))real_fn(#name))
static void* real_fn(const char* name) { return dlsym(RTLD_NEXT, name); }

static ssize_t raw_write(int fd, const void* buf, size_t n) { return syscall(SYS_write, fd, buf, n); }

__attribute__((constructor)) static void crash_init(void) {
  const char* root = getenv("CRASH_ROOT");
  if (!root || !*root || !realpath(root, g_root)) return;
  const char* exe = getenv("CRASH_EXE");
  if (exe && *exe) {
    char self[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0) return;
    self[n] = 0;
    const char* base = strrchr(self, '/');
    if (strcmp(base ? base + 1 : self, exe) != 0) return;
  }
  g_root_len = strlen(g_root);
  const char* log = getenv("CRASH_LOG");
  if (log && *log) g_log = (int)syscall(SYS_openat, AT_FDCWD, log, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  const char* at = getenv("CRASH_AT");
  const char* what = getenv("CRASH_DO");
  if (at && what) {
    g_at = atol(at);
    if (strcmp(what, "kill") == 0) g_action = kKill;
    else if (strcmp(what, "ENOSPC") == 0) g_action = kFail, g_errno = ENOSPC;
    else if (strcmp(what, "EIO") == 0) g_action = kFail, g_errno = EIO;
    const char* match = getenv("CRASH_MATCH");
    if (match && *match) g_match = match;
  }
  const char* time = getenv("CRASH_TIME");
  if (time && *time) g_time = atol(time);
  g_on = 1;
}

// The absolute form of `path` as seen from `dirfd`, lexically: the last name
// may not exist yet.
static int absolute(int dirfd, const char* path, char* out) {
  if (!path) return 0;
  char base[PATH_MAX];
  if (path[0] == '/') {
    base[0] = 0;
  } else if (dirfd == AT_FDCWD) {
    if (!getcwd(base, sizeof base)) return 0;
  } else {
    char link[64];
    snprintf(link, sizeof link, "/proc/self/fd/%d", dirfd);
    ssize_t n = readlink(link, base, sizeof base - 1);
    if (n <= 0) return 0;
    base[n] = 0;
  }
  if (snprintf(out, PATH_MAX, "%s/%s", base, path) >= PATH_MAX) return 0;
  return 1;
}

// The path relative to the root, or NULL when it lies outside.
static const char* ours(int dirfd, const char* path, char* buffer) {
  if (!g_on || !absolute(dirfd, path, buffer)) return NULL;
  // Symbolic links in the folders above (a /tmp link) would hide the root.
  char* slash = strrchr(buffer, '/');
  char parent[PATH_MAX];
  if (slash && slash != buffer) {
    *slash = 0;
    if (realpath(buffer, parent)) {
      char joined[PATH_MAX];
      if (snprintf(joined, sizeof joined, "%s/%s", parent, slash + 1) < PATH_MAX) strcpy(buffer, joined);
      else *slash = '/';
    } else {
      *slash = '/';
    }
  }
  if (strncmp(buffer, g_root, g_root_len) != 0 || (buffer[g_root_len] != '/' && buffer[g_root_len] != 0)) return NULL;
  const char* rel = buffer + g_root_len;
  while (*rel == '/') ++rel;
  return *rel ? rel : ".";
}

// Counts one step; true when the call is to fail (errno set). A kill does not return.
static int step(const char* call, const char* path) {
  long n = __atomic_add_fetch(&g_count, 1, __ATOMIC_SEQ_CST);
  if (g_log >= 0) {
    char line[PATH_MAX + 64];
    int len = snprintf(line, sizeof line, "%ld %s %s\n", n, call, path ? path : "?");
    if (len > 0) raw_write(g_log, line, (size_t)len < sizeof line ? (size_t)len : sizeof line - 1);
  }
  if (g_match) {
    char line[PATH_MAX + 64];
    snprintf(line, sizeof line, "%s %s", call, path ? path : "?");
    if (fnmatch(g_match, line, 0) != 0 || __atomic_add_fetch(&g_matched, 1, __ATOMIC_SEQ_CST) != g_at) return 0;
  } else if (n != g_at) {
    return 0;
  }
  if (g_action == kKill) {
    // The whole run, as a power cut: the harness's session leads the first
    // group; a build's compilers and linker run in a group of their own.
    kill(-getsid(0), SIGKILL);
    kill(0, SIGKILL);
    raise(SIGKILL);
  }
  if (g_action == kFail) {
    errno = g_errno;
    return 1;
  }
  return 0;
}

static const char* fd_path(int fd) {
  if (fd < 0 || fd >= kMaxFd || !g_fd_path[fd]) return NULL;
  struct stat st;
  if (fstat(fd, &st) != 0 || st.st_dev != g_fd_dev[fd] || st.st_ino != g_fd_ino[fd]) return NULL;
  return g_fd_path[fd];
}

static void remember(int fd, const char* rel) {
  if (fd < 0 || fd >= kMaxFd) return;
  struct stat st;
  if (rel && fstat(fd, &st) != 0) rel = NULL;
  char* old = g_fd_path[fd];
  g_fd_path[fd] = rel ? strdup(rel) : NULL;
  if (rel) g_fd_dev[fd] = st.st_dev, g_fd_ino[fd] = st.st_ino;
  free(old);
}

static int writes(int flags) { return (flags & O_ACCMODE) != O_RDONLY || (flags & (O_CREAT | O_TRUNC)); }

static int open_at(int dirfd, const char* path, int flags, mode_t mode, const char* call) {
  char buffer[PATH_MAX];
  const char* rel = ours(dirfd, path, buffer);
  if (rel && writes(flags) && step(call, rel)) return -1;
  int fd = REAL(openat)(dirfd, path, flags, mode);
  if (fd >= 0 && g_on) remember(fd, rel);
  return fd;
}

#define MODE_ARG(flags)                                  \
  mode_t mode = 0;                                       \
  if ((flags) & (O_CREAT | O_TMPFILE)) {                 \
    va_list ap;                                          \
    va_start(ap, flags);                                 \
    mode = (mode_t)va_arg(ap, int);                      \
    va_end(ap);                                          \
  }

int open(const char* path, int flags, ...) {
  MODE_ARG(flags);
  return open_at(AT_FDCWD, path, flags, mode, "open");
}
int open64(const char* path, int flags, ...) {
  MODE_ARG(flags);
  return open_at(AT_FDCWD, path, flags, mode, "open");
}
int openat(int dirfd, const char* path, int flags, ...) {
  MODE_ARG(flags);
  return open_at(dirfd, path, flags, mode, "open");
}
int openat64(int dirfd, const char* path, int flags, ...) {
  MODE_ARG(flags);
  return open_at(dirfd, path, flags, mode, "open");
}
int __open_2(const char* path, int flags) { return open_at(AT_FDCWD, path, flags, 0, "open"); }
int __open64_2(const char* path, int flags) { return open_at(AT_FDCWD, path, flags, 0, "open"); }
int creat(const char* path, mode_t mode) { return open_at(AT_FDCWD, path, O_WRONLY | O_CREAT | O_TRUNC, mode, "open"); }
int creat64(const char* path, mode_t mode) { return creat(path, mode); }

// Streams (std::ofstream opens through fopen; its writes reach write()).
static FILE* open_stream(const char* path, const char* how, FILE* (*real)(const char*, const char*)) {
  char buffer[PATH_MAX];
  const char* rel = ours(AT_FDCWD, path, buffer);
  int writing = how && (strchr(how, 'w') || strchr(how, 'a') || strchr(how, '+'));
  if (rel && writing && step("open", rel)) return NULL;
  FILE* f = real(path, how);
  if (f && g_on) remember(fileno(f), rel);
  return f;
}
FILE* fopen(const char* path, const char* how) { return open_stream(path, how, REAL(fopen)); }
FILE* fopen64(const char* path, const char* how) { return open_stream(path, how, REAL(fopen64)); }

int fclose(FILE* f) {
  int fd = f ? fileno(f) : -1;
  const char* rel = fd_path(fd);
  if (rel && __fwritable(f) && __fpending(f) > 0 && step("write", rel)) {
    int error = errno;
    __fpurge(f);  // the buffered bytes never reach the file
    REAL(fclose)(f);
    remember(fd, NULL);
    errno = error;
    return EOF;
  }
  if (fd >= 0 && g_on) remember(fd, NULL);
  return REAL(fclose)(f);
}

int close(int fd) {
  if (g_on) remember(fd, NULL);
  return REAL(close)(fd);
}

ssize_t write(int fd, const void* buf, size_t n) {
  const char* rel = fd_path(fd);
  if (rel && n > 0 && step("write", rel)) return -1;
  return REAL(write)(fd, buf, n);
}
ssize_t pwrite(int fd, const void* buf, size_t n, off_t at) {
  const char* rel = fd_path(fd);
  if (rel && n > 0 && step("write", rel)) return -1;
  return REAL(pwrite)(fd, buf, n, at);
}
ssize_t pwrite64(int fd, const void* buf, size_t n, off64_t at) {
  const char* rel = fd_path(fd);
  if (rel && n > 0 && step("write", rel)) return -1;
  return REAL(pwrite64)(fd, buf, n, at);
}
ssize_t writev(int fd, const struct iovec* iov, int count) {
  const char* rel = fd_path(fd);
  if (rel && step("write", rel)) return -1;
  return REAL(writev)(fd, iov, count);
}
ssize_t sendfile(int out, int in, off_t* offset, size_t n) {
  const char* rel = fd_path(out);
  if (rel && step("write", rel)) return -1;
  return REAL(sendfile)(out, in, offset, n);
}
ssize_t sendfile64(int out, int in, off64_t* offset, size_t n) {
  const char* rel = fd_path(out);
  if (rel && step("write", rel)) return -1;
  return REAL(sendfile64)(out, in, offset, n);
}
ssize_t copy_file_range(int in, off64_t* in_at, int out, off64_t* out_at, size_t n, unsigned flags) {
  const char* rel = fd_path(out);
  if (rel && step("write", rel)) return -1;
  return REAL(copy_file_range)(in, in_at, out, out_at, n, flags);
}

int fsync(int fd) {
  const char* rel = fd_path(fd);
  if (rel && step("fsync", rel)) return -1;
  return REAL(fsync)(fd);
}
int fdatasync(int fd) {
  const char* rel = fd_path(fd);
  if (rel && step("fsync", rel)) return -1;
  return REAL(fdatasync)(fd);
}

static int rename_step(int from_dir, const char* from, int to_dir, const char* to) {
  char a[PATH_MAX], b[PATH_MAX];
  const char* ra = ours(from_dir, from, a);
  const char* rb = ours(to_dir, to, b);
  if (!ra && !rb) return 0;
  char both[2 * PATH_MAX + 8];
  snprintf(both, sizeof both, "%s -> %s", ra ? ra : from, rb ? rb : to);
  return step("rename", both);
}
int rename(const char* from, const char* to) {
  if (rename_step(AT_FDCWD, from, AT_FDCWD, to)) return -1;
  return REAL(rename)(from, to);
}
int renameat(int fd1, const char* from, int fd2, const char* to) {
  if (rename_step(fd1, from, fd2, to)) return -1;
  return REAL(renameat)(fd1, from, fd2, to);
}
int renameat2(int fd1, const char* from, int fd2, const char* to, unsigned flags) {
  if (rename_step(fd1, from, fd2, to)) return -1;
  return REAL(renameat2)(fd1, from, fd2, to, flags);
}

static int path_step(int dirfd, const char* path, const char* call) {
  char buffer[PATH_MAX];
  const char* rel = ours(dirfd, path, buffer);
  return rel && step(call, rel);
}
int unlink(const char* path) { return path_step(AT_FDCWD, path, "unlink") ? -1 : REAL(unlink)(path); }
int unlinkat(int dirfd, const char* path, int flags) {
  return path_step(dirfd, path, flags & AT_REMOVEDIR ? "rmdir" : "unlink") ? -1 : REAL(unlinkat)(dirfd, path, flags);
}
int rmdir(const char* path) { return path_step(AT_FDCWD, path, "rmdir") ? -1 : REAL(rmdir)(path); }
// glibc's remove() calls unlink and rmdir inside itself, out of reach.
int remove(const char* path) {
  struct stat st;
  const char* call = lstat(path, &st) == 0 && S_ISDIR(st.st_mode) ? "rmdir" : "unlink";
  return path_step(AT_FDCWD, path, call) ? -1 : REAL(remove)(path);
}
int mkdir(const char* path, mode_t mode) { return path_step(AT_FDCWD, path, "mkdir") ? -1 : REAL(mkdir)(path, mode); }
int mkdirat(int dirfd, const char* path, mode_t mode) {
  return path_step(dirfd, path, "mkdir") ? -1 : REAL(mkdirat)(dirfd, path, mode);
}

// glibc's mkdtemp() makes its folder inside itself, out of reach.
char* mkdtemp(char* pattern) {
  if (path_step(AT_FDCWD, pattern, "mkdir")) return NULL;
  return REAL(mkdtemp)(pattern);
}

// The wall clock, held still; the steady clocks run on.
int clock_gettime(clockid_t clock, struct timespec* ts) {
  if (g_time >= 0 && (clock == CLOCK_REALTIME || clock == CLOCK_REALTIME_COARSE)) {
    ts->tv_sec = g_time;
    ts->tv_nsec = 0;
    return 0;
  }
  return REAL(clock_gettime)(clock, ts);
}
int gettimeofday(struct timeval* tv, void* tz) {
  if (g_time >= 0) {
    tv->tv_sec = g_time;
    tv->tv_usec = 0;
    return 0;
  }
  return ((int (*)(struct timeval*, void*))real_fn("gettimeofday"))(tv, tz);
}
time_t time(time_t* out) {
  time_t now = g_time >= 0 ? (time_t)g_time : ((time_t(*)(time_t*))real_fn("time"))(NULL);
  if (out) *out = now;
  return now;
}
