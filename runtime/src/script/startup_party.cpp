// The start-up party the player last chose, and the launcher's request to
// join a room once the main menu is up.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <ctime>
#include <filesystem>
#include <mutex>
#include <string>
#include <system_error>

#include <spdlog/spdlog.h>

#include "log/log.h"
#include "rex/cvar.h"
#include "rex/logging.h"
#include "rex/sdk_flags.h"
#include "script/calls.h"
#include "script/hooks.h"
#include "script/party.h"
#include "script/party_state.h"
#include "script/reflection.h"
#include "script/script.h"
#include "script/state.h"
#include "script/vastrel.h"

namespace tolva::script {

namespace vastrel = rex::system::xam::vastrel;

namespace detail {
StartupParty g_startup_party;
}  // namespace detail
using detail::g_startup_party;

namespace {

using enum detail::BootParty;

constexpr const char* kJoinRequestFile = "vastrel-join-request.txt";
// Counted in calls of ReadLauncherJoinRequest that found no text in the option, not in seconds.
constexpr int kJoinRequestPollFrames = 60;
// A room code and its line end fit many times over.
constexpr std::size_t kJoinRequestBytes = 256;
constexpr int kJoinSearches = 4;

// kNoBoot would also read as "Local", so the label is meant for a boot that has been chosen.
const char* BootLabel(int boot) {
  switch (boot) {
    case kBootVastrel: return "Vastrel";
    case kBootSystemLink: return "System Link";
    default: return "Local";
  }
}

// When this game started, a second early for the file system's coarse clock:
// a request written before then was meant for an earlier game.
const std::int64_t g_started_ns = [] {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  return (static_cast<std::int64_t>(now.tv_sec) - 1) * 1'000'000'000 + now.tv_nsec;
}();

// Both times are wall-clock nanoseconds. A game started at 100.25 s compares with 99.25 s: a file
// written at 99.20 s is refused, one at 99.50 s is taken.
bool FromAnEarlierGame(const struct stat& st) {
  return static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec < g_started_ns;
}

}  // namespace

// Returns the first line of the request, or an empty string. Whatever the reason for an empty
// result, an entry found under that name is removed, so one request is not read twice.
std::string TakeJoinRequestFile() {
  std::string root = rex::cvar::GetFlagByName("user_data_root");
  if (root.empty()) return {};
  std::filesystem::path path = std::filesystem::path(root) / kJoinRequestFile;
  std::error_code error;
  // symlink_status looks at the entry itself, so a dangling link also counts as present and gets
  // removed below.
  if (!std::filesystem::exists(std::filesystem::symlink_status(path, error))) return {};
  // Opened without blocking and read only when it is a plain file, and then
  // only its start: a FIFO of that name would hold the script thread for good.
  std::string line;
  // O_NOFOLLOW makes the open fail on a symbolic link; the code then skips the read but still
  // removes the link.
  int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
  if (fd >= 0) {
    struct stat st {};
    // The checks run on the open descriptor, so they hold for the very file that is read, even if
    // the name is replaced meanwhile.
    if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && !FromAnEarlierGame(st)) {
      char buf[kJoinRequestBytes];
      ssize_t n;
      do {
        n = read(fd, buf, sizeof buf);
      } while (n < 0 && errno == EINTR);
      if (n > 0) line.assign(buf, static_cast<std::size_t>(n));
    }
    close(fd);
  }
  std::filesystem::remove(path, error);
  // "ABCD\r\nmore" becomes "ABCD"; a text without a line end is kept whole.
  line = line.substr(0, line.find('\n'));
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return line;
}

namespace {

void ReadLauncherJoinRequest() {
  std::string text;
  // The exchange lets the option through once per run; from then on only the file can bring a
  // request.
  if (!g_startup_party.join_cvar_read.exchange(true)) text = rex::cvar::GetFlagByName("vastrel_join_code");
  if (text.empty()) {
    // fetch_add returns the old count, so the file is looked for at polls 0, 60, 120 and so on,
    // which spares the file system on the calls between.
    if (g_startup_party.join_polls.fetch_add(1) % kJoinRequestPollFrames == 0) text = TakeJoinRequestFile();
  }
  if (text.empty()) return;
  std::string code = vastrel::NormalizeCode(text);
  if (!vastrel::IsValidCode(code)) {
    Warn("[Tolva online] The launcher's room code is not a valid code; nothing to join");
    return;
  }
  std::lock_guard lock(g_startup_party.join_mutex);
  // A newer request replaces one still waiting. One that arrives during a join waits here until
  // that join has ended.
  g_startup_party.join_code = code;
}

}  // namespace

// Settles the party type before the guest function runs. "local" and "system_link" are taken as
// they are; any other value means an online party, which falls back to Local when the service is
// out of reach, refuses the sign-in or the last room failed.
void CreateStartupParty(PPCContext& ctx, std::uint8_t* base) {
  std::string wanted = rex::cvar::GetFlagByName("startup_party");
  int boot = kBootVastrel;
  if (wanted == "local") {
    g_startup_party_type.store(kGuestLocal);
    boot = kBootLocal;
  } else if (wanted == "system_link") {
    g_startup_party_type.store(kGuestSystemLink);
    boot = kBootSystemLink;
  } else {
    std::string refusal;
    if (!vastrel::ServiceReachable()) {
      Info("[Tolva online] Vastrel did not answer: starting in Local");
      // The refusal is asked for only once the service has answered, so an unreachable service is
      // not reported as a refusal.
      boot = kBootLocal;
    } else if (!(refusal = vastrel::SignInRefusal()).empty()) {
      Info("[Tolva online] Vastrel refused the sign-in ({}): starting in Local", refusal);
      NoticeRefusal(refusal);
      boot = kBootLocal;
    } else if (g_room_failed.load()) {
      Info("[Tolva online] The last room failed: starting in Local");
      boot = kBootLocal;
    }
    if (boot == kBootLocal) {
      g_startup_party_type.store(kGuestLocal);
    } else {
      // "invite_only" gives the closed type; an empty or unknown value gives the joinable one.
      g_online_party_type.store(wanted == "invite_only" ? kGuestInviteOnly : kGuestJoinable);
      g_show_room_code.store(false);
    }
  }
  Info("[Tolva online] Startup party: {} ({})", wanted, BootLabel(boot));
  // The boot is set just for the length of the guest call. ReplaceStartupLocalParty reads it, so
  // calls after this one queue nothing.
  g_startup_party.boot.store(boot);
  __imp__sub_822DF9E0(ctx, base);
  g_startup_party.boot.store(kNoBoot);
}

void AnswerPartyType(PPCContext& ctx, std::uint8_t* base) {
  // The result address is taken from r5 first, because the guest call may change the register.
  std::uint32_t result = ctx.r5.u32;
  __imp__sub_822DF9E0(ctx, base);
  int type = g_startup_party_type.load();
  // A negative type means no choice to enforce. In a room the guest's own answer stands.
  if (type >= 0 && result != 0 && !vastrel::InRoom()) base[result] = static_cast<std::uint8_t>(type);
}

// Queues the online or System Link party for CreatePendingStartupParty; a chosen Local party needs
// no replacement.
void ReplaceStartupLocalParty() {
  int boot = g_startup_party.boot.load();
  if (boot == kBootVastrel || boot == kBootSystemLink) g_pending_startup_party.store(boot);
}

void CreatePendingStartupParty(PPCContext& ctx, std::uint8_t* base) {
  if (g_pending_startup_party.load() == 0 || !InMainMenu(base)) return;
  // Taken off the queue before the lookup, so a function that cannot be found gives one warning
  // rather than one per call.
  int boot = g_pending_startup_party.exchange(0);
  std::uint32_t front_end_class = g_front_end_class.load();
  std::uint32_t create = front_end_class == 0 ? 0 : FindClassFunction(base, front_end_class, "CreateSystemLinkParty");
  if (create == 0) {
    Warn("[Tolva online] CreateSystemLinkParty not found; the party stays Local");
    return;
  }
  Info("[Tolva online] Creating the start-up party in the main menu");
  std::uint32_t scene = g_front_end_scene.load();
  std::uint32_t frame = ctx.r4.u32;
  // The guest function has to run on the front-end scene, so r3 and the frame's object point to it
  // during the call. Both are put back afterwards, or the interrupted script would go on with the
  // wrong object.
  std::uint64_t saved_r3 = ctx.r3.u64;
  std::uint32_t saved_object = LoadU32(base, frame + kFrameObject);
  StoreU32(base, frame + kFrameObject, scene);
  ctx.r3.u64 = scene;
  // Holds JoinRoomFromLauncher back while the party is being made.
  g_creating_startup_party.store(true);
  // Both kinds go through the same guest function; the last argument is true for Vastrel and false
  // for System Link.
  RunSystemLinkParty(ctx, base, create, boot == kBootVastrel);
  g_creating_startup_party.store(false);
  ctx.r3.u64 = saved_r3;
  ctx.r4.u64 = frame;
  StoreU32(base, frame + kFrameObject, saved_object);

  if (g_online_menu_notice.load() == OnlineMenuNotice::kJoinFailedNotice) {
    Info("[Tolva online] The online party is back after a failed match: the online menu opens to search again");
    OpenOnlineMenu(g_online_menu_game.load());
  }
}

// A code moves from `join_code` to `joining` and is cleared there once the room is reached or has
// failed. Each call takes at most one such step, so this is meant to be called again and again.
void JoinRoomFromLauncher(std::uint8_t* base) {
  ReadLauncherJoinRequest();
  std::unique_lock lock(g_startup_party.join_mutex);
  if (!g_startup_party.joining.empty()) {
    vastrel::Status status = vastrel::GetStatus();
    // Both codes are compared in normalized form. Being connected to some other room does not end
    // the wait.
    if (status.state == vastrel::State::kConnected && vastrel::NormalizeCode(status.code) == g_startup_party.joining) {
      g_startup_party.joining.clear();
      Info("[Tolva online] In the room the launcher asked for: looking for the host's party");
      if (!FLAGS_vastrel_live_storage_()) {
        g_join_searches.store(kJoinSearches);
        g_open_browser.store(true);
      }
    } else if (status.state == vastrel::State::kFailed || status.state == vastrel::State::kOffline) {
      Warn("[Tolva online] Joining the room the launcher asked for failed ({})", status.error);
      g_startup_party.joining.clear();
    }
    return;
  }
  if (g_startup_party.join_code.empty()) return;
  // The code stays queued when one of these is not ready, and the next call tries again.
  if (!InMainMenu(base) || g_pending_startup_party.load() != 0 || g_creating_startup_party.load() ||
      !vastrel::ServiceReachable() || !vastrel::Connected()) {
    return;
  }
  std::string code = std::move(g_startup_party.join_code);
  // A moved-from string has no guaranteed content, and the emptiness test above depends on it
  // being empty.
  g_startup_party.join_code.clear();
  // Set before the lock is released, so a call during JoinGame sees a join under way and starts no
  // second one.
  g_startup_party.joining = code;
  lock.unlock();

  Info("[Tolva online] Joining the room the launcher asked for");
  std::string refusal = vastrel::JoinGame(code);
  // An empty refusal means the join has begun, not that it is done; later calls watch the status.
  if (refusal.empty()) return;
  Warn("[Tolva online] Not joining the room the launcher asked for: {}", refusal);
  lock.lock();
  g_startup_party.joining.clear();
  lock.unlock();
  vastrel::TellJoinRefused(refusal);
}


}  // namespace tolva::script
