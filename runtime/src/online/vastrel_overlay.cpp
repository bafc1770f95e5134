/*
 * Runs the service's panel over the game: four pages for friends, invitations, the room and
 * settings, plus an add-friend form and an availability chooser on top of them. OnDraw drives a
 * frame: StepClosing may end it early, then one of the two input readers runs, Update applies the
 * actions, and Draw paints the panel and handles mouse clicks. Requests go out through Start or
 * SendRequest and report into the shared Result under its mutex, which also carries the message
 * line and the busy flag that admits one request at a time. Closing is a request too: code sets
 * closing_, the panel fades, and OnClose releases the game's input.
 */
#include "online/vastrel_overlay.h"

#include <SDL2/SDL_scancode.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <ctime>

#include "input/overlay_input.h"
#include "online/menu_input.h"
#include "online/overlay_texts.h"
#include "online/room_overlay.h"
#include "online/sound_playback.h"
#include "online/vastrel_style.h"
#include "rex/ui/immediate_drawer.h"
#include "rex/ui/imgui_drawer.h"

namespace tolva {
namespace vastrel = rex::system::xam::vastrel;
using kitobj031::Sound;
using overlay_texts::LocalizedAddTexts;
using overlay_texts::LocalizedAvailabilityTexts;
using overlay_texts::LocalizedSettingsTexts;
using overlay_texts::LocalizedTexts;

namespace {

// The letters are stored in upper case; PressKey and DrawAddFriend lower them while shift is off.
// A fifth row, index 4, holds the action keys and has no string here.
constexpr const char* kKeyRows[4] = {"1234567890", "QWERTYUIOP", "ASDFGHJKL", "ZXCVBNM"};
// The values sent to the service, in the same order as the option texts, the help texts and the
// rows of the chooser. AvailabilityIndex is the inverse, so a change of order has to be made in
// both.
constexpr const char* kAvailability[3] = {"online", "busy", "invisible"};
constexpr double kCloseSeconds = 0.2;
constexpr double kMessageSeconds = 4.0;

// Rows 0 to 3 have 10, 10, 9 and 7 keys. Another index gives 5, the width of the action row, so a
// result is never zero and `length - 1` stays a valid upper bound for a column.
int KeyRowLength(int row) { return row >= 0 && row < 4 ? static_cast<int>(std::strlen(kKeyRows[row])) : 5; }

double Seconds(std::chrono::steady_clock::duration d) { return std::chrono::duration<double>(d).count(); }

void Play(Sound sound) { kitobj034::Play(sound); }

// Being connected is not enough: the room page has something to show and copy once the status also
// carries a code.
bool InRoom(const vastrel::Status& status) {
  return status.state == vastrel::State::kConnected && !status.code.empty();
}

// Seconds since the epoch of a UTC calendar time.
std::int64_t UtcSeconds(int year, int month, int day, int hour, int minute, int second) {
  // Days from civil (Howard Hinnant's algorithm), so that no time zone takes part.
  year -= month <= 2;
  // January and February were moved to the year before, so a leap day falls at the end of its
  // year. An era is a block of 400 years with 146097 days; subtracting 399 first makes the
  // division round down for negative years.
  const int era = (year >= 0 ? year : year - 399) / 400;
  const int yoe = year - era * 400;
  // Day of a year that begins on 1 March: March counts as month 0 and February as 11. For 1
  // January the month term is (153 * 10 + 2) / 5 = 306, the days from March to the end of
  // December.
  const int doy = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
  const int doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // The constant shifts the count so that 1970-01-01 is day 0. That date gives era 4, year of era
  // 369 and doe 135080, and 584388 + 135080 - 719468 = 0. 2024-03-01 gives 730485 + 8766 - 719468
  // = 19783.
  const std::int64_t days = static_cast<std::int64_t>(era) * 146097 + doe - 719468;
  return days * 86400 + hour * 3600 + minute * 60 + second;
}

std::int64_t NowSeconds() { return static_cast<std::int64_t>(std::time(nullptr)); }

}  // namespace

namespace overlay {

// An empty or unknown value falls back to 0, online, so the result can index the three option
// texts without a check.
int AvailabilityIndex(const std::string& availability) {
  if (availability == "busy") return 1;
  if (availability == "invisible") return 2;
  return 0;
}

// Favourites come first, then playing, online and offline friends, and names decide within a group
// by plain byte order. Row numbers depend on this order: Act looks up friends[focus_ - 1] in a
// list sorted here, as the drawn list is, so both have to keep going through this function.
std::vector<vastrel::Friend> SortedFriends(std::vector<vastrel::Friend> friends) {
  auto rank = [](const vastrel::Friend& f) { return f.playing ? 0 : f.online ? 1 : 2; };
  std::sort(friends.begin(), friends.end(), [&](const vastrel::Friend& a, const vastrel::Friend& b) {
    if (a.favourite != b.favourite) return a.favourite;
    if (rank(a) != rank(b)) return rank(a) < rank(b);
    return a.name < b.name;
  });
  return friends;
}

// Reads the time as UTC and needs all six numbers; text after the seconds, such as a fraction or a
// "Z", is ignored. An empty or malformed time gives an empty string, which FriendLine turns into
// the plain offline text.
std::string Ago(std::uint32_t language, const std::string& iso, std::int64_t now) {
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
  if (iso.empty() || std::sscanf(iso.c_str(), "%d-%d-%dT%d:%d:%d", &year, &month, &day, &hour, &minute, &second) != 6)
    return {};
  const auto texts = LocalizedTexts(language);
  // A time ahead of the local clock counts as zero seconds ago instead of giving a negative
  // number.
  const std::int64_t s = std::max<std::int64_t>(0, now - UtcSeconds(year, month, day, hour, minute, second));
  // Whole units, rounded down, with at least one minute: 20 seconds gives 1, 3599 seconds gives 59
  // minutes, 3600 gives 1 hour and 86400 gives 1 day. The cap on the days keeps the cast to int in
  // range.
  if (s < 3600) return online::FormatNumber(texts.minutes, static_cast<int>(std::max<std::int64_t>(1, s / 60)));
  if (s < 86400) return online::FormatNumber(texts.hours, static_cast<int>(s / 3600));
  return online::FormatNumber(texts.days, static_cast<int>(std::min<std::int64_t>(s / 86400, 1 << 30)));
}

// The first match wins, from busy through playing and online to last seen. Busy comes before
// playing so that a busy friend in this game gets the combined text, without a word on whether the
// game can be joined.
std::string FriendLine(std::uint32_t language, const vastrel::Friend& f, std::int64_t now) {
  const auto texts = LocalizedTexts(language);
  if (f.busy) {
    const auto availability = LocalizedAvailabilityTexts(language);
    if (f.playing && vastrel::PlaysThisGame(f.title_id)) return online::FormatText(availability.playing_busy, kGameName);
    return availability.busy;
  }
  if (f.playing) {
    if (!vastrel::PlaysThisGame(f.title_id)) return texts.playing_other;
    return online::FormatText(f.joinable ? texts.playing_open : texts.playing_invite, kGameName);
  }
  if (f.online) return texts.online;
  const std::string ago = Ago(language, f.last_seen, now);
  return ago.empty() ? std::string(texts.offline) : online::FormatText(texts.last_seen, ago);
}

}  // namespace overlay

VastrelOverlay::VastrelOverlay(rex::ui::ImGuiDrawer* drawer, rex::input::InputSystem* input,
                               input::PlayerAssignment* assignment, std::uint32_t language, Page page,
                               ImFont* title_font, ImFont* body_font, rex::ui::ImmediateTexture* header,
                               std::function<void()> join_by_code, VastrelOverlay** owner)
    : ImGuiDialog(drawer),
      input_(input),
      assignment_(assignment),
      language_(language),
      page_(page),
      title_font_(title_font),
      body_font_(body_font),
      header_(header),
      join_by_code_(std::move(join_by_code)),
      owner_(owner),
      opened_(std::chrono::steady_clock::now()),
      last_input_(input),
      result_(std::make_shared<Result>()) {
  // From here the game's input is blocked and the overlay counts as shown; OnClose undoes both.
  // The friends are refreshed at once, while the pages draw whatever list is known in the
  // meantime.
  input::SetOverlayBlocking(true);
  vastrel::SetOverlayShown(true);
  vastrel::RefreshFriends();
  Play(kitobj031::kOpen);
}

VastrelOverlay::~VastrelOverlay() = default;

void VastrelOverlay::OnClose() {
  // StepClosing already plays the closing sound when it starts the fade, so it sounds here just
  // for a dialog closed by another route.
  if (!closing_since_) Play(kitobj031::kClose);
  input::SetOverlayBlocking(false);
  vastrel::SetOverlayShown(false);
  // The owner's pointer is cleared before the callback runs, so a callback that looks at it no
  // longer finds this overlay. The callback comes last so that nothing here undoes the state it
  // sets up.
  if (owner_) *owner_ = nullptr;
  if (open_join_by_code_ && join_by_code_) join_by_code_();
}

// Returns a copy taken under the lock, because a reply may rewrite the shared text while the
// caller is still drawing it.
VastrelOverlay::Message VastrelOverlay::message() const {
  std::lock_guard lock(result_->mutex);
  return {result_->message, result_->error, result_->busy, result_->since};
}

// A pending message stays for as long as its request runs. Any other lasts 4 seconds from the
// moment it was set.
bool VastrelOverlay::MessageShown(TimePoint now) const {
  const Message m = message();
  return !m.text.empty() && (m.busy || Seconds(now - m.since) < kMessageSeconds);
}

// Leaves the busy flag alone: a message set while a request runs stays up until the reply replaces
// it. The lock is taken here, so a caller must not hold the result's mutex already.
void VastrelOverlay::SetMessage(const std::string& text, bool error) {
  if (error) Play(kitobj031::kError);
  std::lock_guard lock(result_->mutex);
  result_->message = text;
  result_->error = error;
  result_->since = Now();
}

// Sends one request and routes its answer to the message line. While another is running the call
// does nothing, not even a sound. `pending` shows until the reply and `done_text` after a success;
// `close_when_done` shuts the panel on success alone, so a failed join leaves it open with the
// error in view.
void VastrelOverlay::Start(const std::string& pending, Action action, const std::string& done_text,
                           bool close_when_done, Sound sound) {
  {
    // The lock ends with this block, before the action runs. An action may answer at once, as the
    // invite in Act does, and the callback locks the same mutex, which is not recursive.
    std::lock_guard lock(result_->mutex);
    if (result_->busy) return;
    result_->busy = true;
    result_->message = pending;
    result_->error = false;
    result_->since = Now();
  }
  Play(sound);
  const std::string failed = LocalizedTexts(language_).failed;
  // The callback holds the shared result and copies of the texts and the clock, but not `this`: a
  // reply may come after the overlay is gone and then writes into a result nobody reads.
  action([result = result_, done_text, failed, close_when_done, language = language_,
          clock = clock_](const std::string& r) {
    std::lock_guard lock(result->mutex);
    result->busy = false;
    result->since = clock ? clock() : std::chrono::steady_clock::now();
    // An empty string means success; anything else is an error code, put into words by
    // VastrelErrorText.
    if (r.empty()) {
      result->message = done_text;
      result->error = false;
      // The panel is not closed from the callback. Update picks the flag up on the next frame and
      // clears it.
      result->close_after = close_when_done;
    } else {
      result->message = online::FormatText(failed.c_str(), VastrelErrorText(language, r));
      result->error = true;
      Play(kitobj031::kError);
    }
  });
}

// Returns true when the frame is finished and OnDraw must neither read input nor draw. During the
// fade it returns false, so the shrinking panel is still painted.
bool VastrelOverlay::StepClosing() {
  if (!closing_) return false;
  // The fade is timed from the first frame that sees closing_, whichever key, click or reply set
  // it.
  if (!closing_since_) {
    closing_since_ = Now();
    Play(kitobj031::kClose);
  }
  const double e = Seconds(Now() - *closing_since_);
  if (e < kCloseSeconds) return false;
  std::vector<rex::input::DeviceId> pads;
  if (assignment_) pads = online::PadIds(assignment_->Slots());
  // After the fade the dialog stays, undrawn, for as long as CloseInputHeld reports true. OnClose
  // is what lifts the input block, so the block lasts until then as well.
  if (!kitobj028::CloseInputHeld(input_, pads)) Close();
  return true;
}

// The friends page has one row more than there are friends, since row 0 is the add-friend row.
// Invitations can give 0.
int VastrelOverlay::RowCount() const {
  switch (page_) {
    case Page::kFriends: return static_cast<int>(vastrel::Friends().size()) + 1;
    case Page::kInvitations: return static_cast<int>(vastrel::Invitations().size());
    case Page::kSettings: return 2;
    default: return 1;
  }
}

// `option` must be 0 to 2, as it indexes the values and both text arrays unchecked. The option's
// name shows while the request runs and its help text once it succeeds.
void VastrelOverlay::ChooseAvailability(int option) {
  choosing_availability_ = false;
  const auto texts = LocalizedAvailabilityTexts(language_);
  const std::string value = kAvailability[option];
  Start(texts.options[option], [value](vastrel::Done done) { vastrel::SetAvailability(value, std::move(done)); },
        texts.helps[option], false, kitobj031::kAccept);
}

// Applies one frame's actions. OnDraw also calls it with empty actions while the form is open or
// the panel is closing, so a finished request and a shortened list are still dealt with then. The
// chooser comes first because it takes the input from the page below.
void VastrelOverlay::Update(const Actions& input_actions) {
  Actions actions = input_actions;
  const bool signed_in = vastrel::LiveSignedIn();
  const vastrel::Status status = vastrel::GetStatus();
  {
    std::lock_guard lock(result_->mutex);
    if (result_->close_after) {
      result_->close_after = false;
      closing_ = true;
    }
  }
  if (choosing_availability_) {
    // Losing the sign-in closes the chooser too, as there is no longer an availability to set.
    if (!signed_in || actions.close || actions.availability) {
      choosing_availability_ = false;
      Play(kitobj031::kBack);
    } else {
      if (actions.move != 0) {
        const int next = std::clamp(availability_focus_ + actions.move, 0, 2);
        if (next != availability_focus_) Play(kitobj031::kMove);
        availability_focus_ = next;
      }
      if (actions.primary) ChooseAvailability(availability_focus_);
    }
    // The chooser uses up the whole frame's input. Without this reset the press that closes it
    // would also close the panel, and a confirm would act on the row underneath.
    actions = {};
  } else if (actions.availability && signed_in) {
    choosing_availability_ = true;
    availability_focus_ = overlay::AvailabilityIndex(vastrel::Availability());
    Play(kitobj031::kAccept);
  }
  if (actions.close) closing_ = true;
  if (page_ == Page::kRoom) {
    // On the room page the secondary button means copy. It is cleared afterwards so that Act is
    // not called for it as well.
    actions.copy = actions.copy || actions.secondary;
    actions.secondary = false;
  } else if (page_ == Page::kSettings && actions.horizontal != 0) {
    const kitobj034::Group group = focus_ == 0 ? kitobj034::kMenu : kitobj034::kNotices;
    const int current = kitobj034::Volume(group);
    // The volume stays between 0 and kMaxVolume, and a step past either end changes nothing and
    // makes no sound. The sample plays after SetVolume, with a sound chosen to match the group
    // that changed.
    const int v = std::clamp(current + actions.horizontal, 0, kitobj034::kMaxVolume);
    if (v != current) {
      kitobj034::SetVolume(group, v);
      Play(group == kitobj034::kMenu ? kitobj031::kAccept : kitobj031::kNotice);
    }
  }
  int before = focus_;
  if (actions.page != 0) {
    Play(kitobj031::kPage);
    // Adding 4 before the remainder keeps it positive: from page 0, a step of -1 gives (0 - 1 + 4)
    // % 4 = 3, the last page.
    page_ = static_cast<Page>((static_cast<int>(page_) + actions.page + 4) % 4);
    focus_ = 0;
    // Resetting `before` with the focus keeps the move sound from playing on top of the page
    // sound.
    before = 0;
  }
  int last = 0;
  switch (page_) {
    case Page::kFriends: last = static_cast<int>(vastrel::Friends().size()); break;
    case Page::kInvitations: last = static_cast<int>(vastrel::Invitations().size()) - 1; break;
    case Page::kSettings: last = 1; break;
    default: last = 0; break;
  }
  // An empty invitation list gives last = -1, which the max lifts to 0, since std::clamp needs its
  // upper bound to be no lower than the lower one. The clamp also pulls the focus back when a list
  // has shrunk since the last frame.
  focus_ = std::clamp(focus_ + actions.move, 0, std::max(0, last));
  if (focus_ != before) Play(kitobj031::kMove);
  if (actions.primary) Act(false);
  if (actions.secondary) Act(true);
  if (actions.copy && InRoom(status)) {
    // Without an ImGui context there is no clipboard to write to; the sound and the message still
    // follow.
    if (ImGui::GetCurrentContext()) ImGui::SetClipboardText(vastrel::DisplayCode(status.code).c_str());
    Play(kitobj031::kAccept);
    SetMessage(LocalizedTexts(language_).copied, false);
  }
}

// Carries out the primary or secondary action of the focused row, for buttons and mouse clicks
// alike, so a click handler has to set focus_ first. The lists are fetched again here, which is
// why each index is checked against the current size.
void VastrelOverlay::Act(bool secondary) {
  if (!vastrel::LiveSignedIn()) return;
  const auto texts = LocalizedTexts(language_);
  switch (page_) {
    case Page::kFriends: {
      if (focus_ == 0) {
        if (secondary) return;
        // Opens the add-friend form with empty fields and the key focus on row 1, column 0, which
        // is Q. The shift state is kept from the last time.
        Play(kitobj031::kAccept);
        adding_ = true;
        add_name_.clear();
        add_tag_.clear();
        add_in_tag_ = false;
        key_row_ = 1;
        key_column_ = 0;
        return;
      }
      const auto friends = overlay::SortedFriends(vastrel::Friends());
      if (focus_ - 1 >= static_cast<int>(friends.size())) return;
      const vastrel::Friend f = friends[focus_ - 1];
      if (!secondary) {
        // The same condition decides whether DrawFriends shows a join button, so the primary
        // button does nothing on rows without one.
        if (!f.joinable || !vastrel::PlaysThisGame(f.title_id)) return;
        Start(texts.joining, [id = f.id](vastrel::Done done) { vastrel::JoinFriend(id, std::move(done)); },
              texts.joining, true, kitobj031::kAccept);
      } else if (vastrel::InRoom() && f.online) {
        Start(texts.inviting,
              [id = f.id](vastrel::Done done) {
                // The invitation is sent without waiting for an outcome, so success is reported at
                // once, from inside Start.
                vastrel::InviteFriend(id);
                done("");
              },
              online::FormatText(texts.invited, f.name), false, kitobj031::kAccept);
      }
      return;
    }
    case Page::kInvitations: {
      const auto invitations = vastrel::Invitations();
      if (focus_ >= static_cast<int>(invitations.size())) return;
      const std::string id = invitations[focus_].id;
      if (!secondary) {
        Start(texts.joining, [id](vastrel::Done done) { vastrel::AcceptInvitation(id, std::move(done)); },
              texts.joining, true, kitobj031::kAccept);
      } else {
        Start(texts.declined, [id](vastrel::Done done) { vastrel::DeclineInvitation(id, std::move(done)); },
              texts.declined, false, kitobj031::kBack);
      }
      return;
    }
    case Page::kRoom:
      if (secondary) return;
      Play(kitobj031::kAccept);
      // The callback is not run yet: the panel fades first, and OnClose calls it once the overlay
      // has let go of the input.
      open_join_by_code_ = true;
      closing_ = true;
      return;
    default:
      return;
  }
}

// Adds one character to the active field; '#' switches between name and tag instead. The name
// takes up to 15 letters, digits and spaces, the tag up to 4 digits. Other characters are dropped,
// although the typing sound plays for them too. SendRequest relies on the digit limit when it
// converts the tag.
void VastrelOverlay::AddType(char c) {
  Play(kitobj031::kType);
  if (c == '#') {
    add_in_tag_ = !add_in_tag_;
    return;
  }
  // The character functions need a value in the range of unsigned char; a negative char would be
  // undefined.
  const unsigned char u = static_cast<unsigned char>(c);
  if (add_in_tag_) {
    if (std::isdigit(u) && add_tag_.size() <= 3) add_tag_ += c;
  } else if ((std::isalnum(u) || c == ' ') && add_name_.size() <= 14) {
    add_name_ += c;
  }
}

void VastrelOverlay::AddErase() {
  Play(kitobj031::kType);
  if (add_in_tag_) {
    if (add_tag_.empty()) {
      // Erasing in an empty tag steps back to the name field without removing anything. The next
      // erase takes the last character of the name.
      add_in_tag_ = false;
    } else {
      add_tag_.pop_back();
    }
  } else if (!add_name_.empty()) {
    add_name_.pop_back();
  }
}

// Presses the key at key_row_ and key_column_, whether the pad moved there or a click set them.
// Shift stays on until it is pressed again; it does not end after one letter.
void VastrelOverlay::PressKey() {
  if (key_row_ >= 0 && key_row_ < 4) {
    const char c = kKeyRows[key_row_][std::clamp(key_column_, 0, KeyRowLength(key_row_) - 1)];
    AddType(add_shift_ ? c : static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
    return;
  }
  switch (key_column_) {
    case kShift:
      Play(kitobj031::kType);
      add_shift_ = !add_shift_;
      break;
    case kSpace: AddType(' '); break;
    case kTag: AddType('#'); break;
    case kErase: AddErase(); break;
    default: SendRequest(); break;
  }
}

// Checks the form and sends the request. It does not go through Start because one reply besides
// the empty string counts as success, and its text names the player. Missing input leaves the form
// open with an error.
void VastrelOverlay::SendRequest() {
  const auto add = LocalizedAddTexts(language_);
  std::string name = add_name_;
  // For a name of spaces alone find_last_not_of gives npos, and npos + 1 wraps to 0, so the whole
  // name is erased and the check below rejects it. "  Ab " becomes "Ab".
  name.erase(name.find_last_not_of(' ') + 1);
  name.erase(0, name.find_first_not_of(' '));
  if (name.empty() || add_tag_.empty()) {
    SetMessage(add.bad_name, true);
    return;
  }
  // The round trip through an integer drops leading zeros, so "0042" is sent as 42. The tag is not
  // empty here and has at most four digits, so the conversion neither throws nor overflows.
  const std::string full = name + "#" + std::to_string(std::stoi(add_tag_));
  {
    std::lock_guard lock(result_->mutex);
    if (result_->busy) return;
    result_->busy = true;
    result_->message = add.sending;
    result_->error = false;
    result_->since = Now();
  }
  // The form closes as soon as the request is under way, and the result appears on the message
  // line above the page. It comes after the busy check, so a refused press leaves the form and its
  // text alone.
  adding_ = false;
  Play(kitobj031::kAccept);
  const std::string failed = LocalizedTexts(language_).failed;
  vastrel::SendFriendRequest(full, [result = result_, full, sent = std::string(add.sent),
                                    now_friends = std::string(add.now_friends), failed, language = language_,
                                    clock = clock_](const std::string& r) {
    std::lock_guard lock(result->mutex);
    result->busy = false;
    result->since = clock ? clock() : std::chrono::steady_clock::now();
    if (r.empty()) {
      result->message = online::FormatText(sent.c_str(), full);
      result->error = false;
    } else if (r == "friends") {
      result->message = online::FormatText(now_friends.c_str(), full);
      result->error = false;
    } else {
      result->error = true;
      Play(kitobj031::kError);
      result->message = online::FormatText(failed.c_str(), VastrelErrorText(language, r));
    }
  });
}

VastrelOverlay::Actions VastrelOverlay::ReadInput() {
  Actions a;
  if (assignment_) {
    for (const auto& pad : online::ReadPads(input_, assignment_->Slots(), previous_buttons_, online::kStickBoth,
                                            &last_input_)) {
      const std::uint16_t p = pad.pressed;
      // When both directions arrive in one frame, right wins over left and, below, down wins over
      // up.
      if (p & (online::kLeftShoulder | online::kRightShoulder)) a.page = p & online::kRightShoulder ? 1 : -1;
      if (p & (online::kUp | online::kDown)) a.move = p & online::kDown ? 1 : -1;
      if (p & (online::kLeft | online::kRight)) a.horizontal = p & online::kRight ? 1 : -1;
      if (p & online::kA) a.primary = true;
      if (p & online::kX) a.secondary = true;
      if (p & online::kY) a.availability = true;
      if (p & (online::kB | online::kBack)) a.close = true;
    }
  }
  last_input_.NoteKeyboard();
  // The pads work without an ImGui context; the keyboard part needs one for the modifier keys.
  if (!ImGui::GetCurrentContext()) return a;
  const ImGuiIO& io = ImGui::GetIO();
  if (online::KeyPressed(SDL_SCANCODE_ESCAPE)) a.close = true;
  if (online::KeyPressed(SDL_SCANCODE_TAB)) a.page = io.KeyShift ? -1 : 1;
  if (online::KeyPressed(SDL_SCANCODE_LEFT, true) || online::KeyPressed(SDL_SCANCODE_A, true)) a.horizontal = -1;
  if (online::KeyPressed(SDL_SCANCODE_RIGHT, true) || online::KeyPressed(SDL_SCANCODE_D, true)) a.horizontal = 1;
  if (online::KeyPressed(SDL_SCANCODE_UP, true) || online::KeyPressed(SDL_SCANCODE_W, true)) a.move = -1;
  if (online::KeyPressed(SDL_SCANCODE_DOWN, true) || online::KeyPressed(SDL_SCANCODE_S, true)) a.move = 1;
  if (online::KeyPressed(SDL_SCANCODE_RETURN) || online::KeyPressed(SDL_SCANCODE_KP_ENTER)) a.primary = true;
  if (online::KeyPressed(SDL_SCANCODE_I)) a.secondary = true;
  if (online::KeyPressed(SDL_SCANCODE_E)) a.availability = true;
  // Super counts as well as Ctrl, for the Command key of a Mac keyboard.
  if (online::KeyPressed(SDL_SCANCODE_C) && (io.KeyCtrl || io.KeySuper)) a.copy = true;
  return a;
}

// Input for the add-friend form: pads move over the on-screen keys, the keyboard types straight
// into the fields. Returns true when the player wants to leave; OnDraw then closes the form but
// not the panel.
bool VastrelOverlay::AddFriendInput() {
  bool back = false;
  if (assignment_) {
    for (const auto& pad : online::ReadPads(input_, assignment_->Slots(), previous_buttons_, online::kStickBoth,
                                            &last_input_)) {
      const std::uint16_t p = pad.pressed;
      const int row = key_row_;
      const int column = key_column_;
      // Up stops at row 0 and down at row 4, without wrapping.
      if (p & online::kUp) key_row_ = std::max(key_row_, 1) - 1;
      if (p & online::kDown) key_row_ = std::min(key_row_, 3) + 1;
      if (p & online::kLeft) --key_column_;
      if (p & online::kRight) ++key_column_;
      // Rows differ in length, so the column is fitted after each move: down from P (column 9)
      // lands on L (column 8), then on M (column 6), then on the last action key (column 4). This
      // happens before A is handled, so a move and a press in one frame press the new key.
      key_column_ = std::clamp(key_column_, 0, KeyRowLength(key_row_) - 1);
      if (row != key_row_ || column != key_column_) Play(kitobj031::kMove);
      if (p & online::kA) PressKey();
      if (p & online::kX) AddErase();
      if (p & online::kY) {
        Play(kitobj031::kType);
        add_shift_ = !add_shift_;
      }
      if (p & online::kStart) SendRequest();
      if (p & (online::kB | online::kBack)) back = true;
    }
  }
  last_input_.NoteKeyboard();
  if (!ImGui::GetCurrentContext()) return back;
  const ImGuiIO& io = ImGui::GetIO();
  if (online::KeyPressed(SDL_SCANCODE_ESCAPE)) back = true;
  // SDL numbers the letters A to Z in sequence, so k = 16 is Q. Scancodes name positions on a US
  // keyboard, not the letters printed on another layout.
  for (int k = 0; k < 26; ++k) {
    if (online::KeyPressed(SDL_SCANCODE_A + k, true)) AddType(static_cast<char>((io.KeyShift ? 'A' : 'a') + k));
  }
  // SDL numbers the digit row 1 … 9, then 0.
  for (int k = 0; k < 10; ++k) {
    const char digit = static_cast<char>(k == 9 ? '0' : '1' + k);
    // Shift+3 is the number sign on a US layout and switches fields like Tab does. The keypad
    // digits below follow the same 1 to 9, then 0 order and ignore shift.
    if (online::KeyPressed(SDL_SCANCODE_1 + k, true)) AddType(io.KeyShift && digit == '3' ? '#' : digit);
    if (online::KeyPressed(SDL_SCANCODE_KP_1 + k, true)) AddType(digit);
  }
  if (online::KeyPressed(SDL_SCANCODE_SPACE, true)) AddType(' ');
  if (online::KeyPressed(SDL_SCANCODE_TAB)) AddType('#');
  if (online::KeyPressed(SDL_SCANCODE_BACKSPACE, true)) AddErase();
  // Enter sends the request, whatever on-screen key has the focus; the focused key is for the
  // pad's A button.
  if (online::KeyPressed(SDL_SCANCODE_RETURN) || online::KeyPressed(SDL_SCANCODE_KP_ENTER)) SendRequest();
  return back;
}

void VastrelOverlay::OnDraw(ImGuiIO& io) {
  if (StepClosing()) return;
  Actions actions;
  // Just one reader runs in a frame, and none once closing has begun. Update and Draw still run in
  // that case, so the fade is painted.
  if (!adding_ && !closing_) {
    actions = ReadInput();
  } else if (adding_ && !closing_ && AddFriendInput()) {
    Play(kitobj031::kBack);
    adding_ = false;
  }
  Update(actions);
  Draw(io);
}

// What every part of one frame's drawing reads: the frame's values, taken once.
struct VastrelOverlay::Frame {
  // A Frame lives for one Draw call. It should not be copied: `pad` points into its own `slots`,
  // and a copy would still point into the first one's.
  explicit Frame(ImGuiIO& io) : io(io) {}
  ImGuiIO& io;
  TimePoint now{};
  float closed = 0;  // 0 to 1 along the closing
  double opened = 0;  // seconds since opening
  float fade = 0;
  // The fade as an alpha from 0 to 255. Partly transparent colours scale their own alpha by it, as
  // in 165 * a / 255, so everything fades together.
  int a = 0;
  // Pixels per layout unit, from the game area. Sizes in the drawing code are given in units and
  // multiplied by this.
  float u = 1;
  ImDrawList* dl = nullptr;
  ImFont* title_font = nullptr;
  ImFont* body_font = nullptr;
  overlay_texts::Texts texts;
  overlay_texts::AddTexts add;
  overlay_texts::AvailabilityTexts avail;
  overlay_texts::SettingsTexts settings;
  bool signed_in = false;
  std::vector<vastrel::Friend> friends;
  std::vector<vastrel::Invitation> invitations;
  vastrel::Status status;
  bool in_room = false;
  bool clicked = false;
  std::vector<input::PlayerAssignment::Slot> slots;
  const rex::input::DeviceInfo* pad = nullptr;  // in `slots`
  kitobj028::PadLook look = kitobj028::kGeneric;
  bool busy = false;
  ImVec2 center, pmin, pmax;
  // The list.
  float list_top = 0, list_bottom = 0, list_left = 0, list_right = 0;
  float row_h = 0, gap = 0;
  int visible = 1;
  // Index of the topmost row on screen; rows from here up to first + visible are drawn and can be
  // clicked.
  int first = 0;
  kitobj036::SealContent enter_glyph, second_glyph, no_glyph;

  // The right and bottom edges are left out, so two boxes that share an edge never both take a
  // click.
  bool Inside(ImVec2 min, ImVec2 max) const {
    const ImVec2 mouse = io.MousePos;
    return mouse.x >= min.x && mouse.x < max.x && mouse.y >= min.y && mouse.y < max.y;
  }
  bool Shown(int row) const { return row >= first && row < first + visible; }
  // A pill button; far off screen it only measures.
  float Pill(float right, float middle, const char* label, bool primary, const kitobj036::SealContent& glyph,
             bool* hit) const {
    return kitobj036::DrawRuneButton(dl, body_font, 16 * u, ImVec2(right, middle), label,
                                     primary ? kitobj036::kAmber : kitobj036::kPearl, u, right < -1000 ? 0 : a, hit,
                                     glyph);
  }
  // The far-off position makes Pill draw with alpha 0, and what remains is the width. Pills are
  // placed by their right edge, so a caller laying them out from the left needs the width first.
  float Measure(const char* label, bool primary, const kitobj036::SealContent& glyph) const {
    return Pill(-10000, -10000, label, primary, glyph, nullptr);
  }
  void EmptyText(const char* title, const char* help) const {
    dl->AddText(body_font, 18 * u, ImVec2(list_left, list_top + 10 * u), kitobj036::NightSoft(a),
                kitobj028::Fit(body_font, 18 * u, title, list_right - list_left).c_str());
    if (help)
      dl->AddText(body_font, 15 * u, ImVec2(list_left, list_top + 40 * u), kitobj036::NightSoft(220 * a / 255),
                  kitobj028::Fit(body_font, 15 * u, help, list_right - list_left).c_str());
  }
};

// Fills the frame before anything is drawn. Pages and rows can change through clicks while drawing
// goes on, but the time, the lists and the sign-in read here stay the same throughout.
void VastrelOverlay::StartFrame(Frame& f) const {
  ImGuiIO& io = f.io;
  f.now = Now();
  f.opened = Seconds(f.now - opened_);
  f.closed =
      closing_since_ ? std::clamp(static_cast<float>(Seconds(f.now - *closing_since_) / kCloseSeconds), 0.0f, 1.0f) : 0;
  // Fading in takes 0.18 seconds and the closing multiplies it down: 0.09 seconds after opening
  // the fade is 0.5 and alpha 127, and a quarter of the way through closing it is 0.75 and alpha
  // 191.
  f.fade = std::clamp(static_cast<float>(f.opened / 0.18), 0.0f, 1.0f) * (1 - f.closed);
  f.a = static_cast<int>(255 * f.fade);
  const GameArea area = GameAreaOf(io.DisplaySize);
  f.u = area.unit;
  const float u = f.u;
  f.title_font = title_font_ ? title_font_ : ImGui::GetFont();
  f.body_font = body_font_ ? body_font_ : ImGui::GetFont();
  f.dl = ImGui::GetForegroundDrawList();
  f.texts = LocalizedTexts(language_);
  f.add = LocalizedAddTexts(language_);
  f.avail = LocalizedAvailabilityTexts(language_);
  f.settings = LocalizedSettingsTexts(language_);
  f.signed_in = vastrel::LiveSignedIn();
  f.friends = overlay::SortedFriends(vastrel::Friends());
  f.invitations = vastrel::Invitations();
  f.status = vastrel::GetStatus();
  f.in_room = InRoom(f.status);
  // Under another dialog the pointer is that one's.
  f.clicked = ImGui::IsMouseClicked(0) && !closing_ && HasInput();
  if (assignment_) {
    // The pad GlyphPad picks lives in the slots: the frame keeps them.
    f.slots = assignment_->Slots();
    f.pad = online::GlyphPad(last_input_, f.slots, true);
  }
  f.look = f.pad ? kitobj028::LookOf(*f.pad) : kitobj028::kGeneric;
  {
    std::lock_guard lock(result_->mutex);
    f.busy = result_->busy;
  }
  f.center = ImVec2(area.min.x + area.size.x / 2, area.min.y + area.size.y / 2);
  f.pmin = ImVec2(f.center.x - 370 * u, f.center.y - 290 * u);
  f.pmax = ImVec2(f.center.x + 370 * u, f.center.y + 290 * u);
  f.list_top = f.pmin.y + 200 * u;
  f.list_bottom = f.pmax.y - 72 * u;
  f.list_left = f.pmin.x + 34 * u;
  f.list_right = f.pmax.x - 34 * u;
  f.row_h = 58 * u;
  f.gap = 10 * u;
  // One gap is added because n rows have n - 1 gaps. The list is 580 - 200 - 72 = 308 units high,
  // so (308 + 10) / (58 + 10) gives 4 rows.
  f.visible = std::max(1, static_cast<int>((f.list_bottom - f.list_top + f.gap) / (f.row_h + f.gap)));
  int count = 1;
  if (page_ == Page::kFriends) count = static_cast<int>(f.friends.size()) + 1;
  if (page_ == Page::kInvitations) count = static_cast<int>(f.invitations.size());
  if (page_ == Page::kSettings) count = 2;
  // Scrolls just far enough to keep the focused row in view: with 4 visible rows, focus 3 starts
  // at row 0 and focus 5 at row 2. The second limit leaves no blank rows at the end if the list
  // shrank after Update placed the focus.
  f.first = std::min(std::max(focus_ - f.visible + 1, 0), std::max(count - f.visible, 0));
  const bool with_pad = f.pad != nullptr;
  f.enter_glyph = {true, with_pad, f.look, rex::input::PadControl::kA, "Enter", false};
  f.second_glyph = {true, with_pad, f.look, rex::input::PadControl::kX, "I", false};
  f.no_glyph.none = true;
}

// The drawing of one frame, over the frame's logic.
void VastrelOverlay::Draw(ImGuiIO& io) {
  Frame f(io);
  StartFrame(f);
  f.dl->AddRectFilled(ImVec2(0, 0), io.DisplaySize, (static_cast<ImU32>(160 * f.fade) << 24) | 0x1E0C08u);
  // The dimmed background is drawn before this mark and everything of the panel after it, so
  // ZoomPanel moves the panel while the background keeps covering the screen.
  const int first_vertex = f.dl->VtxBuffer.Size;
  DrawHeader(f);
  DrawTabs(f);
  // The settings are local volumes and stay usable without a sign-in; the other pages need one,
  // and so does the add-friend form.
  if (!f.signed_in && page_ != Page::kSettings) {
    f.EmptyText(f.texts.unavailable, f.texts.unavailable_help);
  } else if (adding_) {
    DrawAddFriend(f);
  } else if (page_ == Page::kFriends) {
    DrawFriends(f);
  } else if (page_ == Page::kInvitations) {
    DrawInvitations(f);
  } else if (page_ == Page::kRoom) {
    DrawRoom(f);
  } else {
    DrawSettings(f);
  }
  // The message line.
  const Message m = message();
  // The same rule as MessageShown, but measured with the frame's time.
  if (!m.text.empty() && (m.busy || Seconds(f.now - m.since) < kMessageSeconds)) {
    f.dl->AddText(f.body_font, 15 * f.u, ImVec2(f.list_left, f.list_bottom + 4 * f.u),
                  m.error ? (static_cast<ImU32>(f.a) << 24) | 0x2A20B3u : kitobj036::NightSoft(f.a),
                  kitobj028::Fit(f.body_font, 15 * f.u, m.text, f.list_right - f.list_left).c_str());
  }
  if (choosing_availability_) DrawAvailabilityChooser(f);
  DrawHints(f);
  ZoomPanel(f, first_vertex);
}

// The panel with its header picture, the title, the player's name and the availability pill.
void VastrelOverlay::DrawHeader(const Frame& f) {
  namespace style = kitobj036;
  ImDrawList* dl = f.dl;
  const float u = f.u;
  const int a = f.a;
  const ImVec2 pmin = f.pmin, pmax = f.pmax;
  style::DrawCarvedPanel(dl, pmin, pmax, 26 * u, u, a, 1.0f, [&] {
    const float head = 120 * u;
    if (header_) {
      // Shows a horizontal band from the middle of the picture. With a panel 740 units wide and a
      // header 120 high, v is 120 / 740 * 3.2 = 0.52, which keeps the proportions of a picture 3.2
      // times as wide as it is high.
      const float v = std::min(head / (pmax.x - pmin.x) * 3.2f, 1.0f);
      dl->AddImageRounded(header_->imgui_id(), pmin, ImVec2(pmax.x, pmin.y + head), ImVec2(0, 0.5f - v / 2),
                          ImVec2(1, 0.5f + v / 2), style::White(a), 26 * u, ImDrawFlags_RoundCornersTop);
    }
    // The strip fades the picture into the panel. Its colour depends on how far down the picture
    // ends, here 123 / 580 = 0.21 of the height. The upper corners use the same colour with alpha
    // 0, so the blend does not darken on its way.
    const float t = (head + 3 * u) / (pmax.y - pmin.y);
    const ImU32 near_white = (static_cast<ImU32>(a) << 24) | (static_cast<ImU32>(255 - 3 * t) << 16) |
                             (static_cast<ImU32>(255 - 14 * t) << 8) | static_cast<ImU32>(255 - 19 * t);
    dl->AddRectFilledMultiColor(ImVec2(pmin.x, pmin.y + head / 4), ImVec2(pmax.x, pmin.y + head + 3 * u),
                                near_white & 0x00FFFFFFu, near_white & 0x00FFFFFFu, near_white, near_white);
  });
  const ImVec2 medal(pmin.x + 60 * u, pmin.y + 92 * u);
  style::DrawMedallion(dl, medal, 34 * u, a);
  style::DrawVastrelPlanet(dl, medal, 34 * u * 0.72f / 20, a, -1);
  dl->AddText(rex::ui::FontForSize(f.title_font, 32 * u), 32 * u, ImVec2(medal.x + 48 * u, medal.y - 19 * u),
              style::Ink(a), f.texts.title);

  const vastrel::Identity identity = vastrel::GetIdentity();
  if (identity.known) {
    const std::string tag = "#" + std::to_string(identity.tag);
    // The name is cut to 30 percent of the panel's width while the tag is never cut, so the number
    // stays readable. The box is then sized leftwards from its right edge.
    const std::string gamertag = kitobj028::Fit(f.body_font, 17 * u, identity.gamertag, (pmax.x - pmin.x) * 0.3f);
    const float nw = f.body_font->CalcTextSizeA(17 * u, FLT_MAX, 0, gamertag.c_str()).x;
    const float tw = f.body_font->CalcTextSizeA(17 * u, FLT_MAX, 0, tag.c_str()).x;
    const ImVec2 bmax(pmax.x - 34 * u, pmin.y + 52 * u);
    const ImVec2 bmin(bmax.x - nw - tw - 28 * u, bmax.y - 17 * u - 12 * u);
    dl->AddRectFilled(bmin, bmax, style::White(215 * a / 255), 12 * u);
    dl->AddRect(bmin, bmax, style::White(a), 12 * u);
    dl->AddText(f.body_font, 17 * u, ImVec2(bmin.x + 14 * u, bmin.y + 6 * u), style::Ink(a), gamertag.c_str());
    dl->AddText(f.body_font, 17 * u, ImVec2(bmin.x + 14 * u + nw, bmin.y + 6 * u), style::GoldText(a), tag.c_str());
  }
  if (!f.signed_in) return;
  const int availability = overlay::AvailabilityIndex(vastrel::Availability());
  style::SealContent seal;
  seal.control = true;
  seal.pad = f.pad != nullptr;
  seal.look = f.look;
  seal.control_id = rex::input::PadControl::kY;
  seal.key = "E";
  bool hit = false;
  style::DrawRuneButton(dl, f.body_font, 18 * u, ImVec2(pmax.x - 34 * u, pmin.y + 92 * u),
                        f.avail.options[availability], style::kPearl, u, a, &hit, seal);
  // The pill opens the chooser and closes it again. On opening, the focus starts at the current
  // availability, as it does for the button in Update. Draw tests the flag after the header, so
  // the chooser appears in this same frame.
  if (hit && !closing_) {
    choosing_availability_ = !choosing_availability_;
    if (choosing_availability_) availability_focus_ = availability;
    Play(choosing_availability_ ? kitobj031::kAccept : kitobj031::kBack);
  }
}

void VastrelOverlay::DrawTabs(const Frame& f) {
  namespace style = kitobj036;
  const float u = f.u;
  const char* tab_names[4] = {f.texts.friends, f.texts.invitations, f.texts.room, f.settings.tab};
  std::string invitations_label = f.texts.invitations;
  if (!f.invitations.empty()) invitations_label += " (" + std::to_string(f.invitations.size()) + ")";
  float tab_x = f.pmin.x + 34 * u + 10 * u;
  const float tabs_y = f.pmin.y + 120 * u + 42 * u;
  for (int t = 0; t < 4; ++t) {
    const char* label = t == 1 ? invitations_label.c_str() : tab_names[t];
    // Drawn off screen with alpha 0 to learn the width, because the button below is placed by its
    // right edge.
    const float width = style::DrawRuneButton(f.dl, f.title_font, 16 * u, ImVec2(-10000, -10000), label, style::kPearl,
                                              u, 0, nullptr, {});
    style::SealContent seal;
    const int current = static_cast<int>(page_);
    // The tab before the current one carries the left shoulder glyph and the one after it the
    // right shoulder glyph, wrapping around: on page 0 these are tabs 3 and 1. The keyboard hint
    // appears on the following tab alone, although Shift+Tab goes back.
    if (t == (current + 3) % 4 && f.pad) {
      seal = {true, true, f.look, rex::input::PadControl::kLeftShoulder, nullptr, false};
    } else if (t == (current + 1) % 4) {
      seal = {true, f.pad != nullptr, f.look, rex::input::PadControl::kRightShoulder, "Tab", false};
    }
    bool hit = false;
    style::DrawRuneButton(f.dl, f.title_font, 16 * u, ImVec2(tab_x + width, tabs_y), label,
                          t == current ? style::kAmber : style::kPearl, u, f.a, &hit, seal);
    if (hit && t != current && !closing_) {
      page_ = static_cast<Page>(t);
      focus_ = 0;
    }
    tab_x += width + 26 * u;
  }
}

// Draws the common part of a list row and returns its rectangle for the caller's buttons. A row
// scrolled out of view is neither drawn nor clickable but still returns a rectangle, so callers
// with buttons test Shown themselves.
std::pair<ImVec2, ImVec2> VastrelOverlay::DrawRow(const Frame& f, int i, const std::string& line1,
                                                  const std::string& line2, bool with_seal) {
  namespace style = kitobj036;
  ImDrawList* dl = f.dl;
  const float u = f.u;
  const int a = f.a;
  // Rows are 68 units apart, counted from the first visible one: with first = 2, row 5 starts 3 *
  // 68 = 204 units below the top of the list.
  const ImVec2 rmin(f.list_left, f.list_top + (i - f.first) * (f.row_h + f.gap));
  const ImVec2 rmax(f.list_right, rmin.y + f.row_h);
  if (!f.Shown(i)) return {rmin, rmax};
  if (i == focus_) {
    dl->AddRect(ImVec2(rmin.x - 6 * u, rmin.y - 6 * u), ImVec2(rmax.x + 6 * u, rmax.y + 6 * u),
                (static_cast<ImU32>(70 * a / 255) << 24) | 0x78D6FFu, 28 * u, 0, 6 * u);
    dl->AddRect(ImVec2(rmin.x - 3 * u, rmin.y - 3 * u), ImVec2(rmax.x + 3 * u, rmax.y + 3 * u), style::Gold(a),
                25 * u, 0, 1.6f * u);
    dl->AddRectFilled(rmin, rmax, style::White(250 * a / 255), 22 * u);
  } else {
    dl->AddRectFilled(rmin, rmax, style::White(165 * a / 255), 22 * u);
    dl->AddRect(rmin, rmax, style::White(250 * a / 255), 22 * u, 0, u);
  }
  const float x = rmin.x + (with_seal ? 54 : 20) * u;
  // A name of any length stays in its row, clear of the row's buttons.
  dl->AddText(f.title_font, 19 * u, ImVec2(x, rmin.y + 8 * u), style::Ink(a),
              kitobj028::Fit(f.title_font, 19 * u, line1, (rmax.x - rmin.x) / 2).c_str());
  dl->AddText(f.body_font, 14 * u, ImVec2(x, rmin.y + 32 * u), style::NightSoft(a),
              kitobj028::Fit(f.body_font, 14 * u, line2, (rmax.x - rmin.x) / 2).c_str());
  // A click moves the focus after this row was painted, so its highlight follows on the next
  // frame. The caller already sees the new focus when it draws the row's buttons.
  if (f.clicked && f.Inside(rmin, rmax)) focus_ = i;
  return {rmin, rmax};
}

// The add-friend page: the two fields, the send button and the on-screen keyboard.
void VastrelOverlay::DrawAddFriend(const Frame& f) {
  namespace style = kitobj036;
  ImDrawList* dl = f.dl;
  const float u = f.u;
  const int a = f.a;
  const float list_left = f.list_left;
  dl->AddText(f.title_font, 22 * u, ImVec2(list_left, f.list_top - 2 * u), style::Navy(a), f.add.add_friend);
  dl->AddText(f.body_font, 14 * u, ImVec2(list_left, f.list_top + 24 * u), style::NightSoft(a), f.add.help);
  const float field_top = f.list_top + 50 * u;
  const float name_w = std::min(360 * u, f.list_right - list_left - 110 * u - 26 * u);
  // The caret shows for the first half of each second.
  const bool caret = std::fmod(Seconds(f.now.time_since_epoch()), 1.0) < 0.5;
  auto field = [&](float x, float width, const std::string& text, const char* label, bool active) {
    const ImVec2 fmin(x, field_top);
    const ImVec2 fmax(x + width, field_top + 40 * u);
    dl->AddRectFilled(fmin, fmax, style::White(235 * a / 255), 16 * u);
    dl->AddRect(fmin, fmax, active ? style::GoldDeep(a) : style::Gold(190 * a / 255), 16 * u, 0,
                active ? 2 * u : 1.2f * u);
    dl->AddText(f.body_font, 11 * u, ImVec2(x + 12 * u, field_top - 13 * u), style::NightSoft(a), label);
    // An empty field shows its label as a dimmed placeholder, and no caret.
    std::string shown = text.empty() ? std::string(label) : text;
    if (active && caret && !text.empty()) shown += "|";
    dl->AddText(f.body_font, 20 * u, ImVec2(x + 12 * u, field_top + 9 * u),
                text.empty() ? style::NightSoft(160 * a / 255) : style::Navy(a), shown.c_str());
  };
  field(list_left, name_w, add_name_, f.add.gamertag, !add_in_tag_);
  kitobj028::AddTextCentered(dl, f.title_font, 20 * u, ImVec2(list_left + name_w + 13 * u, field_top + 20 * u),
                             style::Navy(a), "#");
  field(list_left + name_w + 26 * u, 110 * u, add_tag_, f.add.tag, add_in_tag_);
  bool send_hit = false;
  const style::SealContent send_glyph{true, f.pad != nullptr, f.look, rex::input::PadControl::kStart, "Enter", false};
  const float send_right = list_left + name_w + 26 * u + 110 * u + 20 * u;
  const float send_w = f.Measure(f.add.send, true, send_glyph);
  // The button sits right after the tag field, but a long translated label pushes it left so that
  // it ends at the edge of the list.
  f.Pill(std::min(f.list_right, send_right + send_w), field_top + 20 * u, f.add.send, true, send_glyph, &send_hit);
  if (send_hit && !f.busy) SendRequest();

  const float key = 30 * u;
  const float kgap = 5 * u;
  const float kb_width = 10 * key + 9 * kgap;
  const float kb_left = f.center.x - kb_width / 2;
  float ky = field_top + 40 * u + 16 * u;
  // In the order of the action columns that PressKey switches on; the last one is its default
  // case, send.
  const char* actions_labels[5] = {f.add.shift, f.add.space, "#", f.add.erase, f.add.send};
  for (int r = 0; r < 5; ++r) {
    const int length = KeyRowLength(r);
    // The keyboard is 10 * 30 + 9 * 5 = 345 units wide. The five action keys share that width at
    // (345 - 20) / 5 = 65 each, and shorter letter rows are centred: seven keys take 240 units and
    // start 52.5 in.
    const float w = r < 4 ? key : (kb_width - 4 * kgap) / 5;
    const float row_w = length * w + (length - 1) * kgap;
    float kx = kb_left + (kb_width - row_w) / 2;
    for (int c = 0; c < length; ++c) {
      const ImVec2 kmin(kx, ky);
      const ImVec2 kmax(kx + w, ky + key);
      const bool focused = r == key_row_ && c == key_column_;
      dl->AddRectFilled(kmin, kmax, (static_cast<ImU32>(a) << 24) | (focused ? 0x3CC9FFu : 0xFFFFFFu), 8 * u);
      dl->AddRect(kmin, kmax, (static_cast<ImU32>(a) << 24) | (focused ? 0x1FA2D9u : 0xF8DAB8u), 8 * u, 0, 1.5f * u);
      std::string label;
      if (r < 4) {
        const char ch = kKeyRows[r][c];
        label.assign(1, add_shift_ ? ch : static_cast<char>(std::tolower(static_cast<unsigned char>(ch))));
      } else {
        label = actions_labels[c];
      }
      const ImU32 color = r == 4 && c == kShift && add_shift_ && !focused ? style::SkyDeep(a) : style::Navy(a);
      kitobj028::AddTextCentered(dl, f.title_font, (r < 4 ? 17 : 14) * u, ImVec2(kx + w / 2, ky + key / 2), color,
                                 label.c_str());
      if (f.clicked && f.Inside(kmin, kmax)) {
        // PressKey reads the key from these members, so they are set first. The pad's focus also
        // stays on the clicked key.
        key_row_ = r;
        key_column_ = c;
        PressKey();
      }
      kx += w + kgap;
    }
    ky += key + kgap;
  }
}

// The add-friend row, then a row for each friend with its join and invite buttons.
void VastrelOverlay::DrawFriends(const Frame& f) {
  namespace style = kitobj036;
  ImDrawList* dl = f.dl;
  const float u = f.u;
  const int a = f.a;
  auto [rmin, rmax] = DrawRow(f, 0, f.add.add_friend, f.add.help, true);
  if (f.first == 0) {
    const ImVec2 seal(rmin.x + 28 * u, (rmin.y + rmax.y) / 2);
    dl->AddCircleFilled(seal, 17.4f * u, style::Gold(a));
    dl->AddCircleFilled(seal, 16.2f * u, style::GoldLight(a));
    dl->AddCircleFilled(seal, 15 * u, style::GoldDeep(a));
    kitobj028::AddTextCentered(dl, f.title_font, 24 * u, seal, style::White(a), "+");
    if (focus_ == 0) {
      bool hit = false;
      f.Pill(rmax.x - 18 * u, (rmin.y + rmax.y) / 2, f.add.add_friend, true, f.enter_glyph, &hit);
      if (hit && !f.busy) Act(false);
    }
    // DrawRow has just set focus_ to 0 for this click, so a single click selects the row and opens
    // the form. The test of adding_ keeps a click on the pill, which lies inside the row, from
    // acting twice.
    if (f.clicked && f.Inside(rmin, rmax) && !f.busy && focus_ == 0 && !adding_) {
      // A click on the row opens the page.
      Act(false);
    }
  }
  if (f.friends.empty()) {
    dl->AddText(f.body_font, 15 * u, ImVec2(f.list_left, rmax.y + 18 * u), style::NightSoft(a),
                kitobj028::Fit(f.body_font, 15 * u, f.texts.no_friends, f.list_right - f.list_left).c_str());
  }
  // Read once, so that the last-seen times of all rows are measured from the same moment.
  const std::int64_t seconds_now = NowSeconds();
  for (int k = 0; k < static_cast<int>(f.friends.size()); ++k) {
    const vastrel::Friend& friend_ = f.friends[k];
    auto [fmin, fmax] = DrawRow(f, k + 1, friend_.name, overlay::FriendLine(language_, friend_, seconds_now), true);
    if (!f.Shown(k + 1)) continue;
    const style::StatusLight light = !friend_.online ? style::kOff : friend_.busy ? style::kBusy : style::kOnline;
    style::DrawFriendAvatar(dl, ImVec2(fmin.x + 28 * u, (fmin.y + fmax.y) / 2), 17 * u, light, a);
    const bool focused = focus_ == k + 1;
    float right = fmax.x - 18 * u;
    const float middle = (fmin.y + fmax.y) / 2;
    if (friend_.joinable && vastrel::PlaysThisGame(friend_.title_id)) {
      bool hit = false;
      // Moves the right edge past the join button, so the invite button sits beside it, or takes
      // its place when there is none.
      right -= f.Pill(right, middle, f.texts.join, true, focused ? f.enter_glyph : f.no_glyph, &hit) + 10 * u;
      if (hit && !f.busy) {
        // Friend k is row k + 1, after the add-friend row. Act works on the focused row, so the
        // focus moves before the call.
        focus_ = k + 1;
        Act(false);
      }
    }
    if (f.in_room && friend_.online) {
      bool hit = false;
      f.Pill(right, middle, f.texts.invite, false, focused ? f.second_glyph : f.no_glyph, &hit);
      if (hit && !f.busy) {
        focus_ = k + 1;
        Act(true);
      }
    }
  }
}

void VastrelOverlay::DrawInvitations(const Frame& f) {
  if (f.invitations.empty()) f.EmptyText(f.texts.no_invitations, nullptr);
  for (int i = 0; i < static_cast<int>(f.invitations.size()); ++i) {
    const vastrel::Invitation& invitation = f.invitations[i];
    auto [imin, imax] =
        DrawRow(f, i, invitation.from_name, online::FormatText(f.texts.invites_you, invitation.from_name), false);
    if (!f.Shown(i)) continue;
    const bool focused = focus_ == i;
    const float middle = (imin.y + imax.y) / 2;
    bool join_hit = false;
    bool later_hit = false;
    // The right button is drawn first because its width decides where the join button ends: 18
    // units of margin, the width, and a gap of 10.
    const float w =
        f.Pill(imax.x - 18 * f.u, middle, f.texts.not_now, false, focused ? f.second_glyph : f.no_glyph, &later_hit);
    f.Pill(imax.x - 28 * f.u - w, middle, f.texts.join, true, focused ? f.enter_glyph : f.no_glyph, &join_hit);
    if ((join_hit || later_hit) && !f.busy) {
      focus_ = i;
      // The flag doubles as Act's `secondary` argument: "not now" declines the invitation and join
      // accepts it.
      Act(later_hit);
    }
  }
}

// The room's code with its copy button, and join by code.
void VastrelOverlay::DrawRoom(const Frame& f) {
  namespace style = kitobj036;
  const float u = f.u;
  const float list_left = f.list_left, list_top = f.list_top;
  // Runs from left to right along the code's line: after the code, then after the copy button, to
  // where join by code begins. Outside a room that button starts at the left edge, under the empty
  // text.
  float after = list_left;
  if (f.in_room) {
    f.dl->AddText(f.body_font, 16 * u, ImVec2(list_left, list_top + 6 * u), style::NightSoft(f.a), f.texts.room_code);
    const std::string code = vastrel::DisplayCode(f.status.code);
    ImFont* code_font = rex::ui::FontForSize(f.title_font, 48 * u);
    f.dl->AddText(code_font, 48 * u, ImVec2(list_left, list_top + 30 * u), style::Navy(f.a), code.c_str());
    after = list_left + code_font->CalcTextSizeA(48 * u, FLT_MAX, 0, code.c_str()).x + 24 * u;
    const style::SealContent copy_glyph{true, f.pad != nullptr, f.look, rex::input::PadControl::kX, "Ctrl+C", false};
    bool hit = false;
    const float w = f.Measure(f.texts.copy, false, copy_glyph);
    f.Pill(after + w, list_top + 54 * u, f.texts.copy, false, copy_glyph, &hit);
    if (hit) {
      ImGui::SetClipboardText(code.c_str());
      SetMessage(f.texts.copied, false);
    }
    after += w + 24 * u;
  } else {
    f.EmptyText(f.texts.no_room, nullptr);
  }
  bool hit = false;
  const float top = f.in_room ? list_top + 54 * u : list_top + 90 * u;
  const float w = f.Measure(f.texts.join_by_code, true, f.enter_glyph);
  f.Pill((f.in_room ? after : list_left) + w, top, f.texts.join_by_code, true, f.enter_glyph, &hit);
  // On this page the primary action starts closing the panel and asks for the join-by-code
  // callback.
  if (hit) Act(false);
}

// The two volumes, as ten bars each.
void VastrelOverlay::DrawSettings(const Frame& f) {
  namespace style = kitobj036;
  const float u = f.u;
  const int a = f.a;
  const char* names[2] = {f.settings.menu, f.settings.notices};
  const char* helps[2] = {f.settings.menu_help, f.settings.notices_help};
  for (int r = 0; r < 2; ++r) {
    auto [smin, smax] = DrawRow(f, r, names[r], helps[r], false);
    const kitobj034::Group group = r == 0 ? kitobj034::kMenu : kitobj034::kNotices;
    const int volume = kitobj034::Volume(group);
    const float bar_w = 9 * u;
    const float bar_gap = 4 * u;
    const float bars_right = smax.x - 56 * u;
    // Ten bars of 9 units with nine gaps of 4 take 126 units, and 56 more to their right are kept
    // for the number.
    const float bars_left = bars_right - 10 * bar_w - 9 * bar_gap;
    for (int v = 1; v <= 10; ++v) {
      const ImVec2 bmin(bars_left + (v - 1) * (bar_w + bar_gap), smin.y + 16 * u);
      const ImVec2 bmax(bmin.x + bar_w, smax.y - 16 * u);
      if (v <= volume) {
        f.dl->AddRectFilled(bmin, bmax, style::Gold(a), 2 * u);
        f.dl->AddRect(bmin, bmax, style::GoldDeep(a), 2 * u);
      } else {
        f.dl->AddRectFilled(bmin, bmax, style::Gold(50 * a / 255), 2 * u);
        f.dl->AddRect(bmin, bmax, style::Gold(140 * a / 255), 2 * u);
      }
      // Clicking bar v sets the volume to v, so the mouse reaches 1 to 10; silence, 0, takes a
      // step left from 1 on a pad or the keyboard.
      if (f.clicked && f.Inside(bmin, bmax)) {
        focus_ = r;
        if (v != volume) {
          kitobj034::SetVolume(group, v);
          Play(group == kitobj034::kMenu ? kitobj031::kAccept : kitobj031::kNotice);
        }
      }
    }
    kitobj028::AddTextCentered(f.dl, f.title_font, 19 * u, ImVec2(smax.x - 30 * u, (smin.y + smax.y) / 2),
                               style::Ink(a), std::to_string(volume).c_str());
  }
}

// The availability chooser, under the pill.
void VastrelOverlay::DrawAvailabilityChooser(const Frame& f) {
  namespace style = kitobj036;
  ImDrawList* dl = f.dl;
  const float u = f.u;
  const int a = f.a;
  const ImVec2 cmin(f.pmax.x - 34 * u - 330 * u, f.pmin.y + 118 * u);
  const ImVec2 cmax(f.pmax.x - 34 * u, cmin.y + 3 * 62 * u + 20 * u);
  style::DrawCarvedPanel(dl, cmin, cmax, 18 * u, u, static_cast<int>(a * 0.97f), 1.0f, [] {});
  for (int i = 0; i < 3; ++i) {
    const ImVec2 omin(cmin.x + 10 * u, cmin.y + 10 * u + i * 62 * u);
    const ImVec2 omax(cmax.x - 10 * u, omin.y + 58 * u);
    // The pointer takes the focus only while it moves. A mouse resting over an option would
    // otherwise undo every move made with a pad or the keys.
    if (HasInput() && f.Inside(omin, omax) && (f.io.MouseDelta.x != 0 || f.io.MouseDelta.y != 0))
      availability_focus_ = i;
    if (i == availability_focus_) {
      dl->AddRectFilled(omin, omax, style::White(240 * a / 255), 14 * u);
      dl->AddRect(omin, omax, style::Gold(a), 14 * u, 0, 1.6f * u);
    }
    const ImU32 tones[3] = {0xFF9AC746u, 0xFF6A7AF0u, 0xFFB89A8Eu};
    // The tone's own alpha is removed and replaced by the frame's, so the dots fade with the
    // panel.
    dl->AddCircleFilled(ImVec2(omin.x + 18 * u, omin.y + 20 * u), 6 * u, (tones[i] & 0x00FFFFFFu) | (a << 24));
    dl->AddText(f.title_font, 17 * u, ImVec2(omin.x + 34 * u, omin.y + 8 * u), style::Ink(a), f.avail.options[i]);
    dl->AddText(f.body_font, 13 * u, ImVec2(omin.x + 34 * u, omin.y + 32 * u), style::NightSoft(a),
                kitobj028::Fit(f.body_font, 13 * u, f.avail.helps[i], omax.x - omin.x - 44 * u).c_str());
    if (f.clicked && f.Inside(omin, omax)) ChooseAvailability(i);
  }
}

// The hints along the bottom, as the last used input shows them.
void VastrelOverlay::DrawHints(const Frame& f) const {
  namespace style = kitobj036;
  ImDrawList* dl = f.dl;
  const float u = f.u;
  const int a = f.a;
  ImFont* body_font = f.body_font;
  const bool pad = f.pad != nullptr;
  float x = f.pmin.x + 34 * u;
  const float middle = f.pmax.y - 36 * u;
  // Draws a label at `x` and moves `x` past it. The hints are laid out this way from left to
  // right, so the order of the calls is the order on screen.
  auto label_at = [&](const char* label) {
    kitobj028::AddTextMiddleLeft(dl, body_font, 15 * u, ImVec2(x, middle), style::Ink(a), label);
    x += body_font->CalcTextSizeA(15 * u, FLT_MAX, 0, label).x + 20 * u;
  };
  auto hint = [&](rex::input::PadControl control, const char* key, const char* label) {
    if (pad) {
      x += style::VastrelGlyph(dl, f.title_font, ImVec2(x + 11 * u, middle), 22 * u, f.look, control, a);
    } else {
      x += style::VastrelKey(dl, f.title_font, x, middle, 22 * u, key, a);
    }
    x += 6 * u;
    label_at(label);
  };
  if (adding_) {
    if (pad) {
      hint(rex::input::PadControl::kX, "", f.add.erase);
      hint(rex::input::PadControl::kY, "", f.add.shift);
    } else {
      // Without a pad just the key's name is drawn, so the control passed here has no effect.
      hint(rex::input::PadControl::kA, "Tab", "#");
    }
    hint(rex::input::PadControl::kB, "Esc", f.add.back);
    return;
  }
  // Two shoulder glyphs share one label: the left one is drawn bare and the right one brings the
  // text.
  if (pad) {
    x += style::VastrelGlyph(dl, f.title_font, ImVec2(x + 11 * u, middle), 22 * u, f.look,
                             rex::input::PadControl::kLeftShoulder, a);
    x += 4 * u;
    hint(rex::input::PadControl::kRightShoulder, "", f.texts.change_page);
  } else {
    hint(rex::input::PadControl::kA, "Tab", f.texts.change_page);
  }
  const bool unavailable = !f.signed_in && page_ != Page::kSettings;
  // The navigation hint shows where there is more than one row to move between. One friend is
  // enough, because of the add-friend row above, while invitations need two.
  const bool rows = !unavailable && ((page_ == Page::kFriends && !f.friends.empty()) ||
                                     (page_ == Page::kInvitations && f.invitations.size() >= 2) ||
                                     page_ == Page::kSettings);
  if (rows) {
    x += style::VastrelArrowsGlyph(dl, ImVec2(x + 11 * u, middle), 22 * u, pad, true, a) + 6 * u;
    label_at(overlay_texts::NavigateText(language_));
    if (page_ == Page::kSettings) {
      x += style::VastrelArrowsGlyph(dl, ImVec2(x + 11 * u, middle), 22 * u, pad, false, a) + 6 * u;
      label_at(f.settings.adjust);
    }
  }
  hint(rex::input::PadControl::kB, "Esc", f.texts.close);
}

// The whole panel zooms and slides with the opening and closing.
void VastrelOverlay::ZoomPanel(const Frame& f, int first_vertex) const {
  float scale = 1;
  float rise = 0;
  if (closing_since_) {
    // Closing shrinks the panel to 94 percent and lets it sink by 14 units.
    scale = 1 - 0.06f * f.closed;
    rise = 14 * f.u * f.closed;
  } else {
    // t runs from -1 to 0 within 0.32 seconds. The scale starts at 0.9, passes its goal slightly
    // and settles at 1: halfway, at t = -0.5, it is about 1.009 with 3 units of the 24 still to
    // rise.
    const float t = std::clamp(static_cast<float>(f.opened / 0.32), 0.0f, 1.0f) - 1;
    scale = 0.9f + 0.1f * (1 + 2.70158f * t * t * t + 1.70158f * t * t);
    rise = 24 * f.u * -(t * t * t);
  }
  // Once the opening has settled there is nothing to move, and the loop over the vertices is
  // skipped.
  if (scale == 1 && rise == 0) return;
  for (int i = first_vertex; i < f.dl->VtxBuffer.Size; ++i) {
    ImVec2& p = f.dl->VtxBuffer[i].pos;
    p = ImVec2(f.center.x + (p.x - f.center.x) * scale, f.center.y + (p.y - f.center.y) * scale + rise);
  }
}

}  // namespace tolva
