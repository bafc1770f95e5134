#include "vastrel_client.h"

#include <algorithm>
#include <atomic>
#include <charconv>

#include "common/utf8.h"
#include "common/version.h"
#include "rex/logging.h"
#include "tolva/title.h"
#include "vastrel/identity.h"

namespace rex::system::xam::vastrel {
namespace {

using ordered_json = nlohmann::ordered_json;
using tolva::vastrel::VastrelError;
using Clock = std::chrono::steady_clock;

constexpr std::string_view kClient = "tolva-game/" TOLVA_VERSION;

ServiceAnswer Failure(std::string error, std::string message) {
  return std::unexpected(VastrelError::local(std::move(error), std::move(message)));
}

const ordered_json* Member(const ordered_json& value, const char* key) {
  if (!value.is_object()) return nullptr;
  auto it = value.find(key);
  return it == value.end() ? nullptr : &*it;
}

std::string Text(const ordered_json& value, const char* key) {
  const ordered_json* m = Member(value, key);
  return m && m->is_string() ? m->get<std::string>() : std::string();
}

bool Flag(const ordered_json& value, const char* key) {
  const ordered_json* m = Member(value, key);
  return m && m->is_boolean() && m->get<bool>();
}

// A player number of the service: a whole number that fits 32 bits.
std::optional<std::uint32_t> Id32(const ordered_json* value) {
  if (!value || !value->is_number_unsigned()) return std::nullopt;
  const auto n = value->get<std::uint64_t>();
  if (n > 0xFFFFFFFFu) return std::nullopt;
  return static_cast<std::uint32_t>(n);
}

// An invitation's id as text: the service's text, or its number.
std::optional<std::string> IdText(const ordered_json* value) {
  if (!value) return std::nullopt;
  if (value->is_string() && !value->get_ref<const std::string&>().empty()) return value->get<std::string>();
  if (value->is_number_unsigned()) return std::to_string(value->get<std::uint64_t>());
  return std::nullopt;
}

// Eight hexadecimal digits, as the service names a game.
std::uint32_t TitleOf(const std::string& text) {
  std::uint32_t id = 0;
  if (text.size() != 8) return 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), id, 16);
  return error == std::errc() && end == text.data() + text.size() ? id : 0;
}

std::optional<Friend> FriendOf(const ordered_json& entry) {
  auto id = Id32(Member(entry, "id"));
  std::string name = Text(entry, "name");
  if (!id || name.empty()) return std::nullopt;
  Friend f;
  f.id = *id;
  f.name = name;
  f.gamertag = name.substr(0, name.rfind('#'));
  f.favourite = Flag(entry, "favourite");
  if (const ordered_json* presence = Member(entry, "presence"); presence && presence->is_object()) {
    const std::string status = Text(*presence, "status");
    f.playing = status == "playing";
    f.online = f.playing || status == "online" || status == "busy";
    f.busy = status == "busy" || Flag(*presence, "busy");
    f.title_id = TitleOf(Text(*presence, "title_id"));
    f.joinable = f.playing && Text(*presence, "party") == "joinable";
    f.last_seen = Text(*presence, "last_seen");
  }
  return f;
}

std::optional<Invitation> InvitationOf(const ordered_json& entry) {
  auto id = IdText(Member(entry, "id"));
  if (!id) return std::nullopt;
  Invitation i;
  i.id = *id;
  if (const ordered_json* from = Member(entry, "from"); from && from->is_object()) {
    i.from_id = Id32(Member(*from, "id")).value_or(0);
    i.from_name = Text(*from, "name");
  }
  return i;
}

bool KnownAvailability(const std::string& value) {
  return value == "online" || value == "busy" || value == "invisible";
}

std::string SignInName(std::string_view name) {
  std::string trimmed(tolva::common::trim_space(name));
  return trimmed.empty() ? std::string("User") : trimmed;
}

}  // namespace

struct Client::Pending {
  Completion done;
  Clock::time_point deadline;
  std::atomic<bool> finished{false};

  void Finish(const ServiceAnswer& answer) {
    if (finished.exchange(true)) return;
    if (done) done(answer);
  }
};

Client::Client(ClientOptions options)
    : RoomService(static_cast<RoomLink&>(*this)),
      options_(std::move(options)),
      gamertag_(SignInName(options_.gamertag)),
      vastrel_(
          [address = options_.address](std::string_view name) -> std::optional<std::string> {
            if (name == "VASTREL_API_URL") return address;
            return std::nullopt;
          },
          {.client = std::string(kClient)}) {
  requests_ = std::thread([this] { RunRequests(); });
  events_ = std::thread([this] { RunEvents(); });
  deadline_watch_ = std::thread([this] { RunDeadlines(); });
}

Client::~Client() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  requests_.join();
  events_.join();
  deadline_watch_.join();
  std::deque<Job> jobs;
  {
    std::lock_guard lock(mutex_);
    jobs.swap(jobs_);
  }
  for (auto& job : jobs) job.pending->Finish(Failure("network", "The Vastrel client stopped"));
}

std::string Client::ErrorKey(const VastrelError& error) {
  if (error.status == 0) return error.error == "timed_out" ? "timed_out" : error.error == "network" ? "network" : "server";
  return error.error.empty() ? "server" : error.error;
}

// ---- Requests -----------------------------------------------------------------

void Client::Post(std::string_view path, nlohmann::json body, RoomLink::Answer done) {
  Request(std::string(path), std::move(body), [done = std::move(done)](const ServiceAnswer& answer) {
    if (answer) done(Json::parse(answer->dump()), "");
    else done(std::nullopt, ErrorKey(answer.error()));
  });
}

void Client::Request(std::string path, Json body, Completion done) {
  auto pending = std::make_shared<Pending>();
  pending->done = std::move(done);
  pending->deadline = Clock::now() + options_.request_limit;
  {
    std::lock_guard lock(mutex_);
    if (!stopping_) {
      jobs_.push_back({std::move(path), std::move(body), pending});
      deadlines_.push_back(pending);
      pending.reset();
    }
  }
  if (pending) pending->Finish(Failure("network", "The Vastrel client stopped"));
  wake_.notify_all();
}

void Client::RunRequests() {
  for (;;) {
    Job job;
    {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [&] { return stopping_ || !jobs_.empty(); });
      if (stopping_) return;
      job = std::move(jobs_.front());
      jobs_.pop_front();
    }
    if (job.pending->finished) continue;  // its time ran out while it waited
    ServiceAnswer answer = Send(job.path, job.body);
    if (answer) {
      std::lock_guard lock(mutex_);
      reachable_ = true;
    } else if (answer.error().status == 0 && answer.error().error == "network") {
      std::lock_guard lock(mutex_);
      reachable_ = false;
    }
    job.pending->Finish(answer);
  }
}

void Client::RunDeadlines() {
  std::unique_lock lock(mutex_);
  while (!stopping_) {
    const auto now = Clock::now();
    std::vector<std::shared_ptr<Pending>> due;
    std::erase_if(deadlines_, [&](const std::shared_ptr<Pending>& p) {
      if (p->finished) return true;
      if (p->deadline > now) return false;
      due.push_back(p);
      return true;
    });
    if (!due.empty()) {
      lock.unlock();
      for (auto& p : due) p->Finish(Failure("timed_out", "Vastrel did not answer in time"));
      lock.lock();
      continue;
    }
    if (deadlines_.empty()) {
      wake_.wait(lock);
    } else {
      auto next = std::ranges::min(deadlines_, {}, &Pending::deadline)->deadline;
      wake_.wait_until(lock, next);
    }
  }
}

ServiceAnswer Client::Send(const std::string& path, const Json& body) {
  if (path == "/v1/status") return vastrel_.post(path, body, std::nullopt);
  auto identity = tolva::vastrel::read_identity(options_.identity_folder);
  if (!identity) {
    std::lock_guard lock(mutex_);
    refusal_ = "no_account";
    signed_in_ = false;
    return Failure("no_account", identity.error());
  }
  if (auto token = vastrel_.token()) {
    auto answer = vastrel_.post(path, body, token);
    if (answer || answer.error().status != 401) return answer;
  }
  if (auto signed_in = SignIn(*identity); !signed_in) return std::unexpected(signed_in.error());
  return vastrel_.post(path, body, vastrel_.token());
}

tolva::vastrel::Outcome<void> Client::SignIn(const tolva::vastrel::Identity& identity) {
  auto session = vastrel_.sign_in(identity, gamertag_);
  bool lost = false;
  {
    std::lock_guard lock(mutex_);
    const bool was = signed_in_ && reachable_;
    if (session) {
      signed_in_ = true;
      reachable_ = true;
      refusal_.clear();
      identity_.known = true;
      identity_.gamertag = session->gamertag.empty() ? gamertag_ : session->gamertag;
      identity_.tag = static_cast<int>(std::min<std::uint64_t>(session->tag, 0x7FFFFFFF));
    } else {
      const VastrelError& e = session.error();
      signed_in_ = false;
      if (e.status == 0 && e.error == "network") {
        reachable_ = false;
      } else if (e.status >= 400 && e.status < 500) {
        // The service answered and turned this player down.
        reachable_ = true;
        refusal_ = e.error.empty() ? "server" : e.error;
      }
    }
    lost = was && !(signed_in_ && reachable_);
  }
  if (session) {
    log::core()->info("[Tolva online] Signed in to Vastrel as {}#{}", session->gamertag, session->tag);
    return {};
  }
  log::core()->info("[Tolva online] Vastrel sign-in failed: {} {}", session.error().error, session.error().message);
  if (lost) rooms().Forget();
  return std::unexpected(session.error());
}

// ---- The events channel ---------------------------------------------------------

void Client::Rest(std::chrono::milliseconds wait) {
  std::unique_lock lock(mutex_);
  wake_.wait_for(lock, wait, [&] { return stopping_ || check_asked_; });
  check_asked_ = false;
}

void Client::RunEvents() {
  auto wait = options_.first_wait;
  auto going = [this] {
    std::lock_guard lock(mutex_);
    return !stopping_;
  };
  auto failed = [&] { wait = std::min(2 * wait, options_.longest_wait); };
  while (going()) {
    CheckStatus();
    auto identity = tolva::vastrel::read_identity(options_.identity_folder);
    if (!identity) {
      std::lock_guard lock(mutex_);
      // Only the launcher makes the identity: it has never signed in on this computer.
      refusal_ = "no_account";
      signed_in_ = false;
    }
    if (!identity || (!vastrel_.token() && !SignIn(*identity))) {
      failed();
      Rest(wait);
      continue;
    }
    RefreshFriends();
    tolva::vastrel::EventStream stream;
    bool opened = false;
    auto outcome = tolva::vastrel::open_events(
        vastrel_, *identity, gamertag_,
        [&] {
          opened = true;
          wait = options_.first_wait;
          {
            std::lock_guard lock(mutex_);
            reachable_ = true;
            signed_in_ = true;
          }
          // What happened to the room while the channel was closed.
          rooms().Refresh();
          return going();
        },
        [&](std::string_view chunk) {
          auto events = stream.push(chunk);
          if (!events) return false;
          for (const auto& e : *events) Event(e);
          return going();
        },
        going);
    if (!outcome) {
      const VastrelError& e = outcome.error();
      bool lost = false;
      {
        std::lock_guard lock(mutex_);
        const bool was = signed_in_ && reachable_;
        if (e.status == 0 && e.error == "network") reachable_ = false;
        else if (e.error != "events" && e.status >= 400 && e.status < 500) refusal_ = e.error;
        if (e.error != "network") signed_in_ = false;
        lost = was && !(signed_in_ && reachable_);
      }
      log::core()->info("[Tolva online] Vastrel's events channel did not open: {} {}", e.error, e.message);
      if (lost) rooms().Forget();
      failed();
    } else if (opened && going()) {
      // The channel ended: the service may have gone; a status check tells.
      CheckStatus();
    }
    Rest(wait);
  }
}

void Client::Event(const tolva::vastrel::ServiceEvent& e) {
  if (rooms().OnEvent(e.event, Json::parse(e.data.dump()))) return;
  const ordered_json& data = e.data;
  if (e.event == "invitation") {
    auto invitation = InvitationOf(data);
    if (!invitation) return;
    {
      std::lock_guard lock(mutex_);
      if (std::ranges::none_of(invitations_, [&](const Invitation& i) { return i.id == invitation->id; })) {
        invitations_.push_back(*invitation);
        invitation_ids_[invitation->id] = Json::parse(data.at("id").dump());
        arrived_.push_back({++event_count_, *invitation});
      }
      notices_.push_back({NoticeKind::kInvitation, invitation->id, invitation->from_id, invitation->from_name});
    }
  } else if (e.event == "invitation_gone") {
    auto id = IdText(Member(data, "id"));
    if (!id) return;
    std::lock_guard lock(mutex_);
    std::erase_if(invitations_, [&](const Invitation& i) { return i.id == *id; });
    std::erase_if(arrived_, [&](const auto& a) { return a.second.id == *id; });
  } else if (e.event == "friend_request") {
    auto id = Id32(Member(data, "id"));
    AddNotice({NoticeKind::kFriendRequest, "", id.value_or(0), Text(data, "name")});
    RefreshFriends();
  } else if (e.event == "presence") {
    auto id = Id32(Member(data, "id"));
    const ordered_json* presence = Member(data, "presence");
    if (!id || !presence || !presence->is_object()) return;
    std::lock_guard lock(mutex_);
    for (auto& f : friends_) {
      if (f.id != *id) continue;
      ordered_json entry = {{"id", *id}, {"name", f.name}, {"favourite", f.favourite}, {"presence", *presence}};
      auto now = FriendOf(entry);
      if (!now) return;
      if (!f.online && now->online) notices_.push_back({NoticeKind::kFriendOnline, "", f.id, f.name});
      f = *now;
    }
  } else if (e.event == "notice") {
    const std::string text = Text(data, "text");
    if (!text.empty()) AddNotice({NoticeKind::kServiceNotice, text, 0, Text(data, "scope")});
  } else if (e.event == "friends" || e.event == "friend_added" || e.event == "friend_removed") {
    RefreshFriends();
  }
}

// ---- Status, identity, friends and invitations --------------------------------------

void Client::CheckStatus() {
  // Any answer says the service is there; the request thread keeps that.
  Request("/v1/status", {{"title_id", tolva::title::kFolder}}, nullptr);
}

void Client::CheckService() {
  {
    std::lock_guard lock(mutex_);
    check_asked_ = true;
  }
  wake_.notify_all();
  CheckStatus();
}

bool Client::ServiceReachable() {
  std::lock_guard lock(mutex_);
  return reachable_;
}

bool Client::LiveSignedIn() {
  std::lock_guard lock(mutex_);
  return signed_in_ && reachable_;
}

std::string Client::SignInRefusal() {
  std::lock_guard lock(mutex_);
  return refusal_;
}

Identity Client::GetIdentity() {
  std::lock_guard lock(mutex_);
  return identity_;
}

void Client::RefreshIdentity() {
  Request("/v1/account", Json::object(), [this](const ServiceAnswer& answer) {
    if (!answer || !answer->is_object()) return;
    std::lock_guard lock(mutex_);
    if (auto name = Text(*answer, "gamertag"); !name.empty()) identity_.gamertag = name;
    if (auto tag = tolva::vastrel::count_of(answer->value("tag", ordered_json())))
      identity_.tag = static_cast<int>(std::min<std::uint64_t>(*tag, 0x7FFFFFFF));
    identity_.glow = Flag(*answer, "glow");
  });
}

void Client::KeepLists(const ordered_json& answer, std::uint64_t asked_at) {
  const ordered_json* friends = Member(answer, "friends");
  const ordered_json* invitations = Member(answer, "invitations");
  // An answer that cannot be read leaves the lists shown.
  if (!answer.is_object() || (friends && !friends->is_array()) || (invitations && !invitations->is_array())) return;
  std::vector<Friend> kept_friends;
  if (friends)
    for (const auto& entry : *friends)
      if (auto f = FriendOf(entry)) kept_friends.push_back(std::move(*f));
  std::vector<Invitation> kept_invitations;
  std::map<std::string, Json> ids;
  if (invitations)
    for (const auto& entry : *invitations)
      if (auto i = InvitationOf(entry)) {
        ids[i->id] = Json::parse(entry.at("id").dump());
        kept_invitations.push_back(std::move(*i));
      }
  std::string availability;
  if (const ordered_json* me = Member(answer, "me")) availability = Text(*me, "availability");
  std::lock_guard lock(mutex_);
  // An invitation that came on the channel after the lists were asked for may not be in them yet.
  std::erase_if(arrived_, [&](const auto& a) { return a.first <= asked_at; });
  for (const auto& [at, invitation] : arrived_) {
    if (std::ranges::any_of(kept_invitations, [&](const Invitation& i) { return i.id == invitation.id; })) continue;
    kept_invitations.push_back(invitation);
    ids[invitation.id] = invitation_ids_[invitation.id];
  }
  friends_ = std::move(kept_friends);
  invitations_ = std::move(kept_invitations);
  invitation_ids_ = std::move(ids);
  if (KnownAvailability(availability)) availability_ = availability;
}

std::vector<Friend> Client::Friends() {
  std::lock_guard lock(mutex_);
  return friends_;
}

void Client::RefreshFriends() {
  std::uint64_t asked_at = 0;
  {
    std::lock_guard lock(mutex_);
    if (friends_asked_) return;
    friends_asked_ = true;
    asked_at = event_count_;
  }
  Request("/v1/friends", Json::object(), [this, asked_at](const ServiceAnswer& answer) {
    {
      std::lock_guard lock(mutex_);
      friends_asked_ = false;
    }
    if (answer) KeepLists(*answer, asked_at);
  });
}

void Client::JoinBy(const std::string& path, Json id, Done done) {
  Request(path, {{"id", std::move(id)}}, [this, done = std::move(done)](const ServiceAnswer& answer) {
    std::string result;
    if (!answer) {
      result = ErrorKey(answer.error());
    } else {
      const std::string title = Text(*answer, "title_id");
      const std::string code = NormalizeCode(Text(*answer, "code"));
      if (!title.empty() && TitleOf(title) != tolva::title::kId) result = "wrong_title";
      else if (!IsValidCode(code)) result = "server";
      else result = rooms().JoinGame(code);
    }
    if (done) done(result);
  });
}

void Client::JoinFriend(std::uint32_t id, Done done) { JoinBy("/v1/friends/room", id, std::move(done)); }

void Client::InviteFriend(std::uint32_t id) {
  Request("/v1/invitations", {{"friend", id}}, [id](const ServiceAnswer& answer) {
    if (!answer)
      log::core()->info("[Tolva online] Vastrel did not invite friend {}: {}", id, ErrorKey(answer.error()));
  });
}

void Client::SendFriendRequest(const std::string& name_and_number, Done done) {
  Request("/v1/friends/request", {{"name", name_and_number}}, [this, done = std::move(done)](const ServiceAnswer& answer) {
    std::string result;
    if (!answer) result = ErrorKey(answer.error());
    else if (Text(*answer, "result") == "friends") result = "friends";
    if (answer) RefreshFriends();
    if (done) done(result);
  });
}

std::vector<Invitation> Client::Invitations() {
  std::lock_guard lock(mutex_);
  return invitations_;
}

void Client::AcceptInvitation(const std::string& id, Done done) {
  Json service_id;
  {
    std::lock_guard lock(mutex_);
    auto it = invitation_ids_.find(id);
    service_id = it != invitation_ids_.end() ? it->second : Json(id);
  }
  JoinBy("/v1/invitations/room", service_id, [this, id, done = std::move(done)](const std::string& result) {
    if (result.empty()) {
      std::lock_guard lock(mutex_);
      std::erase_if(invitations_, [&](const Invitation& i) { return i.id == id; });
    }
    if (done) done(result);
  });
}

void Client::DeclineInvitation(const std::string& id, Done done) {
  Json service_id;
  {
    std::lock_guard lock(mutex_);
    auto it = invitation_ids_.find(id);
    service_id = it != invitation_ids_.end() ? it->second : Json(id);
  }
  Request("/v1/invitations/decline", {{"id", service_id}}, [this, id, done = std::move(done)](const ServiceAnswer& answer) {
    if (answer) {
      std::lock_guard lock(mutex_);
      std::erase_if(invitations_, [&](const Invitation& i) { return i.id == id; });
    }
    if (done) done(answer ? std::string() : ErrorKey(answer.error()));
  });
}

void Client::AddNotice(Notice notice) {
  std::lock_guard lock(mutex_);
  notices_.push_back(std::move(notice));
}

std::vector<Notice> Client::TakeNotices() {
  std::lock_guard lock(mutex_);
  std::vector<Notice> out(std::make_move_iterator(notices_.begin()), std::make_move_iterator(notices_.end()));
  notices_.clear();
  return out;
}

std::string Client::Availability() {
  std::lock_guard lock(mutex_);
  return availability_;
}

void Client::SetAvailability(const std::string& value, Done done) {
  if (!KnownAvailability(value)) {
    if (done) done("bad_request");
    return;
  }
  Request("/v1/friends/availability", {{"availability", value}},
          [this, value, done = std::move(done)](const ServiceAnswer& answer) {
            if (answer) {
              const std::string said = Text(*answer, "availability");
              std::lock_guard lock(mutex_);
              availability_ = KnownAvailability(said) ? said : value;
            }
            if (done) done(answer ? std::string() : ErrorKey(answer.error()));
          });
}

void Client::SetOverlayShown(bool shown) {
  {
    std::lock_guard lock(mutex_);
    overlay_shown_ = shown;
  }
  if (shown) RefreshFriends();
}

bool Client::OverlayShown() {
  std::lock_guard lock(mutex_);
  return overlay_shown_;
}

}  // namespace rex::system::xam::vastrel
