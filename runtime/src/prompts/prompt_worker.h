#pragma once
// Inside the button prompts: the worker, its atlas copies and the prompt
// style it draws. What it reads of the game program comes through a
// PromptHost, so tests can run it on their own memory, pads and clock.
#include <array>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "input/input.h"
#include "prompts/atlases.h"
#include "prompts/button_prompts.h"
#include "prompts/pc_glyphs.h"
#include "rex/cvar.h"
#include "rex/graphics/texture_notices.h"
#include "rex/input/input_system.h"
#include "rex/memory/memory.h"
#include "script/script.h"

REX_DECLARE_FLAG(std::string, controller_icons);

namespace tolva::prompts {

enum class Style : std::uint8_t { kXbox = 0, kPlayStation = 1, kPc = 2 };
// "Xbox", "PlayStation", "keyboard and mouse".
std::string_view StyleName(Style style);

// The pad functions that can be bound to keys.
enum Bind : int {
  kBindA,
  kBindB,
  kBindX,
  kBindY,
  kBindLeftTrigger,
  kBindRightTrigger,
  kBindLeftShoulder,
  kBindRightShoulder,
  kBindStart,
  kBindBack,
  kBindLStickUp,
  kBindLStickDown,
  kBindLStickLeft,
  kBindLStickRight,
  kBindLStickPress,
  kBindRStickUp,
  kBindRStickDown,
  kBindRStickLeft,
  kBindRStickRight,
  kBindRStickPress,
  kBindDpadUp,
  kBindDpadDown,
  kBindDpadLeft,
  kBindDpadRight,
};
inline constexpr int kBindCount = 24;
// The key binding flag of each Bind.
extern const std::array<std::string_view, kBindCount> kBindCvars;

struct Bindings {
  std::array<std::string, kBindCount> keys;  // primary key names
  bool mouse_look = true;                    // the mouse aims: the right stick is drawn as a mouse
};

// The pad button that stands for `button` under the layout; none when it is
// not remappable or nothing acts as it.
std::optional<PadButton> RemappedButton(PadButton button, const rex::input::PadLayout& layout);
// What a keyboard glyph shows for a pad button.
PcPrompt PromptFor(PadButton button, const Bindings& bindings);

struct PromptHost {
  std::span<const AtlasDef> atlases = Atlases();
  std::function<rex::memory::Memory*()> memory;
  std::function<rex::input::InputSystem*()> input_system;  // may answer null
  std::function<script::Menus()> where_in_menus;
  // Empty when no player assignment is installed.
  std::function<std::optional<std::vector<input::PlayerAssignment::Slot>>()> player_slots;
  std::function<std::chrono::steady_clock::time_point()> now;
};

// The texture-created handler: remembers tiled textures of an atlas's size.
void OnTextureCreated(const rex::graphics::CreatedTexture& texture);

class ButtonPrompts::Impl {
 public:
  // Registers the texture handler; starts the worker when asked.
  Impl(PromptHost host, bool start_worker);
  ~Impl();
  Impl(const Impl&) = delete;
  Impl& operator=(const Impl&) = delete;

  // One pass: style, search, validation, rewrite.
  void Tick();

  Style CurrentStyle() const;
  PsModel CurrentPsModel();
  Bindings CurrentBindings();
  std::vector<Block> Draw(const AtlasState& state, const std::vector<Block>& original, Style style,
                          const Bindings& bindings, const rex::input::PadLayout& layout, PsModel model);
  bool Write(rex::memory::Memory* memory, std::uint8_t* base, const AtlasState& state, std::uint32_t physical,
             const std::vector<Block>& blocks);

  const std::vector<AtlasState>& atlases() const { return atlases_; }

 private:
  void Run();
  void Validate(const std::uint8_t* base);
  void CheckCreated(const std::uint8_t* base);
  void Consider(const std::uint8_t* base, std::uint32_t physical, AtlasState& state);
  void MaybeScan(const std::uint8_t* base);
  bool Read(const std::uint8_t* base, const AtlasState& state, std::uint32_t physical,
            std::vector<Block>& out) const;
  bool Matches(const std::uint8_t* base, const AtlasState& state, std::uint32_t physical,
               const std::vector<Block>& blocks) const;

  PromptHost host_;
  std::vector<AtlasState> atlases_;
  Style last_style_ = Style::kXbox;
  std::chrono::steady_clock::time_point last_scan_{};
  std::mutex mutex_;
  std::condition_variable wake_;
  bool stopping_ = false;
  std::thread thread_;
};

}  // namespace tolva::prompts
