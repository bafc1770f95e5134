/*
 * Keeps a player connected to the Vastrel service. Each lane has a thread that sends its jobs in
 * order, another thread holds the events channel open, and another answers overdue requests and
 * gives the room up after too long an absence. A request goes through Queue, RunRequests and Send,
 * and its answer comes back in a completion on one of these threads. mutex_ guards the shared
 * state and is let go before completions, rooms() or the network are called, since completions
 * take it again. Getters such as Friends return copies of what answers and events left behind.
 */
#include "vastrel_client.h"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <ctime>

#include "common/utf8.h"
#include "common/version.h"
#include "rex/logging.h"
#include "vastrel/identity.h"
#include "vastrel_rooms/rooms.h"

namespace rex::system::xam::vastrel {
namespace {

using ordered_json = nlohmann::ordered_json;
using tolva::vastrel::VastrelError;
using Clock = std::chrono::steady_clock;

constexpr std::string_view kClient = "tolva-game/" TOLVA_VERSION;

ServiceAnswer Failure(std::string error, std::string message) {
  return std::unexpected(VastrelError::local(std::move(error), std::move(message)));
}

// The pointer leads into value and lives no longer than it. Null stands both for a missing key and
// for a value that is no object, so the readers below need no check of their own on malformed
// answers.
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
  // Negative numbers, fractions and text are not unsigned, so -1, 1.5 and "7" all give none
  // instead of a wrapped or cut id.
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
  // Zero stands for "no title": it comes back for a wrong length or a stray character, and
  // "0x12AB34" gives it too, because the reading stops at the x. PlaysThisGame never accepts zero.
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
  // The last # parts the name from its number: "Ann#12" gives "Ann". Without a # rfind gives npos
  // and the whole name is kept.
  f.gamertag = name.substr(0, name.rfind('#'));
  f.favourite = Flag(entry, "favourite");
  if (const ordered_json* presence = Member(entry, "presence"); presence && presence->is_object()) {
    const std::string status = Text(*presence, "status");
    f.playing = status == "playing";
    // Playing and busy both count as online; a status not listed here, or none, leaves the friend
    // offline. A player in a game can still be busy through the separate flag read on the next
    // line.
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
    // Zero stands for a sender whose number is missing or unreadable; the invitation is kept all
    // the same, since only its own id is needed to answer it.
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

// ---- The status's announcements and warnings ---------------------------------------

// "2027-01-01T12:00:00Z", with optional fractions of a second and an offset
// in place of the Z.
std::optional<std::chrono::system_clock::time_point> TimeOf(std::string_view text) {
  std::tm tm{};
  int offset = 0;
  auto number = [&](std::size_t at, std::size_t digits, int& out) {
    // The first character must be a digit because from_chars would take a minus sign for an int.
    // The end is compared as well, so "1-" does not pass for a two-digit number.
    if (at + digits > text.size() || text[at] < '0' || text[at] > '9') return false;
    auto [end, error] = std::from_chars(text.data() + at, text.data() + at + digits, out);
    return error == std::errc() && end == text.data() + at + digits;
  };
  if (text.size() < 20 || text[4] != '-' || text[7] != '-' || (text[10] != 'T' && text[10] != 't') ||
      text[13] != ':' || text[16] != ':' || !number(0, 4, tm.tm_year) || !number(5, 2, tm.tm_mon) ||
      !number(8, 2, tm.tm_mday) || !number(11, 2, tm.tm_hour) || !number(14, 2, tm.tm_min) ||
      !number(17, 2, tm.tm_sec))
    return std::nullopt;
  // The 19 characters of date and time are behind; the length test above made sure that at least
  // one more follows.
  std::size_t at = 19;
  if (text[at] == '.')
    for (++at; at < text.size() && text[at] >= '0' && text[at] <= '9';) ++at;
  std::string_view zone = text.substr(at);
  if (zone != "Z" && zone != "z") {
    int hours = 0, minutes = 0;
    if (zone.size() != 6 || (zone[0] != '+' && zone[0] != '-') || zone[3] != ':' || !number(at + 1, 2, hours) ||
        !number(at + 4, 2, minutes))
      return std::nullopt;
    // The offset is how far the local time runs ahead of UTC, in seconds, and is taken off below:
    // 12:00 at "+02:00" gives 7200 and so 10:00 UTC.
    offset = (zone[0] == '-' ? -1 : 1) * (hours * 60 + minutes) * 60;
  }
  // A day the month lacks ("02-31") is no time: timegm would move it on.
  const bool leap = (tm.tm_year % 4 == 0 && tm.tm_year % 100 != 0) || tm.tm_year % 400 == 0;
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // The month is tested before it indexes kDays, so the order of these conditions matters.
  // February 29 passes in 2028 but not in 2100, which divides by 100 and not by 400. Second 60 is
  // let through for leap seconds.
  if (tm.tm_mon < 1 || tm.tm_mon > 12 || tm.tm_mday < 1 || tm.tm_mday > kDays[tm.tm_mon - 1] + (tm.tm_mon == 2 && leap) ||
      tm.tm_hour > 23 || tm.tm_min > 59 || tm.tm_sec > 60)
    return std::nullopt;
  // tm counts years from 1900 and months from 0, so 2027-01 becomes 127 and 0. This must come
  // after the checks above, which use the calendar's own numbers.
  tm.tm_year -= 1900;
  tm.tm_mon -= 1;
  const std::time_t t = timegm(&tm) - offset;
  // The clock counts nanoseconds in 64 bits, about 1678 to 2262: a year past
  // that would overflow it.
  constexpr auto kSpan = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::duration::max()).count();
  if (t >= kSpan || t <= -kSpan) return std::nullopt;
  return std::chrono::system_clock::from_time_t(t);
}

// What a service announcement (markup written for the launcher's pages) says
// as plain text for the game's card: tags and comments dropped, with what
// script, style and the like hold; the common character references read.
std::string PlainText(std::string_view html) {
  static constexpr std::string_view kHidden[] = {"script", "style", "template", "noscript", "title", "head",
                                                  "svg", "math", "iframe", "object", "textarea", "select"};
  static constexpr std::pair<std::string_view, char32_t> kNamed[] = {
      {"amp", U'&'}, {"lt", U'<'}, {"gt", U'>'}, {"quot", U'"'}, {"apos", U'\''}, {"nbsp", U' '}};
  auto lower = [](std::string_view t) {
    std::string out(t);
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
  };
  // Lowered byte by byte, so it has the same length as html and a position found in one holds in
  // the other. Names are compared in this copy while the text put out comes from html.
  const std::string lowered = lower(html);
  std::string out;
  std::size_t at = 0;
  while (at < html.size()) {
    const char c = html[at];
    if (c == '<' && html.substr(at, 4) == "<!--") {
      const auto end = html.find("-->", at + 4);
      at = end == std::string_view::npos ? html.size() : end + 3;
      continue;
    }
    // The added bool skips the slash of a closing tag, so name_at is the first letter of the name
    // in both "<p>" and "</p>". A "<" with no letter there, as in "1 < 2", is ordinary text.
    const std::size_t name_at = at + 1 + (at + 1 < html.size() && html[at + 1] == '/');
    if (c == '<' && name_at < html.size() && std::isalpha(static_cast<unsigned char>(html[name_at]))) {
      std::size_t name_end = name_at;
      while (name_end < html.size() && std::isalnum(static_cast<unsigned char>(html[name_end]))) ++name_end;
      const auto close = html.find('>', name_end);
      // A tag that is never closed ends the text; what came before it is kept.
      if (close == std::string_view::npos) break;
      const std::string name = lowered.substr(name_at, name_end - name_at);
      at = close + 1;
      out += ' ';  // a tag may part two words (a line break, a paragraph)
      // Only an opening tag has "<" and not "/" right before its name. For a hidden element the
      // reading jumps past its closing tag, or to the end of the text when there is none, so a
      // script's source never shows.
      if (html[name_at - 1] != '/' && std::ranges::find(kHidden, name) != std::end(kHidden)) {
        const auto end = lowered.find("</" + name, at);
        const auto end_close = end == std::string::npos ? end : html.find('>', end);
        at = end_close == std::string_view::npos ? html.size() : end_close + 1;
      }
      continue;
    }
    if (c == '&') {
      const auto semi = html.find(';', at);
      // Ten is enough for the longest reference read here: in "&#x10FFFF;" the semicolon is nine
      // places after the ampersand. A lone & with a semicolon far behind it stays text.
      if (semi != std::string_view::npos && semi - at <= 10) {
        const std::string_view ref = html.substr(at + 1, semi - at - 1);
        std::optional<char32_t> code;
        if (ref.size() > 1 && ref[0] == '#') {
          const bool hex = ref[1] == 'x' || ref[1] == 'X';
          std::uint32_t n = 0;
          const char* first = ref.data() + (hex ? 2 : 1);
          auto [end, error] = std::from_chars(first, ref.data() + ref.size(), n, hex ? 16 : 10);
          // The whole reference must be digits, and zero, surrogates and numbers past U+10FFFF are
          // no characters to put out. Such a reference falls through and stays in the text as
          // written.
          if (error == std::errc() && end == ref.data() + ref.size() && end != first && n != 0 && n <= 0x10FFFF &&
              (n < 0xD800 || n > 0xDFFF))
            code = n;
        } else {
          const std::string_view name = std::string_view(lowered).substr(at + 1, ref.size());
          for (const auto& [named, value] : kNamed)
            if (name == named) code = value;
        }
        if (code) {
          tolva::common::append_utf8(out, *code);
          at = semi + 1;
          continue;
        }
      }
    }
    out += c;
    ++at;
  }
  // White space of the markup is one space.
  std::string text;
  // Leading white space is dropped because text is still empty, and a run adds a single space, so
  // at most one is left at the end to take off.
  for (char ch : out) {
    const bool space = ch == ' ' || ch == '\t' || ch == '\n' || ch == '\r' || ch == '\f';
    if (!space) text += ch;
    else if (!text.empty() && text.back() != ' ') text += ' ';
  }
  if (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

// The warnings shown, by action and scope, as the launcher shows them.
bool ShownWarning(const std::string& action, const std::string& scope) {
  if (scope != "all" && scope != "game") return false;
  if (action == "maint_on") return true;
  if (action == "restart") return scope == "all";
  return (action == "game_off" || action == "close_rooms") && scope == "game";
}

// Each notice of a status answer with the key under which it is told once:
// the service's announcement, the game's, and the warnings still to come.
std::vector<std::pair<std::string, Notice>> StatusNotices(const ordered_json& status,
                                                          std::chrono::system_clock::time_point now) {
  std::vector<std::pair<std::string, Notice>> out;
  if (!status.is_object()) return out;
  const ordered_json* game = Member(status, "game");
  if (game && !game->is_object()) game = nullptr;
  for (const auto& [scope, from] : {std::pair<const char*, const ordered_json*>{"all", &status}, {"game", game}}) {
    if (!from) continue;
    const std::string text = PlainText(Text(*from, "motd"));
    // The key holds the text itself, so an announcement is told again only when its words change.
    // A Notice's fields are shared between kinds: here id carries the text and from_name the
    // scope.
    if (!text.empty()) out.push_back({std::string("motd ") + scope + ":" + text, {NoticeKind::kServiceNotice, text, 0, scope}});
  }
  const ordered_json* warnings = Member(status, "warnings");
  if (!warnings || !warnings->is_array()) return out;
  std::vector<std::pair<std::chrono::system_clock::time_point, std::pair<std::string, Notice>>> coming;
  for (const auto& w : *warnings) {
    const std::string action = Text(w, "action"), scope = Text(w, "scope"), at_text = Text(w, "at");
    const auto at = TimeOf(at_text);
    if (!at || *at <= now || !ShownWarning(action, scope)) continue;
    // A maintenance already on needs no warning that it comes.
    const ordered_json* under = scope == "all" ? &status : game;
    // The flag looked at is that of the warning's own scope: the top of the status for "all", the
    // game's record for "game". Without a game record the warning is kept.
    if (action == "maint_on" && under && Flag(*under, "maintenance")) continue;
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(*at - now).count();
    // Rounded up, so 60,000 ms is 1 minute and 60,001 ms is 2. The minutes travel in from_id and
    // the action in id. The key above them holds the time as sent, so a warning moved to another
    // time is told again.
    const auto minutes = static_cast<std::uint32_t>(std::min<std::int64_t>((ms + 59'999) / 60'000, 0xFFFFFFFF));
    coming.push_back({*at, {"warning " + action + " " + scope + " " + at_text,
                            {NoticeKind::kServiceWarning, action, minutes, scope}}});
  }
  // The soonest first.
  std::ranges::stable_sort(coming, {}, &decltype(coming)::value_type::first);
  // The sort looks at the time alone and is stable, so warnings for the same moment stay in the
  // service's order. They all come after the announcements.
  for (auto& [at, notice] : coming) out.push_back(std::move(notice));
  return out;
}

}  // namespace

// Half the hold, kept between 1 ms and 15 s, so that a request fails while the room still has time
// left. A hold of 30 s gives 15 s, 1 s gives 500 ms, and 3600 s is cut to 15 s.
std::chrono::milliseconds RequestDeadline(std::chrono::milliseconds room_hold) {
  return std::clamp(room_hold / 2, std::chrono::milliseconds(1), std::chrono::milliseconds(15'000));
}

// A hold of 30 s gives 7.5 s. With the request deadline of 15 s a silent channel is let go after
// 22.5 s, before the room itself is given up.
std::chrono::milliseconds QuietCheck(std::chrono::milliseconds room_hold) {
  return std::clamp(room_hold / 4, std::chrono::milliseconds(1), std::chrono::milliseconds(15'000));
}

// One request's answer, shared by its job in a lane and by deadlines_. The lane's thread, the
// deadlines' thread, the destructor or Queue may finish it; the exchange lets the first one
// through and drops the rest, so done runs once. Call Finish without mutex_ held, because
// completions lock it.
struct Client::Pending {
  Completion done;
  Clock::time_point deadline;
  std::atomic<bool> finished{false};

  void Finish(const ServiceAnswer& answer) {
    if (finished.exchange(true)) return;
    if (done) done(answer);
  }
};

// Members are built in the order of their declaration, so request_deadline_ must be declared
// before vastrel_, whose limits use it. The lookup given to vastrel_ knows the address alone and
// answers none for other names. The threads start in the body, when the members they use exist.
Client::Client(ClientOptions options)
    : RoomService(static_cast<RoomLink&>(*this)),
      options_(std::move(options)),
      request_deadline_(RequestDeadline(options_.room_hold)),
      quiet_check_(QuietCheck(options_.room_hold)),
      gamertag_(SignInName(options_.gamertag)),
      vastrel_(
          [address = options_.address](std::string_view name) -> std::optional<std::string> {
            if (name == "VASTREL_API_URL") return address;
            return std::nullopt;
          },
          {.client = std::string(kClient),
           .request_limits = {.total = request_deadline_},
           // The channel's quiet is watched here (RunEvents); the HTTP client's own limit is a backstop.
           .stream_limits = {.connect = request_deadline_, .idle = tolva::vastrel::kStreamLimits.idle}}) {
  for (int lane = 0; lane < kLanes; ++lane)
    requests_.emplace_back([this, lane] { RunRequests(static_cast<Lane>(lane)); });
  events_ = std::thread([this] { RunEvents(); });
  deadline_watch_ = std::thread([this] { RunDeadlines(); });
}

// Stops the threads and waits for them. stopping_ is set in the same locked step that empties the
// lanes, so a job queued at that moment is either taken here or refused by Queue. A request
// already being sent is waited for in join.
Client::~Client() {
  std::vector<Job> waiting;
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
    for (auto& lane : jobs_) {
      std::ranges::move(lane, std::back_inserter(waiting));
      lane.clear();
    }
  }
  wake_.notify_all();
  // Those still waiting are answered now, not after the requests under way.
  for (auto& job : waiting) job.pending->Finish(Failure("network", "The Vastrel client stopped"));
  for (auto& lane : requests_) lane.join();
  events_.join();
  deadline_watch_.join();
}

// Turns an error into the short key callers get. Status 0 means no answer with a status came: only
// "timed_out" and "network" keep their names and the rest become "server". With a status, the
// service's own key passes through, or "server" if it sent none.
std::string Client::ErrorKey(const VastrelError& error) {
  if (error.status == 0) return error.error == "timed_out" ? "timed_out" : error.error == "network" ? "network" : "server";
  return error.error.empty() ? "server" : error.error;
}

// ---- Requests -----------------------------------------------------------------

void Client::Post(std::string_view path, nlohmann::json body, RoomLink::Answer done) {
  Request(std::string(path), std::move(body), [done = std::move(done)](const ServiceAnswer& answer) {
    // Answers keep the order of their keys, in another JSON type than the room code takes, so the
    // value is written out and read again. The empty key means success.
    if (answer) done(Json::parse(answer->dump()), "");
    else done(std::nullopt, ErrorKey(answer.error()));
  });
}

// Chooses the lane by path, so that a slow account request holds up neither the room's requests
// nor the status check. The trip lane is not chosen here: GetLatency queues there itself, so that
// no other job delays what it measures.
void Client::Request(std::string path, Json body, Completion done) {
  const Lane lane = tolva::rooms::is_room_path(path) ? kRoomLane : path == "/v1/status" ? kStatusLane : kAccountLane;
  Queue(lane, std::move(path), std::move(body), std::move(done));
}

void Client::Queue(Lane lane, std::string path, Json body, Completion done) {
  auto pending = std::make_shared<Pending>();
  pending->done = std::move(done);
  // Counted from queuing and not from sending, so the time spent waiting behind other jobs of the
  // lane is part of the limit.
  pending->deadline = Clock::now() + options_.request_limit;
  {
    std::lock_guard lock(mutex_);
    if (!stopping_) {
      jobs_[lane].push_back({std::move(path), std::move(body), pending});
      deadlines_.push_back(pending);
      // Letting go of this reference marks the request as queued. One still held below was refused
      // because the client is stopping, and it is finished outside the lock.
      pending.reset();
    }
  }
  if (pending) pending->Finish(Failure("network", "The Vastrel client stopped"));
  // One condition serves all threads, so all are woken: the lane for its job, and the deadlines'
  // thread because this deadline may be the nearest.
  wake_.notify_all();
}

// Sends one lane's jobs one at a time, in the order they were queued, and records from each answer
// whether the service is there. On stopping it leaves at once; the destructor answers the jobs
// left in the lane.
void Client::RunRequests(Lane lane) {
  auto& jobs = jobs_[lane];
  for (;;) {
    Job job;
    {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [&] { return stopping_ || !jobs.empty(); });
      if (stopping_) return;
      job = std::move(jobs.front());
      jobs.pop_front();
    }
    if (job.pending->finished) continue;  // its time ran out while it waited
    const auto sent = Clock::now();
    ServiceAnswer answer = Send(job.path, job.body);
    const auto trip = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - sent);
    // Every answer of the service is a record: anything else (a proxy's
    // page, bytes) is not the service answering.
    const bool unbelieved = answer && !answer->is_object();
    if (unbelieved) {
      log::core()->info("[Tolva online] Vastrel's answer to {} is not a record: {}", job.path,
                        tolva::common::log_text(answer->dump().substr(0, 200)));
      answer = Failure("server", "The answer is not a record");
    }
    {
      std::lock_guard lock(mutex_);
      if (job.path == "/v1/status") {
        // A failed check, whatever failed, is a service out of reach, as the launcher's pages show it.
        const bool was = Reachable();
        // was is taken before this changes, so that MarkAway is called only on the turn from
        // reachable to failed and not at each further failed check.
        status_failed_ = !answer;
        if (status_failed_ && was) MarkAway();
      }
      if (answer) {
        MakeShown(*answer);
        reachable_ = true;
        Heard();
        if (lane == kTripLane) {
          // The time covers the whole of Send, cut to what an int holds. trip_at_ is when it was
          // measured, from which GetLatency tells when to measure again.
          trip_ms_ = static_cast<int>(std::min<std::int64_t>(trip.count(), 0x7FFFFFFF));
          trip_at_ = Clock::now();
        }
      } else if (answer.error().status == 0 && answer.error().error == "network") {
        MarkAway();
      } else if (answer.error().status != 0 && answer.error().status < 500) {
        Heard();  // the service answered, with a refusal; a 5xx may be a proxy before a service gone
      }
    }
    // If the deadline's thread has already answered, this does nothing, yet what the late answer
    // said about the service has been kept above.
    job.pending->Finish(answer);
  }
}

// Notes the start of an absence; mutex_ must be held. The start is put back to the last word
// heard: with a hold of 30 s and a last word 12 s ago, 18 s are left. Further failures in the same
// absence return early, so they cannot put the end off.
void Client::MarkAway() {
  const bool was = Reachable();
  reachable_ = false;
  if (away_since_ && !was) return;  // still the same absence
  away_gave_up_ = false;
  // The deadlines' thread gives the room up once this has lasted since the
  // service was last heard: noticing took up to a deadline of that time.
  away_since_ = std::min(Clock::now(), last_heard_.value_or(Clock::now()));
  wake_.notify_all();
}

// Records a word from the service; mutex_ must be held. It does not by itself make the service
// reachable, since a refusal or the end of the channel counts as a word too.
void Client::Heard() {
  last_heard_ = Clock::now();
  // A word during an absence (the end of the channel, a refusal) moves its start.
  if (away_since_) away_since_ = std::max(*away_since_, *last_heard_);
}

// Replaces each text in an answer by its form fit for showing, going down through arrays and
// objects. Values under "id" are left as they came, at any depth, because they are sent back to
// the service and must match. mutex_ must be held for escaped_, which stops at 256 entries and so
// bounds the log.
void Client::MakeShown(ordered_json& value) {
  if (value.is_string()) {
    const std::string& text = value.get_ref<const std::string&>();
    std::string shown = tolva::vastrel::shown_text(text);
    if (shown == text) return;
    // Each such text is logged once, escaped (the separators too); a long one cut.
    if (escaped_.size() < 256 && escaped_.insert(std::hash<std::string>{}(text)).second) {
      std::string logged = tolva::common::log_text(text.substr(0, 300));
      for (const auto& [separator, escape] : {std::pair<std::string_view, std::string_view>{"\u2028", "\\u{2028}"},
                                              {"\u2029", "\\u{2029}"}})
        for (auto at = logged.find(separator); at != std::string::npos; at = logged.find(separator, at))
          logged.replace(at, separator.size(), escape);
      log::core()->info("[Tolva online] A text from Vastrel has control characters: \"{}\"", logged);
    }
    value = std::move(shown);
  } else if (value.is_array()) {
    for (auto& item : value) MakeShown(item);
  } else if (value.is_object()) {
    for (auto& [key, item] : value.items())
      if (key != "id") MakeShown(item);
  }
}

// Waits for whichever comes first: the next status check, a request's deadline or the end of the
// room's hold. The lock is let go around each call out, and the loop then starts over, because
// lists and flags may have changed meanwhile.
void Client::RunDeadlines() {
  std::unique_lock lock(mutex_);
  auto next_status = Clock::now() + options_.status_every;
  while (!stopping_) {
    const auto now = Clock::now();
    if (now >= next_status) {
      // Announcements and warnings come in the status; the channel does not bring them.
      next_status = now + options_.status_every;
      lock.unlock();
      CheckStatus();
      lock.lock();
      continue;
    }
    std::vector<std::shared_ptr<Pending>> due;
    // Finished requests are dropped here as well, so the list does not grow with answered ones.
    // Those due are only gathered under the lock and answered after it is released.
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
    auto next = next_status;
    // The least of an empty list does not exist, hence the check. Queue wakes this thread, so a
    // request with an earlier deadline shortens a wait already begun.
    if (!deadlines_.empty()) next = std::min(next, std::ranges::min(deadlines_, {}, &Pending::deadline)->deadline);
    if (Reachable()) {
      away_since_.reset();
      away_gave_up_ = false;
    } else if (away_since_ && !away_gave_up_) {
      if (now - *away_since_ >= options_.room_hold) {
        // Set before the lock is released, so that one absence makes the room be forgotten once.
        // MarkAway clears it when a new absence begins.
        away_gave_up_ = true;
        lock.unlock();
        rooms().Forget("Vastrel could not be reached for " +
                       std::to_string(std::chrono::duration_cast<std::chrono::seconds>(options_.room_hold).count()) +
                       " seconds");
        lock.lock();
        continue;
      }
      next = std::min(next, *away_since_ + options_.room_hold);
    }
    wake_.wait_until(lock, next);
  }
}

// Sends one request and signs in when needed. The status goes without a token, so it can be asked
// before or without any sign-in. Everything else needs the launcher's identity, which is read at
// each request, so one made while the game runs is picked up.
ServiceAnswer Client::Send(const std::string& path, const Json& body) {
  if (path == "/v1/status") return vastrel_.post(path, body, std::nullopt);
  auto identity = tolva::vastrel::read_identity(options_.identity_folder);
  if (!identity) {
    std::lock_guard lock(mutex_);
    refusal_ = "no_account";
    signed_in_ = false;
    return Failure("no_account", identity.error());
  }
  auto token = vastrel_.token();
  if (token) {
    auto answer = vastrel_.post(path, body, token);
    // Only a 401 says that the token is no longer taken; another error goes back to the caller as
    // it is.
    if (answer || answer.error().status != 401) return answer;
  }
  if (auto signed_in = SignInOver(*identity, token); !signed_in) return std::unexpected(signed_in.error());
  // Tried once more with the new token; a second 401 is returned, so this cannot go round in
  // circles.
  return vastrel_.post(path, body, vastrel_.token());
}

// Signs in unless another thread has just done so. If two lanes get a 401 for token A, the first
// signs in and gets B; the second then finds B, which differs from its stale A, and uses it. With
// no stale token, any token will do. sign_in_mutex_ is taken before mutex_, and that order must be
// kept.
tolva::vastrel::Outcome<void> Client::SignInOver(const tolva::vastrel::Identity& identity,
                                                 const std::optional<std::string>& stale) {
  std::lock_guard signing(sign_in_mutex_);
  if (auto now = vastrel_.token(); now && now != stale) return {};
  return SignIn(identity);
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
      Heard();
      refusal_.clear();
      identity_.known = true;
      identity_.gamertag = session->gamertag.empty() ? gamertag_ : session->gamertag;
      identity_.tag = static_cast<int>(std::min<std::uint64_t>(session->tag, 0x7FFFFFFF));
    } else {
      const VastrelError& e = session.error();
      signed_in_ = false;
      if (e.status == 0 && e.error == "network") {
        MarkAway();
      } else if (e.status >= 400 && e.status < 500) {
        // The service answered and turned this player down.
        reachable_ = true;
        Heard();
        refusal_ = e.error.empty() ? "server" : e.error;
      }
    }
    // True only on the turn from signed in and reachable to not so, which makes the room be
    // forgotten once and not after every failed try. The forgetting itself waits until mutex_ is
    // free.
    lost = was && !(signed_in_ && reachable_);
  }
  if (session) {
    log::core()->info("[Tolva online] Signed in to Vastrel as {}#{}", session->gamertag, session->tag);
    RefreshIdentity();  // the session tells the name; the account tells the rest (the glow)
    return {};
  }
  log::core()->info("[Tolva online] Vastrel sign-in failed: {} {}", session.error().error, session.error().message);
  if (lost) rooms().Forget();
  return std::unexpected(session.error());
}

// ---- The events channel ---------------------------------------------------------

void Client::Rest(std::chrono::milliseconds wait) {
  std::unique_lock lock(mutex_);
  // The condition is tested before waiting, so a check asked for before this call ends the rest at
  // once. The flag is then cleared, and one request shortens one rest.
  wake_.wait_for(lock, wait, [&] { return stopping_ || check_asked_; });
  check_asked_ = false;
}

// Keeps the events channel open for the client's whole life. Each round checks the status, makes
// sure of a token, asks for the friends, and then stays in open_events until the channel ends. A
// failure doubles the wait up to longest_wait; an opened channel sets it back to first_wait.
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
    // A token already held is enough; SignInOver is called only when there is none. Without an
    // identity nothing is sent but the status, until the launcher has made one.
    if (!identity || (!vastrel_.token() && !SignInOver(*identity, std::nullopt))) {
      failed();
      Rest(wait);
      continue;
    }
    // Friends and invitations may have changed while no channel was open. Invitations that come on
    // the channel before this answer are kept by KeepLists.
    RefreshFriends();
    tolva::vastrel::EventStream stream;
    bool opened = false;
    // A frozen service keeps the connection open and says nothing: once the
    // channel has been quiet for a while a status request asks whether the
    // service is there, and with no word from it by that request's deadline
    // the channel is let go.
    auto quiet_since = Clock::now();
    bool quiet = false;
    // Answers whether the channel should be kept. Going silent past quiet_check_ asks for a status
    // once, as status_asked_ stops repeats; past quiet_check_ and request_deadline_ together it
    // sets quiet and ends the channel.
    auto alive = [&] {
      if (!going()) return false;
      bool check = false;
      {
        std::lock_guard lock(mutex_);
        // An answer on any lane counts as a word, so a channel with no events stays open while
        // other requests are answered.
        const auto since = std::max(quiet_since, last_heard_.value_or(quiet_since));
        const auto now = Clock::now();
        if (now - since >= quiet_check_ + request_deadline_) quiet = true;
        else check = now - since >= quiet_check_;
      }
      // Called after the lock is released, because CheckStatus takes mutex_ itself.
      if (check) CheckStatus();
      return !quiet;
    };
    auto outcome = tolva::vastrel::open_events(
        vastrel_, *identity, gamertag_,
        [&] {
          opened = true;
          wait = options_.first_wait;
          quiet_since = Clock::now();
          {
            std::lock_guard lock(mutex_);
            reachable_ = true;
            signed_in_ = true;
            Heard();
          }
          // What happened to the room while the channel was closed.
          rooms().Refresh();
          return alive();
        },
        [&](std::string_view chunk) {
          quiet_since = Clock::now();
          {
            std::lock_guard lock(mutex_);
            Heard();
          }
          auto events = stream.push(chunk);
          if (!events) {
            // Its reading ends here, so the event would vanish without a word.
            log::core()->warn("[Tolva online] Vastrel's events channel sent {}: it is dropped", events.error());
            return false;
          }
          // One chunk may bring several events, and they are handled here in order, on this
          // thread; a slow handler holds up the reading of the channel.
          for (const auto& e : *events) Event(e);
          return alive();
        },
        alive);
    if (quiet) {
      log::core()->info("[Tolva online] Vastrel's events channel was quiet for {} ms with no answer: letting it go",
                        (quiet_check_ + request_deadline_).count());
    } else if (outcome && opened && going()) {
      // The service ended the channel: its last word.
      std::lock_guard lock(mutex_);
      Heard();
    }
    if (!outcome) {
      const VastrelError& e = outcome.error();
      bool lost = false;
      {
        std::lock_guard lock(mutex_);
        // Noted before the lines below change either flag, so that only a loss of a working
        // session makes the room be forgotten.
        const bool was = signed_in_ && reachable_;
        if (e.status == 0 && e.error == "network") MarkAway();
        else if (e.error != "events" && e.status >= 400 && e.status < 500) refusal_ = e.error;
        // A network failure says nothing about the session, which stays; any other error makes the
        // next round count as signed out until the channel opens or a sign-in works.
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
    // Rests after an orderly end too, so a service that closes the channel at once is not asked
    // again without pause.
    Rest(wait);
  }
}

// Handles one event of the channel. The rooms see it first, and one they take goes no further; the
// rest changes the lists and notices kept here. Unknown kinds are passed over.
void Client::Event(const tolva::vastrel::ServiceEvent& e) {
  ordered_json data = e.data;
  {
    std::lock_guard lock(mutex_);
    MakeShown(data);
  }
  if (rooms().OnEvent(e.event, Json::parse(data.dump()))) return;
  if (e.event == "invitation") {
    auto invitation = InvitationOf(data);
    if (!invitation) return;
    {
      std::lock_guard lock(mutex_);
      if (std::ranges::none_of(invitations_, [&](const Invitation& i) { return i.id == invitation->id; })) {
        invitations_.push_back(*invitation);
        // The id is kept in the type the service sent, number or text, beside its text form,
        // because accepting or declining must send it back unchanged. InvitationOf has already
        // made sure that it is there.
        invitation_ids_[invitation->id] = Json::parse(data.at("id").dump());
        // The number places this arrival in time: KeepLists compares it with the count noted when
        // the lists were asked for.
        arrived_.push_back({++event_count_, *invitation});
      }
      notices_.push_back({NoticeKind::kInvitation, invitation->id, invitation->from_id, invitation->from_name});
    }
  } else if (e.event == "invitation_gone") {
    auto id = IdText(Member(data, "id"));
    if (!id) return;
    std::lock_guard lock(mutex_);
    std::erase_if(invitations_, [&](const Invitation& i) { return i.id == *id; });
    // Taken out of the arrivals too, or an answer to an earlier request for the lists would bring
    // the invitation back.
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
      // A presence event carries no name or favourite mark, so an entry is put together from those
      // known and read by FriendOf, which keeps its rules for online, busy and joinable in one
      // place. A number that is not in the list changes nothing.
      ordered_json entry = {{"id", *id}, {"name", f.name}, {"favourite", f.favourite}, {"presence", *presence}};
      auto now = FriendOf(entry);
      if (!now) return;
      // Compared before the friend is overwritten, so the notice comes on the turn from offline to
      // online and not when an online friend starts playing.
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
  {
    std::lock_guard lock(mutex_);
    if (status_asked_) return;  // the one asked for answers for this one too
    status_asked_ = true;
  }
  // Any answer says the service is there; the request thread keeps that.
  Request("/v1/status", {{"title_id", fmt::format("{:08X}", TitleId())}}, [this](const ServiceAnswer& answer) {
    {
      std::lock_guard lock(mutex_);
      // Cleared for failures as well as answers, since each queued request is finished in some
      // way; left set, it would stop all later checks.
      status_asked_ = false;
    }
    if (answer) TellStatus(*answer);
  });
}

void Client::TellStatus(const ordered_json& status) {
  auto notices = StatusNotices(status, std::chrono::system_clock::now());
  std::lock_guard lock(mutex_);
  for (auto& [key, notice] : notices) {
    // The keys are kept for as long as the client lives, so a status that repeats the same
    // announcement every time adds one notice.
    if (!told_.insert(key).second) continue;
    if (notice.kind == NoticeKind::kServiceNotice)
      log::core()->info("[Tolva online] Vastrel announces for {}: {}", notice.from_name, notice.id);
    else
      log::core()->info("[Tolva online] Vastrel warns: {} for {} in {} min", notice.id, notice.from_name, notice.from_id);
    notices_.push_back(std::move(notice));
  }
}

// Gives the rooms' own figure when they host or there is no room. Otherwise it returns the last
// measured trip at once and, if that is older than trip_every, has a new one made for later calls;
// the first call therefore returns known as false.
Latency Client::GetLatency() {
  Latency latency = rooms().GetLatency();
  if (latency.host || !InRoom()) return latency;
  bool ask = false;
  {
    std::lock_guard lock(mutex_);
    // Both are set in one locked step, so that of several callers one asks and at most one trip is
    // under way.
    if (!trip_asked_ && (!trip_ms_ || Clock::now() - trip_at_ >= options_.trip_every)) ask = trip_asked_ = true;
    latency.known = trip_ms_.has_value();
    latency.milliseconds = trip_ms_.value_or(0);
  }
  latency.direct = false;  // no player is reached but through the service
  if (ask)
    Queue(kTripLane, "/v1/status", Json::object(), [this](const ServiceAnswer&) {
      std::lock_guard lock(mutex_);
      trip_asked_ = false;
    });
  return latency;
}

void Client::CheckService() {
  {
    std::lock_guard lock(mutex_);
    // Makes the events thread leave its rest and try the channel now, however long the wait has
    // grown; the status is asked for besides.
    check_asked_ = true;
  }
  wake_.notify_all();
  CheckStatus();
}

bool Client::ServiceReachable() {
  std::lock_guard lock(mutex_);
  return Reachable();
}

bool Client::LiveSignedIn() {
  std::lock_guard lock(mutex_);
  return signed_in_ && Reachable();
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
    // A missing name or number leaves the one known in place, while a missing glow turns it off.
    if (auto name = Text(*answer, "gamertag"); !name.empty()) identity_.gamertag = name;
    if (auto tag = tolva::vastrel::count_of(answer->value("tag", ordered_json())))
      identity_.tag = static_cast<int>(std::min<std::uint64_t>(*tag, 0x7FFFFFFF));
    identity_.glow = Flag(*answer, "glow");
  });
}

// Replaces friends and invitations by the service's lists. Everything is read into local lists
// first, so the lock is held only for the exchange. A list that is absent counts as empty; entries
// that cannot be read are left out one by one.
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
  // With asked_at 4, arrival 4 was known before the request and the answer decides on it, but
  // arrival 5 is added if the answer lacks it.
  for (const auto& [at, invitation] : arrived_) {
    if (std::ranges::any_of(kept_invitations, [&](const Invitation& i) { return i.id == invitation.id; })) continue;
    kept_invitations.push_back(invitation);
    // Read from the old map, so this has to come before ids replaces it below.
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

// Asks for the lists unless they are already being asked for. The event count is noted in the same
// locked step, before the request leaves, so that KeepLists can tell which invitations came
// afterwards.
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

// Trades a friend's or an invitation's id for a room code and joins that room. The result is a
// key, empty when the join worked, and done gets it on the thread that finished the request.
void Client::JoinBy(const std::string& path, Json id, Done done) {
  Request(path, {{"id", std::move(id)}}, [this, done = std::move(done)](const ServiceAnswer& answer) {
    std::string result;
    if (!answer) {
      result = ErrorKey(answer.error());
    } else {
      const std::string title = Text(*answer, "title_id");
      const std::string code = NormalizeCode(Text(*answer, "code"));
      // An answer without a title is let through, but one that cannot be read becomes zero and
      // counts as the wrong title. The code is tested before the rooms see it.
      if (!title.empty() && !PlaysThisGame(TitleOf(title))) result = "wrong_title";
      else if (!IsValidCode(code)) result = "server";
      else result = rooms().JoinGame(code);
    }
    if (done) done(result);
  });
}

void Client::JoinFriend(std::uint32_t id, Done done) { JoinBy("/v1/friends/room", id, std::move(done)); }

// The caller gets no result: a refusal is only logged.
void Client::InviteFriend(std::uint32_t id) {
  Request("/v1/invitations", {{"friend", id}}, [id](const ServiceAnswer& answer) {
    if (!answer)
      log::core()->info("[Tolva online] Vastrel did not invite friend {}: {}", id, ErrorKey(answer.error()));
  });
}

// Passes an error key on failure, "friends" when the service answers that the two are now friends,
// and otherwise an empty text. The lists are asked for again after any success.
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
    // An invitation no longer kept may still be answered; its id then goes out as text.
    service_id = it != invitation_ids_.end() ? it->second : Json(id);
  }
  JoinBy("/v1/invitations/room", service_id, [this, id, done = std::move(done)](const std::string& result) {
    // Removed only when the join worked, so after a failure it is still there to try again.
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

// Moves the notices out and empties the list in one locked step, so each is handed out once; with
// two callers, each gets only part of them.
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
    // Refused without a request, so done runs before this function returns, on the caller's own
    // thread.
    if (done) done("bad_request");
    return;
  }
  Request("/v1/friends/availability", {{"availability", value}},
          [this, value, done = std::move(done)](const ServiceAnswer& answer) {
            if (answer) {
              const std::string said = Text(*answer, "availability");
              std::lock_guard lock(mutex_);
              // What the service says it has set counts before what was asked for; the latter is
              // used only when the answer names no known value.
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
  // Asked for after the lock is released, because RefreshFriends takes mutex_ too. Hiding the
  // overlay asks for nothing.
  if (shown) RefreshFriends();
}

bool Client::OverlayShown() {
  std::lock_guard lock(mutex_);
  return overlay_shown_;
}

}  // namespace rex::system::xam::vastrel
