/*
 * Exercises the UI layer and the guest runtime without a renderer or a real game. The dialog tests
 * share a fixture whose drawer is fed input by hand and stepped one frame at a time; the dialogs
 * write what happens to them into a journal, and the order of its entries is what gets compared.
 * The runtime tests write a fixture XEX into a temporary folder and then call Setup, LoadXexImage
 * and PrepareModuleLaunch, in that order. The remaining tests drive the log sink, the UI thread's
 * queue, key names and binds, the XEX parser, threads and the achievement store directly.
 */
#include <SDL2/SDL.h>
#include <gtest/gtest.h>
#include <spdlog/logger.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <thread>

#include "rex/cvar.h"
#include "rex/memory/memory.h"
#include "rex/runtime.h"
#include "rex/system/kernel_state.h"
#include "rex/ui/imgui_dialog.h"
#include "rex/ui/imgui_drawer.h"
#include "rex/ui/immediate_drawer.h"
#include "rex/ui/keybinds.h"
#include "rex/ui/log_capture_sink.h"
#include "rex/ui/windowed_app_context.h"
#include "rex/testing/xdbf_builder.h"
#include "xex_fixture.h"
#include "xex_image.h"

namespace {

namespace fs = std::filesystem;

// Tests declare this before the Runtime or manager that works in it, so the folder is removed
// after they are destroyed.
struct TempDir {
  fs::path path;
  TempDir() {
    // mkdtemp writes the generated name over the X's, so the pattern has to be a writable array,
    // not a pointer to a literal.
    char pattern[] = "/tmp/rex_ui_test_XXXXXX";
    path = mkdtemp(pattern);
  }
  ~TempDir() { fs::remove_all(path); }
};

// The pattern is the bare message, without time or level, and the trace level lets records of any
// severity through to the sink.
std::shared_ptr<spdlog::logger> CapturingLogger(std::shared_ptr<rex::LogCaptureSink> sink) {
  auto logger = std::make_shared<spdlog::logger>("capture_test", sink);
  logger->set_pattern("%v");
  logger->set_level(spdlog::level::trace);
  return logger;
}

TEST(LogCaptureSink, KeepsTheLast2048RecordsOldestFirst) {
  auto sink = std::make_shared<rex::LogCaptureSink>();
  auto logger = CapturingLogger(sink);
  // One record more than the sink holds. The last one wraps round and overwrites slot 0, so the
  // write position ends at 1 while the generation goes on counting to 2049.
  for (int i = 0; i < 2049; ++i) logger->info("record {}", i);
  EXPECT_EQ(sink->count(), 2048u);
  EXPECT_EQ(sink->write_pos(), 1u);
  EXPECT_EQ(sink->generation(), 2049u);
  // The vector starts with a stale entry to show that CopyEntries replaces the contents instead of
  // appending to them.
  std::vector<rex::LogEntry> entries{{spdlog::level::off, "stale", "stale"}};
  sink->CopyEntries(entries);
  ASSERT_EQ(entries.size(), 2048u);
  EXPECT_EQ(entries.front().text, "record 1");  // record 0 is gone
  EXPECT_EQ(entries.back().text, "record 2048");
  EXPECT_EQ(entries.back().category, "capture_test");
  EXPECT_EQ(entries.back().level, spdlog::level::info);

  for (int i = 0; i < 3000; ++i) logger->warn("more");
  // 2049 + 3000: the generation counts records ever written, so it tells a reader that something
  // changed even when the count stays at 2048.
  EXPECT_EQ(sink->generation(), 5049u);
  EXPECT_EQ(sink->count(), 2048u);
}

// Carriage returns and line feeds are stripped from the end in any mixture, while a line feed
// inside the message stays. A message made of nothing else still gives one entry, with empty text.
TEST(LogCaptureSink, StripsEveryTrailingLineEnd) {
  struct Case {
    const char* message;
    const char* stored;
  };
  const Case cases[] = {
      {"plain", "plain"},
      {"ends\r\n\r\n", "ends"},
      {"\r\n\r\n", ""},
      {"mixed\n\r\n\r", "mixed"},
      {"inner\nline\n", "inner\nline"},
  };
  for (const auto& c : cases) {
    // A new sink per case, so that the single entry found is this case's.
    auto sink = std::make_shared<rex::LogCaptureSink>();
    CapturingLogger(sink)->error("{}", c.message);
    std::vector<rex::LogEntry> entries;
    sink->CopyEntries(entries);
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].text, c.stored) << c.message;
  }
}

// Covers both queues in a single pump. The expected order shows that a call made on the UI thread
// is queued too, and that work posted during the drain still runs in that drain.
TEST(WindowedAppContext, RunsPostedWorkOnTheUIThreadInOrder) {
  rex::ui::SDLWindowedAppContext context;
  ASSERT_TRUE(context.Initialize());
  EXPECT_FALSE(context.has_exit_code());
  // INT32_MIN stands for "no exit code yet", which leaves 0 free to mean a normal quit.
  EXPECT_EQ(context.exit_code(), INT32_MIN);
  EXPECT_TRUE(context.IsInUIThread());

  std::vector<std::string> ran;
  std::atomic<bool> off_thread{false};
  // Posted first but expected last: deferred work waits until the ordinary queue is empty,
  // including what that queue gained while running.
  context.CallInUIThreadDeferred([&] { ran.push_back("deferred"); });
  context.CallInUIThread([&] {
    ran.push_back("first");
    // Appended behind the worker's call, which is already queued by the time this runs. Run on the
    // spot, it would come second in the list instead of third.
    context.CallInUIThread([&] { ran.push_back("posted while running"); });
  });
  // The join comes before the pump, so posting from another thread must not wait for the work to
  // run; if it did, this would deadlock.
  std::thread([&] {
    off_thread = !context.IsInUIThread();
    context.CallInUIThread([&] { ran.push_back(context.IsInUIThread() ? "from thread, on UI" : "wrong"); });
  }).join();
  context.PumpOnce();
  EXPECT_TRUE(off_thread);
  EXPECT_EQ(ran, (std::vector<std::string>{"first", "from thread, on UI", "posted while running", "deferred"}));

  // After the final drain nothing posted later runs.
  context.ExecutePendingFunctionsFromUIThread(true);
  bool late = false;
  // Posting is still allowed here, but the work is dropped: the next drain, which would otherwise
  // run it, finds nothing.
  context.CallInUIThread([&] { late = true; });
  context.ExecutePendingFunctionsFromUIThread();
  EXPECT_FALSE(late);
}

TEST(WindowedAppContext, MessageLoopEndsOnQuitWithCodeZero) {
  rex::ui::SDLWindowedAppContext context;
  ASSERT_TRUE(context.Initialize());
  // The worker may post before the loop has started or while it is waiting. Either way the quit
  // has to reach the loop, or the test hangs.
  std::thread worker([&] { context.CallInUIThread([&] { context.QuitFromUIThread(); }); });
  EXPECT_EQ(context.RunMainMessageLoop(), 0);
  worker.join();
  // A code set explicitly replaces the zero that quitting gave.
  context.SetExitCode(3);
  EXPECT_EQ(context.exit_code(), 3);
}

TEST(KeyNames, CoverBindsAndBindingTokens) {
  using rex::ui::VirtualKey;
  EXPECT_EQ(rex::ui::KeyFromName("F3"), rex::ui::KeyFromScancode(SDL_SCANCODE_F3));
  EXPECT_EQ(rex::ui::KeyFromName("Backtick"), rex::ui::KeyFromScancode(SDL_SCANCODE_GRAVE));
  EXPECT_EQ(rex::ui::KeyFromName("LMB"), VirtualKey::kMouseLeft);
  EXPECT_EQ(rex::ui::KeyFromName("WheelDown"), VirtualKey::kWheelDown);
  EXPECT_EQ(rex::ui::KeyFromName("f3"), std::nullopt);  // names are exact
  EXPECT_EQ(rex::ui::KeyFromName(""), std::nullopt);
  // The names of modifier keys do not tell left from right. KeyFromName can return just one key
  // for "Shift", so an event's key is compared through KeyNameMatches, which accepts either side.
  EXPECT_TRUE(rex::ui::KeyNameMatches("Shift", rex::ui::KeyFromScancode(SDL_SCANCODE_RSHIFT)));
  EXPECT_EQ(rex::ui::KeyName(rex::ui::KeyFromScancode(SDL_SCANCODE_RCTRL)), "Ctrl");
  EXPECT_EQ(rex::ui::KeyName(rex::ui::KeyFromScancode(SDL_SCANCODE_LEFTBRACKET)), "LBracket");
  // Every token a keyboard binding may hold.
  for (const char* token :
       {"A", "Z", "0", "9", "F2", "F12", "Space", "Tab", "Shift", "Ctrl", "Alt", "CapsLock", "Backtick",
        "Minus", "Plus", "Comma", "Period", "Semicolon", "Slash", "Backslash", "LBracket", "RBracket",
        "Quote", "Insert", "Home", "End", "PageUp", "PageDown", "Numpad0", "Numpad9", "NumpadPlus",
        "NumpadMinus", "NumpadStar", "NumpadSlash", "RMB", "MMB", "Mouse4", "Mouse5", "WheelUp"}) {
    EXPECT_TRUE(rex::ui::KeyFromName(token).has_value()) << token;
  }
}

// Makes a new event for each press, because ProcessKeyEvent writes its result into the event's
// handled field.
rex::ui::KeyEvent Key(int scancode, bool repeat = false) {
  rex::ui::KeyEvent e;
  e.key = rex::ui::KeyFromScancode(scancode);
  e.repeat = repeat;
  return e;
}

// Registering a bind also creates a flag of the same name whose value is the key's name. Changing
// that flag moves the bind, and unregistering removes both.
TEST(KeyBinds, RunOnKeyDownAndFollowTheirFlag) {
  int presses = 0;
  rex::ui::RegisterBind("bind_test_toggle", "F3", "Toggle test", [&] { ++presses; });
  ASSERT_NE(rex::cvar::GetFlagInfo("bind_test_toggle"), nullptr);
  EXPECT_EQ(rex::cvar::GetFlagInfo("bind_test_toggle")->category, "Binds");
  EXPECT_EQ(rex::cvar::GetFlagByName("bind_test_toggle"), "F3");

  auto f3 = Key(SDL_SCANCODE_F3);
  rex::ui::ProcessKeyEvent(f3);
  EXPECT_EQ(presses, 1);
  EXPECT_TRUE(f3.handled);
  // Auto-repeat of a held key must not fire the bind again, or holding F3 would flip a toggle back
  // and forth.
  auto repeat = Key(SDL_SCANCODE_F3, true);
  rex::ui::ProcessKeyEvent(repeat);
  // No bind uses F4 yet, so the event stays unhandled and is left for others.
  auto other = Key(SDL_SCANCODE_F4);
  rex::ui::ProcessKeyEvent(other);
  EXPECT_EQ(presses, 1);
  EXPECT_FALSE(other.handled);

  // The configuration file rebinds through the flag.
  ASSERT_TRUE(rex::cvar::SetFlagByName("bind_test_toggle", "F4"));
  // The key that was ignored above now fires, without the bind being registered again.
  auto f4 = Key(SDL_SCANCODE_F4);
  rex::ui::ProcessKeyEvent(f4);
  EXPECT_EQ(presses, 2);

  rex::ui::UnregisterBind("bind_test_toggle");
  EXPECT_EQ(rex::cvar::GetFlagInfo("bind_test_toggle"), nullptr);
  auto after = Key(SDL_SCANCODE_F4);
  rex::ui::ProcessKeyEvent(after);
  EXPECT_EQ(presses, 2);
}

// The flag exists before the bind does, so its value F6 wins over the default F1 passed to
// RegisterBind. Unregistering removes a flag only when the bind created it.
TEST(KeyBinds, ABindMayUseAFlagThatAlreadyExists) {
  int presses = 0;
  ASSERT_TRUE(rex::cvar::SetFlagByName("bind_vastrel_overlay", "F6"));
  rex::ui::RegisterBind("bind_vastrel_overlay", "F1", "Open the overlay", [&] { ++presses; });
  auto f6 = Key(SDL_SCANCODE_F6);
  rex::ui::ProcessKeyEvent(f6);
  EXPECT_EQ(presses, 1);
  rex::ui::UnregisterBind("bind_vastrel_overlay");
  EXPECT_NE(rex::cvar::GetFlagInfo("bind_vastrel_overlay"), nullptr);  // the layer's flag stays
}

// A dialog that records what the drawer does with it.
struct Journal {
  std::vector<std::string> events;
};

class RecordingDialog : public rex::ui::ImGuiDialog {
 public:
  // The base constructor registers the dialog with the drawer, which is why tests can call new and
  // drop the pointer.
  RecordingDialog(rex::ui::ImGuiDrawer* drawer, Journal& journal, std::string name, bool on_top = false)
      : ImGuiDialog(drawer), journal_(journal), name_(std::move(name)), on_top_(on_top) {}
  // Deletion is logged apart from OnClose so that the journal can tell a requested close from a
  // plain delete.
  ~RecordingDialog() override { journal_.events.push_back(name_ + " deleted"); }
  bool DrawsOnTop() const override { return on_top_; }
  void OnShow() override { journal_.events.push_back(name_ + " shown"); }
  void OnClose() override { journal_.events.push_back(name_ + " closed"); }
  void OnDraw(ImGuiIO&) override {
    journal_.events.push_back(name_ + " drawn");
    if (on_draw) on_draw();
  }
  // Optional hook that runs inside the frame, after "drawn" is logged. There the drawer's ImGui
  // context is current, so it may query ImGui or create and close dialogs.
  std::function<void()> on_draw;

 private:
  Journal& journal_;
  std::string name_;
  bool on_top_;
};

// Steps a drawer by hand, with no window. The immediate drawer is declared before the ImGui drawer
// that points to it, so it is destroyed after it.
class HeadlessDrawer : public ::testing::Test {
 protected:
  void Frame() { drawer.RunFrame(&immediate, 1280, 720); }
  double now = 0;
  rex::ui::SDLImmediateDrawer immediate;  // no renderer bound: draws nothing
  rex::ui::ImGuiDrawer drawer{nullptr, 64};
  Journal journal;
  void SetUp() override {
    drawer.SetImmediateDrawer(&immediate);
    // Time moves on by a sixtieth of a second at each reading instead of following the real clock,
    // so the results do not depend on how fast the test runs.
    drawer.SetClock([this] { return now += 1.0 / 60; });
  }
};

TEST_F(HeadlessDrawer, DrawsBottomDialogsThenTopOnesInCreationOrder) {
  // Created first but drawn last: DrawsOnTop outranks creation order, which then decides among
  // dialogs of the same kind.
  new RecordingDialog(&drawer, journal, "top", true);
  auto* a = new RecordingDialog(&drawer, journal, "a");
  new RecordingDialog(&drawer, journal, "b");
  Frame();
  EXPECT_EQ(journal.events, (std::vector<std::string>{"a shown", "a drawn", "b shown", "b drawn", "top shown",
                                                      "top drawn"}));
  journal.events.clear();
  // Deleting directly (UI thread, outside a frame) unregisters without OnClose.
  delete a;
  Frame();
  // There are no "shown" entries this time: OnShow comes once, just before a dialog's first draw.
  EXPECT_EQ(journal.events, (std::vector<std::string>{"a deleted", "b drawn", "top drawn"}));
  EXPECT_EQ(drawer.dialog_count(), 2u);
  EXPECT_EQ(rex::ui::ImmediateDrawer::LiveTextureCount(), 1);  // the font atlas
}

TEST_F(HeadlessDrawer, CloseTakesEffectAfterTheFrameThenTheDrawerDeletes) {
  // Close only marks the dialog. The frame in progress finishes, "next" included, and then OnClose
  // runs and the drawer deletes the object, so the pointer must not be used after that frame.
  auto* closing = new RecordingDialog(&drawer, journal, "closing");
  auto* next = new RecordingDialog(&drawer, journal, "next");
  RecordingDialog* created = nullptr;
  closing->on_draw = [&] {
    closing->Close();
    // Made during a frame: first drawn in the next one.
    if (!created) created = new RecordingDialog(&drawer, journal, "created");
  };
  Frame();
  EXPECT_EQ(journal.events, (std::vector<std::string>{"closing shown", "closing drawn", "next shown", "next drawn",
                                                      "closing closed", "closing deleted"}));
  journal.events.clear();
  // The new dialog is missing from the frame that created it, so adding to the list while it is
  // being drawn does not disturb the walk over it.
  Frame();
  EXPECT_EQ(journal.events, (std::vector<std::string>{"next drawn", "created shown", "created drawn"}));
  // Close from another thread: nothing is drawn for it any more.
  journal.events.clear();
  std::thread([&] { next->Close(); }).join();
  // The drawer must keep asking for frames here, since the close requested by the other thread is
  // carried out by a frame.
  EXPECT_TRUE(drawer.NeedsContinuousPaint());
  // OnClose and the deletion happen inside this call, on the thread that runs the frame and not on
  // the one that called Close.
  Frame();
  EXPECT_EQ(journal.events, (std::vector<std::string>{"created drawn", "next closed", "next deleted"}));
}

// ImGui looks at key and button state once per frame, so a press and release delivered together
// would cancel out. The drawer queues events and spreads them over frames, and this test records
// what each frame saw.
TEST_F(HeadlessDrawer, EventsBetweenTwoFramesReachImGuiInOrderOneChangePerFrame) {
  auto* dialog = new RecordingDialog(&drawer, journal, "input");
  const int tab = 43, shift = 225, a = 4;  // SDL scancodes
  std::vector<std::string> seen;
  dialog->on_draw = [&] {
    const ImGuiIO& io = ImGui::GetIO();
    std::string frame;
    // The false turns off ImGui's own key repeat, so a held key counts as one press.
    if (ImGui::IsKeyPressed(tab, false)) frame += io.KeyShift ? "shift+tab " : "tab ";
    if (ImGui::IsKeyReleased(tab)) frame += "tab up ";
    if (ImGui::IsKeyPressed(a, false)) frame += "a ";
    if (ImGui::IsKeyReleased(a)) frame += "a up ";
    for (ImWchar c : io.InputQueueCharacters) frame += std::string("typed ") + static_cast<char>(c) + " ";
    if (ImGui::IsMouseClicked(0)) frame += "click at " + std::to_string(static_cast<int>(io.MousePos.x)) + " ";
    if (ImGui::IsMouseReleased(0)) frame += "release ";
    seen.push_back(frame);
  };
  // Modifiers travel with each event instead of being looked up when the frame runs, when they may
  // have changed.
  auto key = [&](int code, bool down, std::uint32_t modifiers) {
    rex::ui::KeyEvent e;
    e.key = static_cast<rex::ui::VirtualKey>(code);
    e.modifiers = modifiers;
    down ? drawer.OnKeyDown(e) : drawer.OnKeyUp(e);
  };
  Frame();
  // Drops what the opening frame recorded, so the list begins with the first frame that has queued
  // events.
  seen.clear();
  // Shift+Tab: the Tab press is read with Shift held, though Shift is up before the frame.
  key(shift, true, rex::ui::kModShift);
  key(tab, true, rex::ui::kModShift);
  key(tab, false, rex::ui::kModShift);
  key(shift, false, 0);
  // A tap on a touchpad: both button events, then a move away.
  rex::ui::MouseEvent m;
  m.button = rex::ui::MouseEvent::Button::kLeft;
  m.x = 300;
  // Pressed and released at 300 and then moved to 900, all before a frame. If the frame used the
  // latest position, the click would land at 900.
  drawer.OnMouseDown(m);
  drawer.OnMouseUp(m);
  m.x = 900;
  drawer.OnMouseMove(m);
  // A typed letter comes after its key's press, before its release.
  key(a, true, 0);
  rex::ui::KeyEvent text;
  text.text = "a";
  drawer.OnKeyChar(text);
  key(a, false, 0);
  // Seven frames are needed to work through the queue; the eighth reads empty, which shows that
  // nothing is left over or delivered twice. The first takes Shift and Tab down and stops at Tab's
  // release, the second reports that release, and the third has the click.
  for (int i = 0; i < 8; ++i) Frame();
  // Each frame takes events up to the first that would undo one it took or
  // change the modifiers under a key it took; the click lands where it was.
  EXPECT_EQ(seen, (std::vector<std::string>{"shift+tab ", "tab up ", "click at 300 ", "release ", "a ", "typed a ",
                                            "a up ", ""}));
}

// A menu that reads keys, as the game's menus do, and closes on Escape.
class KeyMenu : public rex::ui::ImGuiDialog {
 public:
  KeyMenu(rex::ui::ImGuiDrawer* drawer, Journal& journal, std::string name, bool takes = true)
      : ImGuiDialog(drawer), journal_(journal), name_(std::move(name)), takes_(takes) {}
  bool TakesInput() const override { return takes_; }
  void OnClose() override { journal_.events.push_back(name_ + " closed"); }
  void OnDraw(ImGuiIO&) override {
    // DrawingDialogHasInput answers for the dialog being drawn at the moment, so it belongs inside
    // OnDraw. It does not consider whether that dialog wants input, hence the separate test of
    // takes_.
    const bool input = takes_ && rex::ui::DrawingDialogHasInput();
    if (input && ImGui::IsKeyPressed(40, false)) journal_.events.push_back(name_ + " return");  // SDL's Return
    // Closing in the middle of a draw is fine because the drawer deletes the dialog after the
    // frame; "closed" is logged then.
    if (input && ImGui::IsKeyPressed(41, false)) Close();                                        // and Escape
  }

 private:
  Journal& journal_;
  std::string name_;
  bool takes_;
};

// Input goes to the newest menu whose TakesInput is true. The clock is newest of all, yet it must
// not block the overlay beneath it.
TEST_F(HeadlessDrawer, OnlyTheTopmostMenuThatReadsInputActsOnAPress) {
  new KeyMenu(&drawer, journal, "versus");
  auto* overlay = new KeyMenu(&drawer, journal, "overlay");
  auto* clock = new KeyMenu(&drawer, journal, "clock", false);  // reads no input: never in the way
  auto press = [&](int code) {
    rex::ui::KeyEvent e;
    e.key = static_cast<rex::ui::VirtualKey>(code);
    drawer.OnKeyDown(e);
    drawer.OnKeyUp(e);
    // Press and release take a frame each, so three frames finish the tap before the next one is
    // queued.
    for (int i = 0; i < 3; ++i) Frame();
  };
  // One frame before any press, because a menu opened above another gets input only after it has
  // been drawn on top.
  Frame();
  press(40);
  EXPECT_EQ(journal.events, (std::vector<std::string>{"overlay return"}));
  EXPECT_TRUE(overlay->HasInput());
  // Escape closes the top one; the one under it gets the next press, and the next Escape.
  press(41);
  EXPECT_EQ(journal.events, (std::vector<std::string>{"overlay return", "overlay closed"}));
  press(40);
  press(41);
  EXPECT_EQ(journal.events,
            (std::vector<std::string>{"overlay return", "overlay closed", "versus return", "versus closed"}));
  // Just the clock is left, since both menus were deleted after closing.
  EXPECT_EQ(drawer.dialog_count(), 1u);
  // HasInput is true even though this dialog takes none: it says that no menu above claims the
  // input, not that the dialog will use it.
  EXPECT_TRUE(clock->HasInput());
}

// A menu another player's game opens over the one the player is using, with
// the player's press already on its way: the press was meant for the menu
// that was there, so neither acts on it; the new one takes the next.
TEST_F(HeadlessDrawer, AMenuOpenedOverAnotherTakesInputOnceDrawnOnTop) {
  new KeyMenu(&drawer, journal, "overlay");
  Frame();
  auto queue = [&](int code) {
    rex::ui::KeyEvent e;
    e.key = static_cast<rex::ui::VirtualKey>(code);
    drawer.OnKeyDown(e);
    drawer.OnKeyUp(e);
  };
  // Queued while the overlay is the sole menu, but delivered in the first frame that also draws
  // the new one.
  queue(40);
  auto* versus = new KeyMenu(&drawer, journal, "versus");
  Frame();
  // Still false after its first frame, which is the frame that carried the press. The overlay
  // ignored it too, having a menu above it by then.
  EXPECT_FALSE(versus->HasInput());
  // Finishes the tap and shows that the press is lost, not kept for the new menu.
  for (int i = 0; i < 3; ++i) Frame();
  EXPECT_EQ(journal.events, std::vector<std::string>{});
  EXPECT_TRUE(versus->HasInput());
  queue(40);
  for (int i = 0; i < 3; ++i) Frame();
  EXPECT_EQ(journal.events, (std::vector<std::string>{"versus return"}));
  // Alone over the game a new menu takes its first frame's press.
  queue(41);
  for (int i = 0; i < 3; ++i) Frame();
  // The first Escape closed "versus" and handed input back to the overlay, so a second is needed
  // to close that.
  queue(41);
  for (int i = 0; i < 3; ++i) Frame();
  ASSERT_EQ(drawer.dialog_count(), 0u);
  // The same order as before, press first and menu second, but with no dialog underneath that
  // could have been the target. One frame is therefore enough for the menu to act.
  queue(40);
  new KeyMenu(&drawer, journal, "connection");
  Frame();
  EXPECT_EQ(journal.events, (std::vector<std::string>{"versus return", "versus closed", "overlay closed",
                                                      "connection return"}));
}

// Each way of refusing an image has its own message, and the tests compare the text, so rewording
// one in the parser breaks them.
TEST(XexImage, ParsesFixtureImagesAndRefusesBadOnes) {
  rex::testing::XexShape layout;
  auto good = rex::testing::MakeXex(layout);
  std::string why;
  auto image = rex::xex::Parse(good, &why);
  ASSERT_TRUE(image) << why;
  EXPECT_EQ(image->load_address, 0x82000000u);
  EXPECT_EQ(image->entry_point, 0x82000100u);
  EXPECT_EQ(image->title_id, 0x4D5307E6u);
  EXPECT_EQ(image->image_size, 0x200u);

  struct Case {
    std::function<void(std::vector<std::uint8_t>&)> damage;
    const char* why;
  };
  // The offsets follow the header: the count of optional headers is at 20 and the entries, a key
  // and a value of four bytes each, start at 24. So 24 + 4 is the first entry's value, here the
  // file offset of the format info. With 0xFFFFFFF0 there, adding 16 in 32 bits would wrap to 0,
  // and a bounds check done that way would let it pass.
  const Case cases[] = {
      {[](auto& f) { f[0] = 'Y'; }, "not an XEX2 image"},
      {[](auto& f) { f.resize(20); }, "truncated header"},
      {[](auto& f) { rex::testing::Put32(f, 20, 0x10000000); }, "header count past the end of the file"},
      {[](auto& f) { f.resize(f.size() - 1); }, "image data past the end of the file"},
      {[](auto& f) { rex::testing::Put32(f, 24 + 4, 0xFFFFFFF0); }, "file format info out of bounds"},
  };
  for (const auto& c : cases) {
    // Damage is done to a copy, so every case starts from the good image and has one fault.
    auto bytes = good;
    c.damage(bytes);
    EXPECT_FALSE(rex::xex::Parse(bytes, &why));
    EXPECT_EQ(why, c.why);
  }
  layout.encryption = 1;
  EXPECT_FALSE(rex::xex::Parse(rex::testing::MakeXex(layout), &why));
  EXPECT_EQ(why, "encrypted image");
  // Reset first, so that compression is the sole reason left for a refusal.
  layout.encryption = 0;
  layout.compression = 1;
  EXPECT_FALSE(rex::xex::Parse(rex::testing::MakeXex(layout), &why));
  EXPECT_EQ(why, "compressed image");
}

// The guest entry is a plain function with a fixed signature and can capture nothing, so it
// reports through these. They are atomic because the guest thread writes them and the test thread
// reads them.
std::atomic<std::uint32_t> entry_stack{0};
std::atomic<std::uint32_t> entry_read{0};

// Stands in for recompiled guest code. r1 is the PowerPC stack pointer, and base is the host
// address to which guest addresses are added.
extern "C" void ui_test_entry(PPCContext& ctx, std::uint8_t* base) {
  entry_stack = ctx.r1.u32;
  entry_read = rex::memory::Load<std::uint32_t>(base, 0x82000000);
}

TEST(Runtime, LoadsTheImageAndRunsItsEntryOnTheGuestMainThread) {
  TempDir dir;
  rex::testing::XexShape layout;
  // Bytes 0 and 3 of the image, with zeros between, read as the big-endian word 0x12000034. A load
  // that skipped the byte swap would give 0x34000012 on a little-endian host.
  layout.image[0] = 0x12;
  layout.image[3] = 0x34;
  rex::testing::WriteXex(dir.path / "game" / "default.xex", layout);
  // Ties the image's entry point, 0x82000100, to the host function above; the zero pair closes the
  // table.
  const rex::PPCFuncMapping mappings[] = {{0x82000100, ui_test_entry}, {0, nullptr}};
  rex::PPCImageInfo info;
  info.func_mappings = mappings;

  rex::Runtime runtime(dir.path / "game", dir.path / "user");
  ASSERT_EQ(runtime.Setup(info, rex::RuntimeConfig{}), rex::X_STATUS_SUCCESS);
  EXPECT_EQ(rex::system::kernel_state(), runtime.kernel_state());
  EXPECT_FALSE(runtime.PrepareModuleLaunch());  // nothing loaded yet
  EXPECT_EQ(runtime.LoadXexImage("game:\\missing.xex"), rex::X_STATUS_NO_SUCH_FILE);
  // On the host this path would lead back to the same file. It is refused all the same, so a guest
  // path cannot climb above its root.
  EXPECT_EQ(runtime.LoadXexImage("game:\\..\\game\\default.xex"), rex::X_STATUS_NO_SUCH_FILE);
  ASSERT_EQ(runtime.LoadXexImage("game:\\default.xex"), rex::X_STATUS_SUCCESS);
  EXPECT_EQ(runtime.kernel_state()->title_id(), 0x4D5307E6u);

  auto thread = runtime.PrepareModuleLaunch();
  ASSERT_TRUE(thread);
  EXPECT_FALSE(thread->signalled());  // starts suspended
  thread->Resume();
  // Returning from Wait means the entry function has ended, so both values below are final.
  thread->Wait();
  EXPECT_EQ(entry_read.load(), 0x12000034u);
  EXPECT_GE(entry_stack.load(), 0x40000000u);
  EXPECT_LT(entry_stack.load(), 0x80000000u);
}

// A title's data is found by resource name, which must be the title id in hex. Data that is absent
// or belongs to another title leaves the XDBF invalid and the achievement list empty, but the load
// still succeeds.
TEST(Runtime, TakesTheTitlesXdbfDataFromTheImage) {
  TempDir dir;
  rex::testing::XexShape layout;
  layout.xdbf = rex::testing::XdbfBuilder().Achievements({{.id = 7, .gamerscore = 15}}).Build();
  rex::testing::WriteXex(dir.path / "with" / "default.xex", layout);
  rex::testing::WriteXex(dir.path / "without" / "default.xex", {});
  layout.xdbf_name = "11111111";  // another title's data
  rex::testing::WriteXex(dir.path / "other" / "default.xex", layout);
  const std::pair<const char*, std::size_t> cases[] = {{"with", 1}, {"without", 0}, {"other", 0}};
  for (const auto& [folder, achievements] : cases) {
    // A new Runtime for each folder, so achievements registered by one title cannot show up in the
    // next.
    rex::Runtime runtime(dir.path / folder);
    ASSERT_EQ(runtime.Setup(rex::RuntimeConfig{}), rex::X_STATUS_SUCCESS);
    ASSERT_EQ(runtime.LoadXexImage("game:\\default.xex"), rex::X_STATUS_SUCCESS) << folder;
    const auto& xdbf = runtime.kernel_state()->title_xdbf();
    EXPECT_EQ(xdbf.is_valid(), achievements > 0) << folder;
    EXPECT_EQ(xdbf.GetAchievements().size(), achievements) << folder;
    // The title's own achievements are in the store.
    EXPECT_EQ(runtime.kernel_state()->achievement_manager()->List().size(), achievements) << folder;
  }
}

// One bad entry is dropped and the image still parses, whereas a table that cannot be read at all
// refuses the whole image.
TEST(XexImage, LeavesOutResourcesOutsideTheImage) {
  rex::testing::XexShape layout;
  layout.xdbf = {1, 2, 3, 4};
  auto bytes = rex::testing::MakeXex(layout);
  std::string why;
  auto image = rex::xex::Parse(bytes, &why);
  ASSERT_TRUE(image) << why;
  ASSERT_EQ(image->resources.size(), 1u);
  EXPECT_EQ(image->resources[0].name, "4D5307E6");
  EXPECT_EQ(image->resources[0].size, 4u);
  // The fixture's resource table is at 0x380 and begins with its own length. The entry follows
  // with an eight-character name at +4, its address at +12 and its size at +16.
  rex::testing::Put32(bytes, 0x380 + 16, 0x10000);  // the size now reaches past the image
  image = rex::xex::Parse(bytes, &why);
  ASSERT_TRUE(image) << why;
  EXPECT_TRUE(image->resources.empty());
  rex::testing::Put32(bytes, 0x380, 0x7FFFFFF0);  // the table itself past the file
  EXPECT_FALSE(rex::xex::Parse(bytes, &why));
  EXPECT_EQ(why, "resource info out of bounds");
}

// The image itself is sound, so loading succeeds. The empty function table matters only at launch,
// where the missing entry shows as a null thread.
TEST(Runtime, AnEntryWithoutRecompiledCodeGivesNoThread) {
  TempDir dir;
  rex::testing::WriteXex(dir.path / "default.xex", {});
  rex::Runtime runtime(dir.path);
  ASSERT_EQ(runtime.Setup(rex::PPCImageInfo{}, rex::RuntimeConfig{}), rex::X_STATUS_SUCCESS);
  ASSERT_EQ(runtime.LoadXexImage("d:\\default.xex"), rex::X_STATUS_SUCCESS);
  EXPECT_FALSE(runtime.PrepareModuleLaunch());
}

TEST(XThread, RunsOnlyOnceResumedAndSignalsAtItsEnd) {
  std::atomic<int> runs{0};
  {
    // Dropping the last reference to a thread that was never resumed destroys it without running
    // its body.
    rex::system::object_ref<rex::system::XThread> never(new rex::system::XThread("never", [&] { ++runs; }));
  }
  EXPECT_EQ(runs, 0);
  rex::system::object_ref<rex::system::XThread> thread(new rex::system::XThread("once", [&] { ++runs; }));
  auto second = thread;  // a second reference keeps it alive
  // Starts at a value Resume would not report, to prove that it is written. The 1 that comes back
  // is the suspend count before the call.
  std::uint32_t previous = 99;
  thread->Resume(&previous);
  EXPECT_EQ(previous, 1u);
  second->Wait();
  EXPECT_EQ(runs, 1);
}

// An id can be registered once and unlocked once. A repeated unlock and an unknown id both return
// false, and neither reaches the callback, so it sees 7 a single time.
TEST(Achievements, UnlockOnceAndNotifyRegisteredCallbacks) {
  rex::system::AchievementManager manager;
  ASSERT_TRUE(manager.Register({.id = 7, .label = "Seven"}));
  EXPECT_FALSE(manager.Register({.id = 7, .label = "Again"}));
  std::vector<std::uint32_t> seen;
  const auto handle = manager.RegisterNotificationCallback([&](const auto& e) { seen.push_back(e.achievement.id); });
  EXPECT_NE(handle, 0u);
  EXPECT_TRUE(manager.Unlock(7, true));
  EXPECT_FALSE(manager.Unlock(7, true));
  EXPECT_FALSE(manager.Unlock(8, true));
  manager.UnregisterNotificationCallback(handle);
  EXPECT_EQ(seen, std::vector<std::uint32_t>{7});
  ASSERT_EQ(manager.List().size(), 1u);
  // An achievement with no unlock time counts as 0 here and fails along with one whose time was
  // never filled in.
  EXPECT_GT(manager.List()[0].unlocked_at.value_or(0), 116444736000000000ull);
}

TEST(Achievements, KeepUnlocksInTheUnlockFile) {
  TempDir dir;
  const auto file = dir.path / "user" / "achievements" / "4D5307E6.toml";
  std::filesystem::create_directories(file.parent_path());
  // The temporary stream closes at the end of the statement, so the text is on disk before
  // SetStore reads it. The last entry has no time and must not spoil the others.
  std::ofstream(file) << "[unlocked]\n3 = { filetime = 130000000000000000 }\n99 = { filetime = 5 }\nx = {}\n";
  {
    rex::system::AchievementManager manager;
    manager.Register({.id = 3});
    manager.Register({.id = 4});
    manager.SetStore(file);
    // Registered after the store was set, unlike 3 and 4: recorded times have to be applied in
    // either order.
    manager.Register({.id = 99});
    const auto list = manager.List();
    EXPECT_EQ(list[0].unlocked_at, 130000000000000000ull);  // recorded before this run
    EXPECT_EQ(list[1].unlocked_at, std::nullopt);
    EXPECT_EQ(list[2].unlocked_at, 5u);
    // An unlock from an earlier run counts, so this returns false and the old time stays.
    EXPECT_FALSE(manager.Unlock(3, false));
    EXPECT_TRUE(manager.Unlock(4, false));
  }
  std::ifstream in(file);
  std::stringstream text;
  text << in.rdbuf();
  // The new entry sits in order between the old ones, and the old time for 3 is written back
  // unchanged. The final 1 is the first digit of the current time.
  EXPECT_TRUE(text.str().starts_with("[unlocked]\n3 = { filetime = 130000000000000000 }\n4 = { filetime = 1"))
      << text.str();
  EXPECT_NE(text.str().find("99 = { filetime = 5 }"), std::string::npos);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(file.parent_path()), {}), 1)
      << "nothing temporary is left beside it";

  // A broken file counts as no unlocks and is replaced whole by the next one.
  std::ofstream(file) << "[unlocked\n";
  rex::system::AchievementManager manager;
  manager.Register({.id = 4});
  manager.SetStore(file);
  EXPECT_EQ(manager.List()[0].unlocked_at, std::nullopt);
  EXPECT_TRUE(manager.Unlock(4, false));
  // This manager is still alive, so the file has to be complete when Unlock returns, not when the
  // manager is destroyed.
  std::ifstream again(file);
  std::stringstream rewritten;
  rewritten << again.rdbuf();
  EXPECT_TRUE(rewritten.str().starts_with("[unlocked]\n4 = { filetime = ")) << rewritten.str();
}

TEST(Runtime, RecordsUnlocksInTheUserDataFolder) {
  TempDir dir;
  rex::testing::WriteXex(dir.path / "game" / "default.xex", {});
  rex::Runtime runtime(dir.path / "game", dir.path / "user");
  ASSERT_EQ(runtime.Setup(rex::RuntimeConfig{}), rex::X_STATUS_SUCCESS);
  ASSERT_EQ(runtime.LoadXexImage("game:\\default.xex"), rex::X_STATUS_SUCCESS);
  // These free functions work on the running title. The unlock file is named after its title id,
  // so the image must be loaded first.
  ASSERT_TRUE(rex::system::RegisterAchievement({.id = 12}));
  ASSERT_TRUE(rex::system::UnlockAchievement(12, true));
  // The test made only the game folder; the user and achievements folders come from the runtime.
  EXPECT_TRUE(std::filesystem::exists(dir.path / "user" / "achievements" / "4D5307E6.toml"));
}

}  // namespace

// Checks both the press edge and the held state, because a widget may look at either one.
TEST_F(HeadlessDrawer, AKeyTappedBetweenTwoFramesIsSeenByTheNext) {
  auto* dialog = new RecordingDialog(&drawer, journal, "keys");
  std::vector<bool> pressed;
  std::vector<bool> down;
  const int tab = 43;  // SDL_SCANCODE_TAB
  dialog->on_draw = [&] {
    pressed.push_back(ImGui::IsKeyPressed(tab, false));
    down.push_back(ImGui::IsKeyDown(tab));
  };
  Frame();
  rex::ui::KeyEvent press;
  press.key = static_cast<rex::ui::VirtualKey>(tab);
  drawer.OnKeyDown(press);
  drawer.OnKeyUp(press);  // before any frame saw it
  Frame();
  Frame();
  // Held across a frame: released at once.
  drawer.OnKeyDown(press);
  Frame();
  drawer.OnKeyUp(press);
  Frame();
  // Frame by frame: idle, the tap's press, its delayed release, the held press, its release. The
  // tap and the held key look the same to the dialog.
  EXPECT_EQ(pressed, (std::vector<bool>{false, true, false, true, false}));
  EXPECT_EQ(down, (std::vector<bool>{false, true, false, true, false}));
}

// What a frame drew, read back from its glyph quads: runs of text along a
// line, with the spaces between words, apart where the colour, size, line or
// place changes; nothing of the shapes around them.
TEST_F(HeadlessDrawer, ReadsBackTheTextsAFrameDrew) {
  auto* dialog = new RecordingDialog(&drawer, journal, "texts");
  dialog->on_draw = [] {
    ImDrawList* list = ImGui::GetForegroundDrawList();
    ImFont* font = ImGui::GetFont();
    // The rounded rectangle adds vertices to the same draw list, which the reader has to tell
    // apart from glyphs.
    list->AddRectFilled(ImVec2(0, 0), ImVec2(300, 40), 0xFF202020u, 8);
    list->AddText(font, 13, ImVec2(11, 11), 0xAA000000u, "Sign in to Vastrel");  // the shadow
    list->AddText(font, 13, ImVec2(10, 10), 0xFFF2F2F2u, "Sign in to Vastrel");
    list->AddText(font, 26, ImVec2(10, 50), 0xFFFFFFFFu, "two  spaces, big");
    // "Join" and "Invite" share line, size and colour, so the wide gap alone must split them.
    list->AddText(font, 13, ImVec2(10, 100), 0xFFFFFFFFu, "Join");
    list->AddText(font, 13, ImVec2(200, 100), 0xFFFFFFFFu, "Invite");
    list->AddText(font, 13, ImVec2(10, 130), 0xFFFFFFFFu, "one\ntwo");
  };
  Frame();
  ImGuiContext* previous = ImGui::GetCurrentContext();
  // GetDrawData and GetIO read the current context, which outside a frame need not be the
  // drawer's. The previous one is put back afterwards.
  ImGui::SetCurrentContext(drawer.context());
  const auto texts = rex::ui::ReadDrawnTexts(*ImGui::GetDrawData(), *ImGui::GetIO().Fonts);
  ImGui::SetCurrentContext(previous);
  std::vector<std::string> read;
  for (const auto& t : texts) read.push_back(t.text);
  // Seven texts from six calls, as the line feed splits the last. The shadow comes first because
  // texts are listed in the order drawn.
  EXPECT_EQ(read, (std::vector<std::string>{"Sign in to Vastrel", "Sign in to Vastrel", "two  spaces, big", "Join",
                                            "Invite", "one", "two"}));
  ASSERT_EQ(texts.size(), 7u);
  EXPECT_EQ(texts[0].color, 0xAA000000u);
  EXPECT_EQ(texts[1].color, 0xFFF2F2F2u);
  // The position is the one given to AddText, not the left edge of the first glyph's visible
  // shape.
  EXPECT_FLOAT_EQ(texts[1].pos.x, 10);
  EXPECT_FLOAT_EQ(texts[1].pos.y, 10);
  EXPECT_FLOAT_EQ(texts[1].size, 13);
  EXPECT_FLOAT_EQ(texts[2].size, 26);
  EXPECT_FLOAT_EQ(texts[4].pos.x, 200);
}
