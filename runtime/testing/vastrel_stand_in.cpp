// A stand-in for the Vastrel service, for playing and testing the game's
// online menus without the service: a TOML file (the flag vastrel_stand_in)
// gives the account, friends, invitations, timed notices, the room codes that
// open and the outcome of a search; every call is logged. Only test builds
// link it (the fixture edition, the test game): linked, it registers its flag
// and offers itself to the SDK's client.
#include "testing/vastrel_stand_in.h"

#include <chrono>
#include <mutex>
#include <thread>

#include <toml++/toml.h>

#include "rex/cvar.h"
#include "rex/logging.h"
#include "rex/system/xam/vastrel.h"
#include "rex/testing/fake_vastrel.h"

REX_DEFINE_FLAG(std::string, vastrel_stand_in, "", "Testing",
                "A TOML file describing a stand-in Vastrel service (account, friends, invitations, notices, room codes, "
                "search): for playing the online menus without the service");

namespace tolva::testing {
namespace {

using namespace rex::system::xam::vastrel;
namespace log = rex::log;

using Clock = std::chrono::steady_clock;

const std::map<std::string, NoticeKind> kKinds = {
    {"invitation", NoticeKind::kInvitation},       {"friend_request", NoticeKind::kFriendRequest},
    {"friend_joined", NoticeKind::kFriendJoined},  {"friend_online", NoticeKind::kFriendOnline},
    {"host_left", NoticeKind::kHostLeft},          {"join_refused", NoticeKind::kJoinRefused},
    {"map_not_shared", NoticeKind::kMapNotShared}, {"service_notice", NoticeKind::kServiceNotice},
    {"service_warning", NoticeKind::kServiceWarning},
};

const std::map<std::string, SearchPhase> kPhases = {
    {"host", SearchPhase::kHost}, {"join", SearchPhase::kJoin}, {"failed", SearchPhase::kFailed},
    {"stopped", SearchPhase::kStopped}};

std::vector<std::string> Strings(const toml::node_view<const toml::node>& node) {
  std::vector<std::string> out;
  if (const auto* array = node.as_array())
    for (const auto& item : *array)
      if (auto text = item.value<std::string>()) out.push_back(*text);
  return out;
}

// A count of things the file says will happen, 0 to 1000.
int Count(const toml::node_view<const toml::node>& node) {
  return static_cast<int>(std::clamp<std::int64_t>(node.value_or(std::int64_t{0}), 0, 1000));
}

class StandIn final : public rex::testing::FakeVastrel {
 public:
  explicit StandIn(const toml::table& t) : started_(Clock::now()) {
    fields.identity.known = t["identity"]["gamertag"].is_string();
    fields.identity.gamertag = t["identity"]["gamertag"].value_or(std::string());
    fields.identity.tag = t["identity"]["tag"].value_or(0);
    fields.identity.glow = t["identity"]["glow"].value_or(false);
    fields.live_signed_in = t["signed_in"].value_or(true);
    fields.reachable = true;
    fields.availability = t["availability"].value_or(std::string("online"));
    fields.other_members = t["other_members"].value_or(false);
    // Entries that are not tables are skipped: a hand-written file never ends the game.
    if (const auto* friends = t["friends"].as_array()) {
      for (const auto& node : *friends) {
        if (!node.is_table()) continue;
        const auto& f = *node.as_table();
        Friend out;
        out.id = f["id"].value_or(0u);
        out.name = f["name"].value_or(std::string());
        out.gamertag = out.name;
        out.favourite = f["favourite"].value_or(false);
        out.last_seen = f["last_seen"].value_or(std::string());
        out.online = f["online"].value_or(false);
        out.playing = f["playing"].value_or(false);
        out.title_id = f["title_id"].value_or(0u);
        out.joinable = f["joinable"].value_or(false);
        out.busy = f["busy"].value_or(false);
        fields.friends.push_back(out);
      }
    }
    if (const auto* invitations = t["invitations"].as_array()) {
      for (const auto& node : *invitations) {
        if (!node.is_table()) continue;
        const auto& i = *node.as_table();
        fields.invitations.push_back(
            {i["id"].value_or(std::string()), i["from_id"].value_or(0u), i["from_name"].value_or(std::string())});
      }
    }
    if (const auto* notices = t["notices"].as_array()) {
      for (const auto& node : *notices) {
        if (!node.is_table()) continue;
        const auto& n = *node.as_table();
        const auto kind = kKinds.find(n["kind"].value_or(std::string()));
        if (kind == kKinds.end()) continue;
        timed_.push_back({n["after"].value_or(0.0),
                          {kind->second, n["id"].value_or(std::string()), n["from_id"].value_or(0u),
                           n["from_name"].value_or(std::string())}});
      }
    }
    codes_ = Strings(t["rooms"]["codes"]);
    // A matchmade match the account is in as the game starts: as its host, its party's leader or a member.
    if (const auto* match = t["match"].as_table()) {
      fields.status.in_match = true;
      fields.status.host = (*match)["host"].value_or(false);
      fields.status.party_leader = (*match)["party_leader"].value_or(false);
    }
    // A room the account is a member of as the game starts, of the host's party type.
    if (auto joined = t["rooms"]["joined"].value<std::string>()) {
      EnterRoom(*joined);
      if (t["rooms"]["party_type"].value_or(std::string()) == "invite_only")
        fields.status.party_type = PartyType::kInviteOnly;
    }
    // Match invites: arriving for the party's members, waiting in the client, and how many it can hand over.
    fields.member_match_invites = Count(t["invites"]["member"]);
    fields.pending_match_invite = t["invites"]["pending"].value_or(false);
    fields.deliverable_match_invites = Count(t["invites"]["deliverable"]);
    // Rooms that fail as the game plays, one a tick, as a broken service connection makes them.
    fields.failed_rooms = Count(t["rooms"]["failed"]);
    // A search takes a while, never no time, forever or NaN.
    if (const double seconds = t["search"]["seconds"].value_or(3.0); seconds > 0 && seconds <= 3600)
      search_seconds_ = seconds;
    outcome_.phase = SearchPhase::kHost;
    if (auto phase = kPhases.find(t["search"]["phase"].value_or(std::string("host"))); phase != kPhases.end())
      outcome_.phase = phase->second;
    outcome_.mode = t["search"]["mode"].value_or(std::string("playlist:11"));
    outcome_.error = t["search"]["error"].value_or(std::string());
    outcome_.players = Strings(t["search"]["players"]);
    on_call = [](const std::string& call) { log::core()->info("[Tolva online] Vastrel stand-in: {}", call); };
  }

  std::vector<Notice> TakeNotices() override {
    const double now = std::chrono::duration<double>(Clock::now() - started_).count();
    std::vector<Notice> due;
    std::lock_guard lock(mutex);
    for (auto it = timed_.begin(); it != timed_.end();) {
      if (it->first <= now) {
        due.push_back(it->second);
        it = timed_.erase(it);
      } else {
        ++it;
      }
    }
    return due;
  }
  std::string JoinGame(const std::string& code) override {
    FakeVastrel::JoinGame(code);
    const bool open = std::find(codes_.begin(), codes_.end(), code) != codes_.end();
    if (open) EnterRoom(code);
    return open ? "" : "room_not_found";
  }
  void AcceptInvitation(const std::string& id, Done done) override {
    FakeVastrel::AcceptInvitation(id, nullptr);
    {
      std::lock_guard lock(mutex);
      auto& list = fields.invitations;
      list.erase(std::remove_if(list.begin(), list.end(), [&](const Invitation& i) { return i.id == id; }), list.end());
    }
    EnterRoom("H7K2M9QX");
    if (done) done("");
  }
  SearchStatus GetSearchStatus() override {
    std::lock_guard lock(mutex);
    if (!searching_) return fields.search_status;
    SearchStatus status;
    status.phase = SearchPhase::kSearching;
    const double seconds = std::chrono::duration<double>(Clock::now() - search_started_).count();
    const std::size_t found =
        std::min(outcome_.players.size(), static_cast<std::size_t>(1 + seconds / search_seconds_ * outcome_.players.size()));
    status.players.assign(outcome_.players.begin(), outcome_.players.begin() + static_cast<std::ptrdiff_t>(found));
    return status;
  }
  SearchStatus Matchmake(const std::string& game) override {
    Note("Matchmake(" + game + ")");
    std::unique_lock lock(mutex);
    searching_ = true;
    stopped_ = false;
    search_started_ = Clock::now();
    stop_cv_.wait_for(lock, std::chrono::duration<double>(search_seconds_), [&] { return stopped_; });
    searching_ = false;
    fields.search_status = stopped_ ? SearchStatus{SearchPhase::kStopped, {}, {}, {}, {}} : outcome_;
    return fields.search_status;
  }
  void StopMatchmaking() override {
    Note("StopMatchmaking");
    {
      std::lock_guard lock(mutex);
      stopped_ = true;
    }
    stop_cv_.notify_all();
  }
  void Leave() override {
    Note("Leave");
    std::lock_guard lock(mutex);
    fields.status = {};
    fields.in_room = false;
    fields.connected = false;
  }

 private:
  void Note(const std::string& call) { log::core()->info("[Tolva online] Vastrel stand-in: {}", call); }
  void EnterRoom(const std::string& code) {
    std::lock_guard lock(mutex);
    fields.status.state = State::kConnected;
    fields.status.code = code;
    fields.in_room = true;
    fields.connected = true;
  }

  Clock::time_point started_;
  std::vector<std::pair<double, Notice>> timed_;
  std::vector<std::string> codes_;
  double search_seconds_ = 3;
  SearchStatus outcome_;
  bool searching_ = false;
  bool stopped_ = false;
  Clock::time_point search_started_;
  std::condition_variable stop_cv_;
};

// Whether the flag names a stand-in; the first time it does, installs it.
bool Named() {
  const std::string path = FLAGS_vastrel_stand_in_storage_();
  if (path.empty()) return false;
  static std::once_flag once;
  std::call_once(once, [&] {
    try {
      static StandIn* stand_in = new StandIn(toml::parse_file(path));  // lives for the run
      (void)stand_in;
      log::core()->info("[Tolva online] Vastrel stand-in from {}", path);
    } catch (const toml::parse_error& e) {
      log::core()->error("[Tolva online] The Vastrel stand-in {} cannot be read: {}", path,
                         std::string(e.description()));
    }
  });
  return true;
}

const bool kOffered = (SetStandIn(&Named), true);

}  // namespace

void UseVastrelStandIn() { (void)Named(); }

}  // namespace tolva::testing
