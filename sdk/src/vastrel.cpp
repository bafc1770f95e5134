#include "rex/system/xam/vastrel.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <charconv>
#include <cstdlib>

#include "common/utf8.h"
#include "net/net.h"
#include "rex/cvar.h"
#include "rex/logging.h"
#include "rex/sdk_flags.h"
#include "tolva/title.h"
#include "vastrel_client.h"

REX_DEFINE_FLAG(std::string, vastrel_api_url, "", "Network",
                "The Vastrel service's address, passed by the launcher (the one it signs in to); the "
                "environment variable VASTREL_API_URL replaces it");
REX_DEFINE_FLAG(std::string, vastrel_title_id, "", "Network",
                "The game's title id as eight hexadecimal digits, passed by the launcher from its versions "
                "registry; the kit's own when not given");

REX_DEFINE_FLAG(std::int32_t, vastrel_room_hold, 30, "Network",
                "Seconds a room or search is held while the Vastrel service cannot be reached; then it is lost",
                .range(1, 3600));

namespace rex::system::xam::vastrel {

namespace {

// No service behind it: offline, never signed in, no room, every join refused
// as unreachable. Stateless, so safe from any thread.
class NoService final : public Service {
 public:
  Status GetStatus() override { return {}; }
  Identity GetIdentity() override { return {}; }
  bool InRoom() override { return false; }
  bool Connected() override { return false; }
  bool ServiceReachable() override { return false; }
  bool LiveSignedIn() override { return false; }
  std::string SignInRefusal() override { return {}; }
  void CheckService() override {}

  void HostGame(std::uint32_t, int, PartyType) override { TellOnce(); }
  std::string JoinGame(const std::string&) override {
    TellOnce();
    // The result of a join is an error key, empty when it worked; this is the key ErrorKey gives
    // for a service out of reach.
    return "network";
  }
  void TellJoinRefused(const std::string&) override {}
  void Leave() override {}
  void SetPartyType(PartyType) override {}
  bool TakeLostRoom() override { return false; }
  bool TakeFailedRoom() override { return false; }

  Teams MatchTeams() override { return {}; }
  void RefreshMatchTeams(std::optional<bool>) override {}
  void MatchLobbyReady() override {}
  void MatchLost() override {}
  void EndMatch() override {}
  void LeaveMatch() override {}
  void HoldNextMatch() override {}
  void StopMatchmaking() override {}
  void TellMapNotShared() override {}

  bool TakeMemberMatchInvite() override { return false; }
  bool HasPendingMatchInvite() override { return false; }
  bool DeliverMatchInvite() override { return false; }
  void RetryMatchInvite() override {}

  bool TakeHostSilent() override { return false; }
  bool TakeHostMovedOut() override { return false; }
  void SetSystemVersionOverride(std::uint32_t, int) override {}

 private:
  // exchange hands back the old value, so of several threads that host or join at once just one
  // writes the line.
  void TellOnce() {
    if (told_.exchange(true)) return;
    log::core()->info("[Vastrel] No service is connected to this game program: online play is off");
  }
  std::atomic<bool> told_{false};
};

// Built at the first call, so it is there even for calls made while other statics are being set
// up. Its address also serves as the mark for "no service installed".
NoService& Nothing() {
  static NoService service;
  return service;
}

std::atomic<Service*>& Installed() {
  static std::atomic<Service*> service{&Nothing()};
  return service;
}

std::atomic<bool (*)()>& StandIn() {
  static std::atomic<bool (*)()> named{nullptr};
  return named;
}

bool StandInNamed() {
  auto* named = StandIn().load(std::memory_order_acquire);
  return named && named();
}

Service& S() {
  Service* service = Installed().load(std::memory_order_acquire);
  // A service may be installed while named() runs, so the pointer is read again once it says yes;
  // the first value would still be NoService. The question is put only while NoService is in
  // place.
  if (service == &Nothing() && StandInNamed()) service = Installed().load(std::memory_order_acquire);
  return *service;
}

}  // namespace

void SetStandIn(bool (*named)()) { StandIn().store(named, std::memory_order_release); }

// Swaps the service in one step and returns the one before, or null if that was NoService. Nothing
// is deleted here, and another thread may still be inside a call on the old one, so a caller that
// destroys it must first let such calls end.
Service* InstallService(Service* service) {
  Service* old = Installed().exchange(service ? service : &Nothing(), std::memory_order_acq_rel);
  return old == &Nothing() ? nullptr : old;
}

std::string ServiceAddress() {
  // A variable that is set wins even when it is empty: the option's address is then ignored, and
  // the empty result means no service.
  const char* env = std::getenv("VASTREL_API_URL");
  std::string url = env ? std::string(env) : FLAGS_vastrel_api_url_storage_();
  if (url.empty() || tolva::net::secure_or_loopback(url)) return url;
  return {};
}

// The option's title id; none unless it is eight hexadecimal digits.
std::optional<std::uint32_t> GivenTitleId() {
  const std::string& given = FLAGS_vastrel_title_id_storage_();
  std::uint32_t id = 0;
  if (given.size() != 8) return std::nullopt;
  // from_chars stops at the first character that is no digit, so the end is checked too:
  // "12AB34XY" reads six digits and is refused. A prefix such as 0x fails the same way.
  auto [end, error] = std::from_chars(given.data(), given.data() + given.size(), id, 16);
  if (error != std::errc() || end != given.data() + given.size()) return std::nullopt;
  // Zero names no game: the registry's placeholder before its ids are supplied.
  if (id == 0) return std::nullopt;
  return id;
}

std::uint32_t TitleId() { return GivenTitleId().value_or(tolva::title::kId); }

// Zero is what TitleOf gives for an unreadable id, so it must match no game.
bool PlaysThisGame(std::uint32_t title_id) { return title_id != 0 && title_id == TitleId(); }

void Start() {
  if (const std::string& given_id = FLAGS_vastrel_title_id_storage_(); given_id == "00000000")
    log::core()->warn("[Tolva online] The title id 00000000 names no game: the game names itself {}",
                      tolva::title::kFolder);
  else if (!given_id.empty() && !GivenTitleId())
    log::core()->warn("[Tolva online] The title id {} is not eight hexadecimal digits: the game names itself {}",
                      given_id, tolva::title::kFolder);
  // Read again without ServiceAddress's test, so that a refused address can be told from none
  // given and be named in the log.
  const char* env = std::getenv("VASTREL_API_URL");
  const std::string given = env ? std::string(env) : FLAGS_vastrel_api_url_storage_();
  const std::string url = ServiceAddress();
  if (!url.empty()) log::core()->info("[Tolva online] Vastrel service at {}", url);
  else if (!given.empty())
    log::core()->warn("[Tolva online] The Vastrel address {} is neither https nor a loopback address: online play is off",
                      given);
  // The stand-in, when one is named, answers in its place.
  if (StandInNamed() || url.empty() || FLAGS_network_mode_storage_() != "online") return;
  static std::atomic<bool> started{false};
  // Set only after the checks above pass, so a call that returned early does not use up the one
  // start. A second client would run a second set of threads.
  if (started.exchange(true)) return;
  // Lives as long as the program: its threads may still wait on the network at the end.
  ClientOptions options{.address = url,
                        .identity_folder = FLAGS_user_data_root_storage_(),
                        .gamertag = FLAGS_user_name_storage_()};
  // The flag's range is applied again, so the client's deadlines, which are shares of this hold,
  // start from 1 to 3600 seconds.
  options.room_hold = std::chrono::seconds(std::clamp(FLAGS_vastrel_room_hold_storage_(), 1, 3600));
  auto* client = new Client(std::move(options));
  InstallService(client);
}

std::string NormalizeCode(std::string_view text) {
  std::string out;
  for (char raw : text) {
    // The character functions need an unsigned char's value; a negative char would be undefined.
    // "ab-1o l" comes out as "AB101".
    auto c = static_cast<unsigned char>(raw);
    if (c == '-' || std::isspace(c)) continue;
    char up = static_cast<char>(std::toupper(c));
    if (up == 'I' || up == 'L') up = '1';
    if (up == 'O') up = '0';
    out.push_back(up);
  }
  return out;
}

// Tests the text as it stands, so callers normalize first, as DisplayCode does.
bool IsValidCode(std::string_view code) {
  if (code.size() != kCodeLength) return false;
  for (char c : code) {
    if (kCodeAlphabet.find(c) == std::string_view::npos) return false;
  }
  return true;
}

std::string DisplayCode(std::string_view code) {
  std::string normal = NormalizeCode(code);
  // What is not a full code comes back as it was given, not normalized.
  if (!IsValidCode(normal)) return std::string(code);
  return normal.substr(0, 4) + "-" + normal.substr(4);
}

// Each function from here on asks S() anew and keeps no pointer, so InstallService takes effect at
// the next call.
Status GetStatus() { return S().GetStatus(); }
Latency GetLatency() { return S().GetLatency(); }

void RefreshIdentity() { S().RefreshIdentity(); }
bool HasOtherMembers() { return S().HasOtherMembers(); }
std::vector<Friend> Friends() { return S().Friends(); }
void RefreshFriends() { S().RefreshFriends(); }
void JoinFriend(std::uint32_t id, Done done) { S().JoinFriend(id, std::move(done)); }
void InviteFriend(std::uint32_t id) { S().InviteFriend(id); }
void SendFriendRequest(const std::string& name_and_number, Done done) {
  S().SendFriendRequest(name_and_number, std::move(done));
}
std::vector<Invitation> Invitations() { return S().Invitations(); }
void AcceptInvitation(const std::string& id, Done done) { S().AcceptInvitation(id, std::move(done)); }
void DeclineInvitation(const std::string& id, Done done) { S().DeclineInvitation(id, std::move(done)); }
std::vector<Notice> TakeNotices() { return S().TakeNotices(); }
std::string Availability() { return S().Availability(); }
void SetAvailability(const std::string& value, Done done) { S().SetAvailability(value, std::move(done)); }
void SetOverlayShown(bool shown) { S().SetOverlayShown(shown); }
bool OverlayShown() { return S().OverlayShown(); }
void SetSearchModes(std::vector<std::string> modes) { S().SetSearchModes(std::move(modes)); }
void ResetSearchStatus() { S().ResetSearchStatus(); }
SearchStatus Matchmake(std::string_view game) { return S().Matchmake(std::string(game)); }
SearchStatus GetSearchStatus() { return S().GetSearchStatus(); }
PartySearch FollowPartySearch() { return S().FollowPartySearch(); }
Identity GetIdentity() { return S().GetIdentity(); }
bool InRoom() { return S().InRoom(); }
bool Connected() { return S().Connected(); }
bool ServiceReachable() { return S().ServiceReachable(); }
bool LiveSignedIn() { return S().LiveSignedIn(); }
std::string SignInRefusal() { return S().SignInRefusal(); }
void CheckService() { S().CheckService(); }

void HostGame(std::uint32_t title_id, int players, PartyType party_type) {
  S().HostGame(title_id, players, party_type);
}
std::string JoinGame(std::string_view code) { return S().JoinGame(std::string(code)); }
void TellJoinRefused(std::string_view refusal) { S().TellJoinRefused(std::string(refusal)); }
void Leave() { S().Leave(); }
void SetPartyType(PartyType party_type) { S().SetPartyType(party_type); }
bool TakeLostRoom() { return S().TakeLostRoom(); }
bool TakeFailedRoom() { return S().TakeFailedRoom(); }

Teams MatchTeams() { return S().MatchTeams(); }
void RefreshMatchTeams(std::optional<bool> in_lobby) { S().RefreshMatchTeams(in_lobby); }
void MatchLobbyReady() { S().MatchLobbyReady(); }
void MatchLost() { S().MatchLost(); }
void EndMatch() { S().EndMatch(); }
void LeaveMatch() { S().LeaveMatch(); }
void HoldNextMatch() { S().HoldNextMatch(); }
void StopMatchmaking() { S().StopMatchmaking(); }
void TellMapNotShared() { S().TellMapNotShared(); }

bool TakeMemberMatchInvite() { return S().TakeMemberMatchInvite(); }
bool HasPendingMatchInvite() { return S().HasPendingMatchInvite(); }
bool DeliverMatchInvite() { return S().DeliverMatchInvite(); }
void RetryMatchInvite() { S().RetryMatchInvite(); }

bool TakeHostSilent() { return S().TakeHostSilent(); }
bool TakeHostMovedOut() { return S().TakeHostMovedOut(); }
void SetSystemVersionOverride(std::uint32_t version, int value) {
  S().SetSystemVersionOverride(version, value);
}

}  // namespace rex::system::xam::vastrel
