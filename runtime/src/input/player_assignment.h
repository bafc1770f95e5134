#pragma once
// Which input device feeds which local player. Outside co-op every device
// plays player 1; from the first move (or the local co-op menu) each
// movable device has an owner, and a player who unplugs a pad is remembered
// so that a pad of the same model can come back to them.
//
// Players are numbered from 0 here; people see "player 1" and "player 2".
#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "rex/input/input_system.h"

namespace tolva::input {

using rex::input::DeviceId;
using rex::input::DeviceInfo;

// The SDK's keyboard-and-mouse device, when it is also marked synthetic.
inline constexpr DeviceId kKeyboardDevice = rex::input::kKeyboardMouseDevice;

class PlayerAssignment final : public rex::input::DeviceAssignment {
 public:
  static constexpr std::uint32_t kMaxLocalPlayers = 2;
  static constexpr int kUnassigned = -1;

  using LogFn = std::function<void(const std::string& line)>;
  using SignedInFn = std::function<void(std::uint32_t mask)>;
  using ConnectedFn = std::function<void(std::uint32_t mask)>;

  struct Slot {
    DeviceInfo device;
    bool keyboard = false;
    int player = 0;  // kUnassigned: nobody's
  };

  // The callbacks run with the assignment's lock held: they must not call
  // back into it.
  PlayerAssignment(LogFn log, SignedInFn signed_in, ConnectedFn connected);
  ~PlayerAssignment() override;

  // Called by the SDK's input handling.
  void OnDevicesChanged(const std::vector<DeviceInfo>& devices) override;
  void DevicesForUser(std::uint32_t user, std::vector<DeviceId>& out) const override;
  void OnActive(std::uint32_t user, DeviceId id) override;

  // One slot per movable device (real pads and the keyboard device), in
  // device order.
  std::vector<Slot> Slots() const;
  // Negative directions move towards nobody, positive towards higher players;
  // a device jumps over players that hold a device of its kind.
  bool Move(DeviceId id, int direction);
  // An unowned real pad to player 0 or 1, when that player has none.
  bool Give(DeviceId id, int player);
  // Bit p: player p lost its pad in co-op and holds nothing now.
  std::uint32_t WaitingPlayers() const;
  std::optional<DeviceInfo> LostDevice(int player) const;
  bool Editing() const;
  // While any holder blocks it the game receives no input from real devices:
  // each menu over the game holds its own block, so closing one of two
  // stacked menus leaves the pads with the other.
  void SetBlocked(bool blocked, const void* holder = nullptr);
  bool Blocked() const;
  void BeginEditing();
  void EndEditing();
  int AvailablePlayers() const;
  int Players() const;

 private:
  static constexpr int kGuestUsers = 4;

  bool IsKeyboard(const DeviceInfo& device) const;
  bool IsMovable(const DeviceInfo& device) const;
  const DeviceInfo* Find(DeviceId id) const;
  int PlayerOf(const DeviceInfo& device) const;
  bool HoldsAnything(int player) const;
  bool HasController(int player) const;
  bool HasKeyboard(int player) const;
  bool Connected(int player) const;
  int Available() const;

  void SetOwner(const DeviceInfo& device, int player);
  void StartCoop();
  void EndCoopIfAlone();
  void ReportSignedIn();
  void Log(const std::string& line) const;

  LogFn log_;
  SignedInFn signed_in_;
  std::uint32_t reported_signed_in_ = 1;
  ConnectedFn connected_;
  std::uint32_t reported_connected_ = 1;

  mutable std::mutex mutex_;
  std::vector<DeviceInfo> devices_;
  bool coop_ = false;
  std::vector<const void*> blockers_;
  bool editing_ = false;
  std::map<DeviceId, int> owner_;
  DeviceId last_used_ = DeviceId::kInvalid;
  std::array<std::optional<DeviceInfo>, kGuestUsers> lost_;
};

// Longest guest profile name, in bytes.
inline constexpr std::size_t kMaxName = 15;
// The name that stands for a person who gave none.
inline constexpr std::string_view kGuestName = "Guest";
// The guest profile name of local player `index`: the name (kGuestName when
// empty) itself for player 0, else cut to leave room for " (index)".
std::string LocalPlayerName(const std::string& name, std::uint32_t index);

}  // namespace tolva::input
