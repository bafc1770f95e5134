// Any bytes as what the Vastrel service tells the game program: a run of
// records, each a kind byte, a 16-bit length and its bytes. The kinds: an
// answer of the friends list, a status answer, a chunk of the events
// channel, the answer to the rooms' next request (or its failure), a call
// the game makes on the rooms, and a time or announcement text.
// The client's readers are the ones it runs (its source is compiled in
// here); each value they take is checked against the answer's own types:
// nothing of a wrong type, a number out of range or a malformed time is
// taken as valid.
#include "../src/vastrel_client.cpp"

#include <cstdio>
#include <cstdlib>
#include <deque>

namespace {

namespace v = rex::system::xam::vastrel;
using ordered = nlohmann::ordered_json;

// Ends the run by abort, which libFuzzer records as a crash along with the input. As it never
// returns, code after a check may rely on what the check established.
[[noreturn]] void Fail(const char* what, const std::string& detail) {
  std::fprintf(stderr, "%s: %s\n", what, detail.c_str());
  std::abort();
}

// Null for a missing key and for a value that is no object, so callers may pass JSON of any shape.
// The pointer leads into `j` and lasts only as long as `j` stays unchanged.
const ordered* Get(const ordered& j, const char* key) {
  if (!j.is_object()) return nullptr;
  auto it = j.find(key);
  return it == j.end() ? nullptr : &*it;
}

bool IsText(const ordered* j) { return j && j->is_string(); }
std::string TextOr(const ordered* j) { return IsText(j) ? j->get<std::string>() : std::string(); }

// The cast matters: isxdigit is undefined for a negative char, and bytes of 0x80 and above can be
// negative.
bool Hex8(const std::string& t) {
  return t.size() == 8 && std::ranges::all_of(t, [](char c) { return std::isxdigit(static_cast<unsigned char>(c)); });
}

// Works out from the raw JSON whether the entry is a friend, then holds FriendOf to the same
// verdict and to the same values.
void CheckFriend(const ordered& entry) {
  const auto f = v::FriendOf(entry);
  const ordered* id = Get(entry, "id");
  const ordered* name = Get(entry, "name");
  // The type tests come first because get_ref throws on a wrong type. An id of 4294967295 passes;
  // 4294967296, -1 and 7.0 do not, nor does an empty name.
  const bool valid = id && id->is_number_unsigned() && id->get<std::uint64_t>() <= 0xFFFFFFFFu && IsText(name) &&
                     !name->get_ref<const std::string&>().empty();
  if (f.has_value() != valid) Fail("a friend taken or refused against its types", entry.dump());
  if (!f) return;
  if (f->id != id->get<std::uint64_t>() || f->name != name->get<std::string>()) Fail("a friend's id or name", entry.dump());
  const ordered* favourite = Get(entry, "favourite");
  // Only a JSON true counts: a favourite of 1 or "true" must read as false.
  if (f->favourite != (favourite && favourite->is_boolean() && favourite->get<bool>())) Fail("a friend's favourite", entry.dump());
  const ordered* presence = Get(entry, "presence");
  const std::string status = presence ? TextOr(Get(*presence, "status")) : "";
  // These checks run one way: a state the reader claims must be backed by the answer, but one it
  // leaves unset passes even if the answer has it.
  if (f->online && status != "online" && status != "busy" && status != "playing") Fail("online without saying so", entry.dump());
  if (f->playing && status != "playing") Fail("playing without saying so", entry.dump());
  // A friend still playing here has a status of "playing", so `presence` is not null when it is
  // read.
  if (f->joinable && (!f->playing || TextOr(Get(*presence, "party")) != "joinable")) Fail("joinable without saying so", entry.dump());
  if (f->title_id != 0 && !Hex8(TextOr(Get(*presence, "title_id")))) Fail("a title from no title id", entry.dump());
  if (!f->last_seen.empty() && f->last_seen != TextOr(Get(*presence, "last_seen"))) Fail("a friend's last time", entry.dump());
}

void CheckInvitation(const ordered& entry) {
  const auto i = v::InvitationOf(entry);
  const ordered* id = Get(entry, "id");
  // An id may be non-empty text or an unsigned number: "inv-1" and 12 are taken, "" and 1.5
  // refused.
  const bool valid = id && ((id->is_string() && !id->get_ref<const std::string&>().empty()) || id->is_number_unsigned());
  if (i.has_value() != valid) Fail("an invitation taken or refused against its types", entry.dump());
  if (!i) return;
  const ordered* from = Get(entry, "from");
  const ordered* from_id = from ? Get(*from, "id") : nullptr;
  // A from_id of 0 stands for no known inviter and passes unchecked. The name below must match
  // exactly, with empty text for a missing one.
  if (i->from_id != 0 && !(from_id && from_id->is_number_unsigned() && from_id->get<std::uint64_t>() == i->from_id))
    Fail("an inviter's id from no id", entry.dump());
  if (i->from_name != (from ? TextOr(Get(*from, "name")) : "")) Fail("an inviter's name", entry.dump());
}

void CheckLists(const ordered& answer) {
  for (const char* list : {"friends", "invitations"}) {
    const ordered* items = Get(answer, list);
    if (!items || !items->is_array()) continue;
    // The first letter of the list's name picks the checker. Entries may be of any type, as both
    // checkers refuse what is no object.
    for (const auto& entry : *items) list[0] == 'f' ? CheckFriend(entry) : CheckInvitation(entry);
  }
}

// A time is taken only when its fields make a real date and time.
void CheckTime(std::string_view text) {
  // A refused time passes without a check; only times that are taken are held to the rules below.
  const auto t = v::TimeOf(text);
  if (!t) return;
  int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0;
  // sscanf needs a terminating zero, which a string_view does not promise.
  const std::string copy(text);
  // `%*c` skips the separator between date and time without counting it, hence six fields. A
  // fraction or zone offset after the seconds is not looked at.
  if (std::sscanf(copy.c_str(), "%4d-%2d-%2d%*c%2d:%2d:%2d", &y, &mo, &d, &h, &mi, &s) != 6) Fail("a time from no time", copy);
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
  // The month is tested before it indexes kDays. February 2024 allows 28 + 1 days, February 2027
  // only 28. A second of 60 passes as a leap second.
  if (mo < 1 || mo > 12 || d < 1 || d > kDays[mo - 1] + (mo == 2 && leap) || h > 23 || mi > 59 || s > 60)
    Fail("a time of no real date", copy);
}

void CheckPlainText(std::string_view html) {
  const std::string text = v::PlainText(html);
  if (text.size() > html.size()) Fail("plain text longer than its markup", std::string(html));
  if (text.starts_with(' ') || text.ends_with(' ') || text.find("  ") != std::string::npos ||
      text.find_first_of("\t\n\r\f") != std::string::npos)
    Fail("white space left in the plain text", text);
  // The output's encoding is checked only when the input was UTF-8 itself.
  if (tolva::common::is_utf8(html) && !tolva::common::is_utf8(text)) Fail("plain text that is not UTF-8", text);
}

// A fixed clock makes an input give the same notices on every run, which replaying a crash depends
// on.
const auto kNow = std::chrono::sys_days{std::chrono::year{2027} / 1 / 1} + std::chrono::hours{12};

void CheckStatus(const ordered& status) {
  for (const auto& [key, notice] : v::StatusNotices(status, kNow)) {
    if (notice.kind == v::NoticeKind::kServiceNotice) {
      if (notice.id.empty() || (notice.from_name != "all" && notice.from_name != "game")) Fail("an announcement", status.dump());
    } else if (notice.kind == v::NoticeKind::kServiceWarning) {
      if (!v::ShownWarning(notice.id, notice.from_name) || notice.from_id == 0) Fail("a warning", status.dump());
    } else {
      Fail("a status notice of another kind", status.dump());
    }
  }
}

// The rooms' side of the client: requests wait for the answers the input
// gives, in order; none runs on the calling thread.
class Link final : public v::RoomLink {
 public:
  // Keeps only the callback, so the input can pair any answer with any request. Calling `done`
  // here would re-enter the rooms in the middle of their own call.
  void Post(std::string_view path, nlohmann::json body, Answer done) override {
    (void)path;
    (void)body;
    waiting_.push_back(std::move(done));
  }
  void Tell(v::Notice) override {}
  bool SignedIn() override { return true; }
  void Reply(const std::optional<nlohmann::json>& answer, const std::string& error) {
    if (waiting_.empty()) return;
    // Taken off the queue before it runs, so waiting() no longer counts it, and a request posted
    // by the callback joins behind the others.
    auto done = std::move(waiting_.front());
    waiting_.pop_front();
    done(answer, error);
  }
  std::size_t waiting() const { return waiting_.size(); }

 private:
  std::deque<Answer> waiting_;
};

// Runs after each step that can change the room: an event, an answer or a call.
void CheckRoom(v::Rooms& rooms) {
  const v::Status status = rooms.RoomStatus();
  if (status.state == v::State::kConnected && !v::IsValidCode(status.code))
    Fail("in a room of no valid code", status.code);
}

void Call(v::Rooms& rooms, std::string_view bytes) {
  // Without the cast, a byte of 0x80 or above could give a negative remainder and land in the
  // default case. Byte 13 gives 1, JoinGame.
  const int which = bytes.empty() ? 0 : static_cast<unsigned char>(bytes[0]) % 12;
  // The empty case is kept apart because substr(1) throws on an empty view.
  const std::string arg(bytes.empty() ? bytes : bytes.substr(1));
  switch (which) {
    case 0: rooms.HostGame(0x4D5307E6, 4, v::PartyType::kJoinable); break;
    case 1: (void)rooms.JoinGame(arg); break;
    case 2: rooms.Leave(); break;
    case 3: rooms.SetPartyType(v::PartyType::kInviteOnly); break;
    case 4: rooms.Refresh(); break;
    case 5: rooms.RefreshMatchTeams(std::nullopt); break;
    case 6: rooms.MatchLobbyReady(); break;
    case 7: rooms.EndMatch(); break;
    case 8: (void)rooms.FollowPartySearch(); break;
    case 9: (void)rooms.DeliverMatchInvite(); break;
    case 10: rooms.TellJoinRefused(arg); break;
    default: rooms.Forget(); break;
  }
  (void)rooms.MatchTeams();
  (void)rooms.GetSearchStatus();
  (void)rooms.TakeLostRoom();
  (void)rooms.TakeFailedRoom();
}

}  // namespace

// Link, rooms and stream are made anew for each input, so nothing carries over from an earlier
// one. Within an input they live across its records, which lets a call, its answer and later
// events build on each other.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Link link;
  v::Rooms rooms(link);
  rooms.failed_join_hold = std::chrono::milliseconds(0);
  tolva::vastrel::EventStream stream;
  std::string_view input(reinterpret_cast<const char*>(data), size);
  while (input.size() >= 3) {
    const auto kind = static_cast<unsigned char>(input[0]) % 7;
    // The length is big-endian: bytes 1 and 2 give 258. One larger than what is left is cut to the
    // rest, so a mutated length still makes a record.
    const std::size_t n = std::min<std::size_t>(input.size() - 3, static_cast<unsigned char>(input[1]) << 8 | static_cast<unsigned char>(input[2]));
    const std::string_view bytes = input.substr(3, n);
    input.remove_prefix(3 + n);
    // With exceptions off, malformed text gives a discarded value, which must be tested for before
    // use.
    const ordered answer = ordered::parse(bytes, nullptr, false);
    switch (kind) {
      case 0:
        if (!answer.is_discarded()) CheckLists(answer);
        break;
      case 1:
        if (!answer.is_discarded()) CheckStatus(answer);
        break;
      case 2: {
        // The stream keeps its state between records, so an event may arrive split over several
        // chunks. After an error a new stream takes over and the input goes on.
        auto events = stream.push(bytes);
        if (!events) {
          stream = tolva::vastrel::EventStream();
          break;
        }
        for (const auto& e : *events) {
          if (e.event == "invitation") CheckInvitation(e.data);
          if (const ordered* presence = Get(e.data, "presence"); e.event == "presence" && presence)
            CheckFriend(ordered{{"id", 1}, {"name", "A#1"}, {"presence", *presence}});
          (void)rooms.OnEvent(e.event, nlohmann::json::parse(e.data.dump()));
          CheckRoom(rooms);
        }
        break;
      }
      case 3:
        // Bytes that are no JSON become a failure, their first 16 serving as the error text, such
        // as "room_full".
        if (answer.is_discarded()) link.Reply(std::nullopt, std::string(bytes.substr(0, 16)));
        else link.Reply(nlohmann::json::parse(answer.dump()), "");
        CheckRoom(rooms);
        break;
      case 4:
        // Calls are skipped while 64 requests wait, so a long run of them cannot grow the queue
        // without end.
        if (link.waiting() < 64) Call(rooms, bytes);
        CheckRoom(rooms);
        break;
      case 5:
        CheckTime(bytes);
        break;
      default:
        CheckPlainText(bytes);
        break;
    }
  }
  // Fails whatever still waits, so those callbacks run too. A callback may post again, so the
  // rounds are capped.
  for (int round = 0; round < 256 && link.waiting() != 0; ++round) link.Reply(std::nullopt, "network");
  return 0;
}
