/*
 * Decides which devices the SDK reads for each user, from a map of device to owner that is filled
 * only in co-op. Device changes, moves and gifts update the map, and ReportSignedIn then passes on
 * the two player masks that follow from it, signed in and connected. DevicesForUser answers from
 * the same state, and withholds movable devices while a blocker is listed. The public methods take
 * mutex_, which is not recursive, and the private helpers expect it held: a helper that called a
 * public method would deadlock.
 */
#include "input/player_assignment.h"

#include <algorithm>

namespace tolva::input {
namespace {

std::string PlayerName(int player) {
  if (player == PlayerAssignment::kUnassigned) return "nobody";
  return "player " + std::to_string(player + 1);
}

bool Contains(const std::vector<DeviceInfo>& devices, DeviceId id) {
  return std::any_of(devices.begin(), devices.end(), [id](const DeviceInfo& d) { return d.id == id; });
}

// The longest start of `text` of at most `limit` bytes that does not end
// inside a UTF-8 sequence.
std::string CutBytes(const std::string& text, std::size_t limit) {
  if (text.size() <= limit) return text;
  // text[end] is the first byte left out; while it continues a character, the cut moves back to
  // that character's start. "abé" is 4 bytes: with limit 3, byte 3 is the second half of é, so end
  // becomes 2 and "ab" remains.
  std::size_t end = limit;
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  return text.substr(0, end);
}

}  // namespace

PlayerAssignment::PlayerAssignment(LogFn log, SignedInFn signed_in, ConnectedFn connected)
    : log_(std::move(log)), signed_in_(std::move(signed_in)), connected_(std::move(connected)) {}

PlayerAssignment::~PlayerAssignment() = default;

bool PlayerAssignment::IsKeyboard(const DeviceInfo& device) const {
  return device.id == kKeyboardDevice && device.synthetic;
}

bool PlayerAssignment::IsMovable(const DeviceInfo& device) const {
  return !device.synthetic || IsKeyboard(device);
}

const DeviceInfo* PlayerAssignment::Find(DeviceId id) const {
  for (const DeviceInfo& device : devices_) {
    if (device.id == id) return &device;
  }
  return nullptr;
}

// Outside co-op the map is empty, so 0 is answered before looking there; in co-op a movable device
// missing from the map is nobody's.
int PlayerAssignment::PlayerOf(const DeviceInfo& device) const {
  if (!coop_ || !IsMovable(device)) return 0;
  auto it = owner_.find(device.id);
  return it == owner_.end() ? kUnassigned : it->second;
}

bool PlayerAssignment::HoldsAnything(int player) const {
  return std::any_of(devices_.begin(), devices_.end(),
                     [&](const DeviceInfo& d) { return IsMovable(d) && PlayerOf(d) == player; });
}

bool PlayerAssignment::HasController(int player) const {
  return std::any_of(devices_.begin(), devices_.end(),
                     [&](const DeviceInfo& d) { return !d.synthetic && PlayerOf(d) == player; });
}

bool PlayerAssignment::HasKeyboard(int player) const {
  return std::any_of(devices_.begin(), devices_.end(),
                     [&](const DeviceInfo& d) { return IsKeyboard(d) && PlayerOf(d) == player; });
}

// In co-op player 1 counts as connected even with empty hands, until a pad of theirs has been
// unplugged. Others must hold a device.
bool PlayerAssignment::Connected(int player) const {
  if (!coop_) return player == 0;
  return HoldsAnything(player) || (player == 0 && !lost_[0]);
}

// How many players a device can be moved among. A player 2 who holds a device or lost a pad keeps
// their place: with one pad left and player 2's unplugged, movable is 1 but the result is 2.
int PlayerAssignment::Available() const {
  int movable = static_cast<int>(std::count_if(devices_.begin(), devices_.end(),
                                               [&](const DeviceInfo& d) { return IsMovable(d); }));
  int available = std::min(movable, static_cast<int>(kMaxLocalPlayers));
  if (coop_) {
    for (int p = kGuestUsers - 1; p >= 1; --p) {
      if (HoldsAnything(p) || lost_[p]) {
        available = std::max(available, p + 1);
        break;
      }
    }
  }
  return std::max(available, 1);
}

void PlayerAssignment::Log(const std::string& line) const {
  if (log_) log_(line);
}

void PlayerAssignment::SetOwner(const DeviceInfo& device, int player) {
  if (player == kUnassigned) {
    owner_.erase(device.id);
  } else {
    owner_[device.id] = player;
    // A real pad ends the wait for the lost one. The keyboard does not, so a player who took it
    // meanwhile still gets a pad of the lost model back.
    if (!device.synthetic) lost_[player].reset();
  }
  Log(device.name + " -> " + PlayerName(player));
}

void PlayerAssignment::StartCoop() {
  coop_ = true;
  owner_.clear();
  for (auto& lost : lost_) lost.reset();
  DeviceId kept = DeviceId::kInvalid;
  // Player 1 keeps the pad last played with, or the first real one when that is unknown; the other
  // pads start with nobody.
  if (const DeviceInfo* last = Find(last_used_); last && !last->synthetic) {
    kept = last->id;
  } else {
    for (const DeviceInfo& device : devices_) {
      if (!device.synthetic) {
        kept = device.id;
        break;
      }
    }
  }
  Log("Local co-op starts");
  for (const DeviceInfo& device : devices_) {
    if (IsKeyboard(device) || (!device.synthetic && device.id == kept)) {
      SetOwner(device, 0);
    } else if (IsMovable(device)) {
      Log(device.name + " -> nobody");
    }
  }
}

// Co-op lasts while editing is on, and while a player past the first holds a device or has a lost
// pad that may return.
void PlayerAssignment::EndCoopIfAlone() {
  if (!coop_ || editing_) return;
  for (int p = 1; p < kGuestUsers; ++p) {
    if (HoldsAnything(p) || lost_[p]) return;
  }
  coop_ = false;
  owner_.clear();
  Log("Back to one player: every device plays player 1");
}

// Bit p stands for player p. A player 2 whose pad was unplugged stays signed in but, holding
// nothing, is not connected: the masks are then 3 and 1. Comparing with the last reported masks
// keeps the callbacks silent when nothing changed.
void PlayerAssignment::ReportSignedIn() {
  std::uint32_t signed_in = 1;
  std::uint32_t connected = coop_ ? 0 : 1;
  if (coop_) {
    for (int p = 1; p < kGuestUsers; ++p) {
      if (HoldsAnything(p) || lost_[p]) signed_in |= 1u << p;
    }
    for (int p = 0; p < kGuestUsers; ++p) {
      if (Connected(p)) connected |= 1u << p;
    }
  }
  if (signed_in != reported_signed_in_) {
    reported_signed_in_ = signed_in;
    if (signed_in_) signed_in_(signed_in);
  }
  if (connected != reported_connected_) {
    reported_connected_ = connected;
    if (connected_) connected_(connected);
  }
}

void PlayerAssignment::OnDevicesChanged(const std::vector<DeviceInfo>& devices) {
  std::lock_guard lock(mutex_);
  std::vector<DeviceInfo> old = std::move(devices_);
  devices_ = devices;
  if (!Contains(devices_, last_used_)) last_used_ = DeviceId::kInvalid;
  if (!coop_) return;

  // Losses are recorded before arrivals are looked at, so a pad that comes back under a new id in
  // the same call is matched with its former player.
  for (const DeviceInfo& device : old) {
    if (Contains(devices_, device.id)) continue;
    auto it = owner_.find(device.id);
    if (it == owner_.end()) continue;
    int player = it->second;
    owner_.erase(it);
    Log(device.name + " of " + PlayerName(player) + " disconnected");
    if (!device.synthetic) lost_[player] = device;
  }

  for (const DeviceInfo& device : devices_) {
    if (Contains(old, device.id)) continue;
    if (device.synthetic && !IsKeyboard(device)) continue;
    // Only real pads are remembered as lost, so a keyboard that reappears goes to player 1,
    // whoever held it before.
    if (IsKeyboard(device)) {
      SetOwner(device, HasKeyboard(0) ? kUnassigned : 0);
      continue;
    }
    int taker = kUnassigned;
    // The guid stands for the model, so when two players miss the same model the lower-numbered
    // one is served first. A pad that matches no loss stays unowned until it is moved or given.
    for (int p = 0; p < kGuestUsers; ++p) {
      if (lost_[p] && lost_[p]->guid == device.guid && !HasController(p)) {
        taker = p;
        break;
      }
    }
    SetOwner(device, taker);
  }
  ReportSignedIn();
}

void PlayerAssignment::DevicesForUser(std::uint32_t user, std::vector<DeviceId>& out) const {
  std::lock_guard lock(mutex_);
  out.clear();
  if (user >= kGuestUsers) return;
  const int player = static_cast<int>(user);
  if (!blockers_.empty()) {
    if (!Connected(player)) return;
    for (const DeviceInfo& device : devices_) {
      if (!IsMovable(device)) out.push_back(device.id);
    }
    return;
  }
  for (const DeviceInfo& device : devices_) {
    if (!IsMovable(device)) {
      // Player 1 alone gets the devices that cannot be moved, and not while disconnected: after
      // losing their last pad the list stays empty.
      if (player == 0 && Connected(0)) out.push_back(device.id);
    } else if (PlayerOf(device) == player) {
      out.push_back(device.id);
    }
  }
}

void PlayerAssignment::OnActive(std::uint32_t user, DeviceId id) {
  std::lock_guard lock(mutex_);
  if (user != 0) return;
  if (const DeviceInfo* device = Find(id); device && !device->synthetic) last_used_ = id;
}

std::vector<PlayerAssignment::Slot> PlayerAssignment::Slots() const {
  std::lock_guard lock(mutex_);
  std::vector<Slot> slots;
  for (const DeviceInfo& device : devices_) {
    if (IsMovable(device)) slots.push_back({device, IsKeyboard(device), PlayerOf(device)});
  }
  return slots;
}

bool PlayerAssignment::Move(DeviceId id, int direction) {
  std::lock_guard lock(mutex_);
  const DeviceInfo* found = Find(id);
  if (!found || direction == 0 || !IsMovable(*found)) return false;
  const DeviceInfo& device = *found;
  if (!coop_) StartCoop();

  const int step = direction < 0 ? -1 : 1;
  const int limit = Available();
  // Read after StartCoop, because outside co-op every device answers 0. With pads A and B present
  // and A used last, B is at -1 here; a step of +1 finds player 0 holding A and goes on to 1.
  const int current = PlayerOf(device);
  int target = current + step;
  while (target >= kUnassigned && target < limit) {
    if (target == kUnassigned) break;
    bool free = IsKeyboard(device) ? !HasKeyboard(target) : !HasController(target);
    if (free) break;
    target += step;
  }
  bool ok = target >= kUnassigned && target < limit;
  if (ok && current == 0 && target != 0) {
    // Player 1 is never left without a device.
    ok = std::any_of(devices_.begin(), devices_.end(), [&](const DeviceInfo& d) {
      return d.id != device.id && IsMovable(d) && PlayerOf(d) == 0;
    });
  }
  // A refused first move must not leave co-op on. With the keyboard alone, limit is 1, so +1 stops
  // at target 1 and, unless editing, the co-op started above ends again.
  if (!ok) {
    EndCoopIfAlone();
    return false;
  }
  SetOwner(device, target);
  EndCoopIfAlone();
  ReportSignedIn();
  return true;
}

// Unlike Move this never starts co-op, and it takes no device from its owner.
bool PlayerAssignment::Give(DeviceId id, int player) {
  std::lock_guard lock(mutex_);
  const DeviceInfo* device = Find(id);
  if (!device || !coop_ || device->synthetic || owner_.contains(id)) return false;
  if ((player != 0 && player != 1) || HasController(player)) return false;
  SetOwner(*device, player);
  ReportSignedIn();
  return true;
}

std::uint32_t PlayerAssignment::WaitingPlayers() const {
  std::lock_guard lock(mutex_);
  if (!coop_) return 0;
  std::uint32_t mask = 0;
  for (int p = 0; p < kGuestUsers; ++p) {
    if (lost_[p] && !HoldsAnything(p)) mask |= 1u << p;
  }
  return mask;
}

std::optional<DeviceInfo> PlayerAssignment::LostDevice(int player) const {
  std::lock_guard lock(mutex_);
  if (player < 0 || player >= kGuestUsers || HoldsAnything(player)) return std::nullopt;
  return lost_[player];
}

bool PlayerAssignment::Editing() const {
  std::lock_guard lock(mutex_);
  return editing_;
}

// A holder is listed once however often it blocks, so one release undoes them all. The default
// nullptr is a holder like the others, shared by callers that name none.
void PlayerAssignment::SetBlocked(bool blocked, const void* holder) {
  std::lock_guard lock(mutex_);
  const auto it = std::find(blockers_.begin(), blockers_.end(), holder);
  if (blocked && it == blockers_.end()) blockers_.push_back(holder);
  if (!blocked && it != blockers_.end()) blockers_.erase(it);
}

bool PlayerAssignment::Blocked() const {
  std::lock_guard lock(mutex_);
  return !blockers_.empty();
}

void PlayerAssignment::BeginEditing() {
  std::lock_guard lock(mutex_);
  editing_ = true;
  if (!coop_) StartCoop();
}

void PlayerAssignment::EndEditing() {
  std::lock_guard lock(mutex_);
  // Cleared first, or EndCoopIfAlone would return at once.
  editing_ = false;
  EndCoopIfAlone();
  ReportSignedIn();
}

int PlayerAssignment::AvailablePlayers() const {
  std::lock_guard lock(mutex_);
  return Available();
}

int PlayerAssignment::Players() const {
  std::lock_guard lock(mutex_);
  if (!coop_) return 1;
  for (int p = kGuestUsers - 1; p >= 1; --p) {
    if (HoldsAnything(p)) return p + 1;
  }
  return 1;
}

std::string LocalPlayerName(const std::string& name, std::uint32_t index) {
  // A player who gave no name still gets a profile name, not " (1)".
  if (name.empty()) return LocalPlayerName(std::string(kGuestName), index);
  if (index == 0) return CutBytes(name, kMaxName);
  // For index 1 the suffix takes 4 of the 15 bytes, leaving 11 for the name. The longest index has
  // 10 digits, a suffix of 13 bytes, so the subtraction cannot wrap.
  const std::string suffix = " (" + std::to_string(index) + ")";
  return CutBytes(name, kMaxName - suffix.size()) + suffix;
}

}  // namespace tolva::input
