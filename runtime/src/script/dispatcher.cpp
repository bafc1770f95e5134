// The replacement of the guest routine that runs the body of every script
// function: it recognises the watched functions by name and runs the port's
// steps before, around or instead of the game's own body, in a fixed order.
#include <atomic>
#include <cmath>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include <fmt/format.h>

#include "dlc/dlc.h"
#include "input/input.h"
#include "log/log.h"
#include "menu/pc_options.h"
#include "menu_patches/menu_patches.h"
#include "rex/logging.h"
#include "rex/memory/endian.h"
#include "rex/ppc/context.h"
#include "rex/sdk_flags.h"
#include "script/calls.h"
#include "script/dispatcher.h"
#include "script/hooks.h"
#include "script/reflection.h"
#include "script/script.h"
#include "script/squad.h"
#include "script/state.h"
#include "script/trace.h"
#include "script/vastrel.h"
#include "script/watched_names.h"

namespace tolva::script {

// Wraps each script call in a Call and offers it to a chain of step groups; the game's body runs
// at the end only if no step ended the call. A step returns true when it has answered the call
// itself or has run Body() with its own work around it, and false to pass the call on, perhaps
// after noting something. Several steps raise a global flag or store an address before Body() and
// clear it afterwards, so that steps for calls made inside that body can tell where they are.
// Steps may run guest code, so r3, r4 and r5 are put back before the call goes on.
std::atomic<std::uint32_t> detail::g_engine_player_input{0};
std::atomic<std::uint32_t> detail::g_dun_player_input{0};

namespace {

namespace vastrel = rex::system::xam::vastrel;

constexpr std::uint32_t kOptionsSceneMode = 0x404;  // byte: the options scene's category
constexpr int kControlsResetMode = 8;
constexpr double kGameFieldOfView = 80.0;
constexpr int kLiveCallbackTVType = 0x35;
constexpr int kLiveCallbackGamma = 0x31;
constexpr int kOptionKeyboardOnly = 6;
constexpr int kOptionAlwaysEnabled = 5;

// The script call being dispatched: its registers on entry, the function,
// and the owner's name, read only once a step's name has matched.
class Call {
 public:
  // Members are initialised in the order they are declared, and each needs the earlier ones:
  // function needs frame, name_ needs function, watched_ needs name_. A null function counts as
  // unwatched.
  Call(PPCContext& ctx, std::uint8_t* base)
      : ctx(ctx),
        base(base),
        object(ctx.r3.u32),
        frame(ctx.r4.u32),
        result(ctx.r5.u32),
        function(LoadU32(base, frame + kFrameFunction)),
        name_(function == 0 ? 0 : LoadU32(base, function + kObjectName)),
        watched_(function == 0 ? kWatchedNameCount : WatchedNameOf(name_)) {}

  bool Watched() const { return watched_ != kWatchedNameCount; }
  bool Is(WatchedName name) const { return watched_ == name; }

  const std::string& Owner() {
    // Building this string costs more than comparing a watched name, so it is done on first use
    // and kept for the rest of the call.
    if (!owner_) owner_ = ObjectName(base, OwnerObject());
    return *owner_;
  }
  bool OwnerIs(std::string_view owner) { return Owner() == owner; }
  // The function's outer object, which is not the object the call is made on.
  std::uint32_t OwnerObject() const { return LoadU32(base, function + kObjectOuter); }
  std::string FunctionName() const { return NameText(base, name_); }

  std::uint32_t FrameObject() const { return LoadU32(base, frame + kFrameObject); }
  std::uint32_t Locals() const { return LoadU32(base, frame + kFrameLocals); }
  // The options scene's mode; -1 without an object.
  int Mode() const {
    // Read at a fixed offset whatever class the object has, so the value means something only for
    // an options scene.
    return object == 0 ? -1 : rex::memory::Load<std::uint8_t>(base, object + kOptionsSceneMode);
  }

  // The address of parameter `name` in the locals; nullopt when missing.
  std::optional<std::uint32_t> ParamAt(const char* name) const {
    std::int32_t offset = ParamOffset(base, function, name);
    if (offset < 0) return std::nullopt;
    return Locals() + static_cast<std::uint32_t>(offset);
  }
  std::optional<std::uint32_t> ParamWord(const char* name) const {
    std::optional<std::uint32_t> at = ParamAt(name);
    if (!at) return std::nullopt;
    return LoadU32(base, *at);
  }

  // The game's own body; the call's r3, r4 and r5 are put back afterwards
  // for the steps (and hooks) that go on with them.
  void Body() {
    // Calls the game's routine directly, so this same call does not enter the dispatcher a second
    // time.
    __imp__sub_822DF9E0(ctx, base);
    Restore();
  }
  void Restore() {
    ctx.r3.u64 = object;
    ctx.r4.u64 = frame;
    ctx.r5.u64 = result;
  }
  void WriteResult(bool value) {
    // A call without a result address drops the value. The guest's bool takes a full 32-bit word.
    if (result != 0) StoreU32(base, result, value ? 1 : 0);
  }

  PPCContext& ctx;
  std::uint8_t* const base;
  const std::uint32_t object;  // r3
  const std::uint32_t frame;   // r4
  const std::uint32_t result;  // r5
  const std::uint32_t function;

 private:
  std::uint32_t name_;
  WatchedName watched_;
  std::optional<std::string> owner_;
};

bool InMatch() { return vastrel::GetStatus().in_match; }

template <typename Handler, typename... Args>
void CallHandler(const Handler& handler, const std::string& occasion, Args... args) {
  // Logged even when no handler is installed; the call then does nothing more.
  Info("{}", occasion);
  if (handler) handler(args...);
}

bool IsPlayerInputOf(Call& c, std::atomic<std::uint32_t>& cache, std::string_view owner) {
  // Once the function is found its address is cached and later calls compare only that, which
  // keeps this per-frame test cheap. Until then both the name and the owner have to match, since
  // the engine's class and the game's each have a function of this name.
  std::uint32_t known = cache.load();
  if (known != 0) return c.function == known;
  if (!c.Is(kPlayerInput) || !c.OwnerIs(owner)) return false;
  cache.store(c.function);
  return true;
}

// --- Debug probes ---------------------------------------------------------

bool DebugProbeSteps(Call& c) {
  if (c.Is(kWidgetInitialized) || c.Is(kOnClose)) {
    // The two names stand for a movie opening and closing. The call itself goes on to later steps,
    // which watch the same names.
    NoteMovieCall(c.base, c.object, c.Is(kWidgetInitialized));
  }
  if (c.Is(kSelectedIndexChangedNotify) || c.Is(kMenuOptionWasPopped) || c.Is(kHandleMenuSelection)) {
    NoteDebugMenuCall(c.base, c.function, c.frame);
  }
  if (c.Is(kFillCameraCache) && g_view_on.load()) {
    // The view is applied after the body, because the body fills the very cache the view is
    // written to and would overwrite it.
    c.Body();
    ApplyDebugView(c.base, c.object);
    return true;
  }
  return false;
}

// --- Per-frame work, on the tick of each local player ---------------------

void PlayerTick(Call& c) {
  PPCContext& ctx = c.ctx;
  std::uint8_t* base = c.base;
  // These jobs run one after another before the game handles this tick's input. Many are given the
  // context and can run guest code, so registers must not be relied on until Restore() below.
  RunDebugScriptFrame(ctx, base);
  PlayQueuedMenuSounds(ctx, base);
  if (g_open_browser.load()) OpenSystemLinkBrowserForJoin(ctx, base);
  ReturnToMainMenuWhenRoomLost(ctx, base);
  HandleMatchmadeLobbyLost(base);
  HostLeaveMatchmadeLobby(ctx, base);
  DeliverLateInvite();
  if (HostMigration()) {
    CloseSilentHost(base);
    ApplySavedRound(base);
  }
  CreatePendingStartupParty(ctx, base);
  RunVersusOnlineRequests(ctx, base);
  RunGraphicsMenuRequests(ctx, base);
  ClearStuckWeaponSwitch(base, c.object);
  RepeatRestartRequests(ctx, base);
  NoteMatchPlayers(ctx, base);
  PlaceVastrelTeams(ctx, base);
  JoinRoomFromLauncher(base);
  KickIdleHost(ctx, base);
  ShowRoomMessage(ctx, base);
  RefreshPartyPanelTitle(ctx, base);
  // The hooks above may have run guest code on this frame.
  c.Restore();

  // The offset is looked up on the first tick and kept for the whole run; a missing parameter
  // makes the tick's time 0.
  static std::atomic<int> delta_at{kNotLookedUp};
  int at = delta_at.load();
  if (at == kNotLookedUp) {
    at = ParamOffset(base, c.function, "DeltaTime");
    delta_at.store(at);
  }
  float delta_time = at < 0 ? 0.0f : LoadF32(base, c.Locals() + static_cast<std::uint32_t>(at));
  // A NaN would spread through everything computed from it, so this tick's time becomes 0 for
  // RecordMouseShare. The parameter in guest memory is left alone, and the warning is given once.
  if (std::isnan(delta_time)) {
    static std::atomic<bool> logged{false};
    if (!logged.exchange(true)) Warn("[Tolva mouse] PlayerInput's DeltaTime is not a number; the tick counts as none");
    delta_time = 0.0f;
  }

  // Mouse look goes in before the body and its share is recorded after it. The tick's time was
  // read above, ahead of the body, which may reuse its locals.
  ApplyMouseLookFor(base, c.object);
  c.Body();
  if (FLAGS_field_of_view_storage_() != kGameFieldOfView) CompensateFieldOfView(base, c.object);
  RecordMouseShare(base, c.object, delta_time);
}

bool PerFrameSteps(Call& c) {
  if (IsPlayerInputOf(c, detail::g_engine_player_input, "PlayerInput")) {
    PlayerTick(c);
    return true;
  }
  if (IsPlayerInputOf(c, detail::g_dun_player_input, "DunPlayerInput")) {
    // Here the body runs first; put back earlier, the mouse share could still be altered by it.
    c.Body();
    PutBackMouseShare(c.base, c.object);
    return true;
  }
  return false;
}

// --- Mouse, aim and field of view -----------------------------------------

bool MouseAndAimSteps(Call& c) {
  if (c.Is(kApplySensitivityScaling)) {
    // The look is captured before the body changes it. An empty result means there is nothing to
    // take out afterwards, and the body runs alone; the next two steps follow the same pattern.
    std::optional<LookBeforeScaling> before = BeforeSensitivityScaling(c.base, c.object);
    c.Body();
    if (before) TakeOutMouseShare(c.base, *before);
    return true;
  }
  if (c.Is(kViewAdhesion)) {
    std::optional<AdhesionBefore> before = BeforeViewAdhesion(c.base, c.object, c.frame);
    c.Body();
    if (before) UndoViewAdhesion(c.base, *before);
    return true;
  }
  if (c.Is(kGetAdjustedAimFor)) {
    // Aim assist is suspended only for the length of this body and restored right after it, so the
    // change does not outlast the call.
    std::optional<SuspendedAimAssist> suspended = SuspendBulletAimAssist(c.base, c.object, c.frame);
    c.Body();
    if (suspended) RestoreBulletAimAssist(c.base, *suspended);
    return true;
  }
  // Does not end the call: the setting is applied first and the game's body then runs as usual.
  if (c.Is(kGetDesiredFOV)) ApplyFieldOfView(c.base, c.object);
  return false;
}

// --- Match rules and diagnostics ------------------------------------------

constexpr const char* kPerfectAmmoClass = "DunGame.DunMutator";

// The text of the function's first string parameter; empty without one.
std::string FirstStringParam(Call& c) {
  // Walks the function's linked list of fields in order. Fields without the parameter flag, such
  // as local variables, are passed over, and so are parameters that are not strings.
  for (std::uint32_t field = LoadU32(c.base, c.function + kStructChildren); field != 0;
       field = LoadU32(c.base, field + kFieldNext)) {
    std::uint64_t flags = rex::memory::Load<std::uint64_t>(c.base, field + kPropertyFlags);
    if ((flags & kParameterFlag) == 0) continue;
    if (ObjectName(c.base, LoadU32(c.base, field + kObjectClass)) != "StrProperty") continue;
    return FStringText(c.base, c.Locals() + LoadU32(c.base, field + kPropertyOffset));
  }
  return {};
}

void NotePerfectAmmo(Call& c) {
  if (Lower(FirstStringParam(c)) != Lower(kPerfectAmmoClass)) return;
  // A playlist index of 0 or more means a matchmade lobby, where the mutator is not taken up.
  if (g_lobby_playlist.load() >= 0) {
    Info("[Tolva perfect ammo] Not in a matchmade match");
    return;
  }
  // The exchange stores this game object and tells whether it was already the noted one, so adding
  // the mutator twice in a match logs it once.
  if (g_perfect_ammo_game.exchange(c.object) != c.object) {
    Info("[Tolva perfect ammo] On in this match ({})",
         ObjectName(c.base, LoadU32(c.base, c.object + kObjectClass)));
  }
}

// Keeps the active-reload bonus of a weapon in a perfect-ammo match until
// its bonus rounds are used; true when the game's timer is to pass.
bool KeepPerfectAmmo(Call& c) {
  std::uint32_t game = g_perfect_ammo_game.load();
  if (game == 0 || c.object == 0) return false;
  std::uint32_t cls = LoadU32(c.base, c.object + kObjectClass);
  std::int32_t world_at = CachedOffset(c.base, cls, Slot::kWorldInfo, "WorldInfo");
  std::int32_t shots_at = CachedOffset(c.base, cls, Slot::kActiveReloadNumBonusShots,
                                       "ActiveReload_NumBonusShots");
  if (world_at < 0 || shots_at < 0) return false;
  std::uint32_t world = LoadU32(c.base, c.object + static_cast<std::uint32_t>(world_at));
  if (world == 0) return false;
  // Follows weapon to world to game and compares with the noted game object. A game noted in an
  // earlier match therefore does not affect weapons whose world points to another one.
  std::int32_t game_at = CachedOffset(c.base, LoadU32(c.base, world + kObjectClass), Slot::kGame, "Game");
  if (game_at < 0 || LoadU32(c.base, world + static_cast<std::uint32_t>(game_at)) != game) return false;
  auto shots = static_cast<std::int32_t>(LoadU32(c.base, c.object + static_cast<std::uint32_t>(shots_at)));
  // With rounds left the caller drops the timer's call and the bonus stays; at 0 the call goes
  // through and the game ends the bonus itself.
  if (shots <= 0) return false;
  Info("[Tolva perfect ammo] The bonus timer of {} passes; {} bonus rounds left",
       ObjectName(c.base, cls), shots);
  return true;
}

bool IsDeathCall(Call& c) {
  return c.Is(kPawnDied) || c.Is(kShouldDeathCauseFailure) || c.Is(kGetDeathGameOverReason) ||
         c.Is(kGameOverPlayer) || c.Is(kClientGameOver) || c.Is(kClientSetCinematicMode) ||
         c.Is(kMatineeCancelled);
}

bool MatchRuleSteps(Call& c) {
  if (c.Is(kAddMutator)) NotePerfectAmmo(c);
  // Returning true without running Body() is what keeps the bonus: the game's code that would turn
  // it off does not run.
  if (c.Is(kTurnOffActiveReloadBonus) && !t_direct_bonus_end && KeepPerfectAmmo(c)) return true;
  if (c.Is(kAddEnemyLocators)) tolva::dlc::BindSatelliteTargets(c.base, c.object);
  if (c.Is(kPlayerTick)) NotePlayerPawn(c.base, c.FrameObject());
  if (c.Is(kSetEnemy)) NoteEnemyChoice(c.base, c.function, c.frame, c.FrameObject());
  if (c.Is(kTakeDamage)) {
    std::uint32_t victim = c.FrameObject();
    std::string hit = SameSideDamage(c.base, c.function, c.frame, victim);
    // An empty text means this is no hit to report, and the call goes on. Otherwise the body is
    // run here so that health can be read on both sides of it.
    if (!hit.empty()) {
      std::int32_t before = IntField(c.base, victim, Slot::kHealth, "Health");
      c.Body();
      Warn("[Tolva squad] {}: health {} -> {}", hit, before,
           IntField(c.base, victim, Slot::kHealth, "Health"));
      return true;
    }
  }
  if (c.Is(kChangeTeam) || c.Is(kJoinSquad)) {
    // The controller is a parameter, named differently in the two functions. It and the call's
    // description are read before the body, and the team before and after, so the log shows what
    // the call changed.
    std::uint32_t controller = c.ParamWord(c.Is(kChangeTeam) ? "Other" : "NewMember").value_or(0);
    std::string call = DescribeCall(c.base, c.frame, 0);
    int before = ControllerTeam(c.base, controller);
    c.Body();
    // Addresses below the first object, null among them, have no class to load, so they get a
    // fixed text.
    std::string who = controller < kFirstObjectAddress
                          ? "no controller"
                          : ObjectName(c.base, LoadU32(c.base, controller + kObjectClass));
    Info("[Tolva squad] {}: {} team {} -> {}", call, who, before,
         ControllerTeam(c.base, controller));
    return true;
  }
  if (c.Is(kGetDefaultCommand) && c.OwnerIs("DunAI_HumanDun")) {
    std::uint32_t ai = c.FrameObject();
    c.Body();
    if (c.result != 0) NoteDefaultCommand(c.base, ai, LoadU32(c.base, c.result));
    return true;
  }
  if (FLAGS_script_trace_storage_() && IsDeathCall(c)) {
    Info("[Tolva death trace] {}", DescribeCall(c.base, c.frame, 0));
  }
  return false;
}

// --- Campaign and travel --------------------------------------------------

void NoteChapterCompleted(Call& c, std::uint32_t locals) {
  std::int32_t chapter_at = ParamOffset(c.base, c.function, "Chapter");
  std::int32_t arcade_at = ParamOffset(c.base, c.function, "bWasArcade");
  if (chapter_at < 0 || arcade_at < 0) return;
  std::int32_t cheat_at = ParamOffset(c.base, c.function, "bIsCheatCommand");
  // A chapter finished by the cheat command is not reported. If the function has no such
  // parameter, the call counts as a normal completion.
  if (cheat_at >= 0 && LoadU32(c.base, locals + static_cast<std::uint32_t>(cheat_at)) != 0) return;
  auto chapter = static_cast<std::int32_t>(LoadU32(c.base, locals + static_cast<std::uint32_t>(chapter_at)));
  bool arcade = LoadU32(c.base, locals + static_cast<std::uint32_t>(arcade_at)) != 0;
  tolva::dlc::OnChapterCompleted(chapter, arcade);
}

void NoteAchievementProgress(Call& c, std::uint32_t locals) {
  std::int32_t achievement_at = ParamOffset(c.base, c.function, "Achievement");
  std::int32_t count_at = ParamOffset(c.base, c.function, "Count");
  if (achievement_at < 0 || count_at < 0) return;
  // The achievement is a single byte, while the count next to it is a full word; reading a word
  // here would take in the neighbouring bytes.
  std::uint32_t achievement =
      rex::memory::Load<std::uint8_t>(c.base, locals + static_cast<std::uint32_t>(achievement_at));
  auto count = static_cast<int>(LoadU32(c.base, locals + static_cast<std::uint32_t>(count_at)));
  tolva::dlc::OnAchievementProgress(achievement, count);
}

bool CampaignAndTravelSteps(Call& c) {
  if (c.Is(kCompleteChapterByDifficulty) || c.Is(kUpdateAchievementProgression)) {
    std::uint32_t locals = c.Locals();
    // The game's own body runs before the progress is passed on, so the DLC code hears of it after
    // the game has done its part.
    c.Body();
    if (c.Is(kCompleteChapterByDifficulty)) {
      NoteChapterCompleted(c, locals);
    } else {
      NoteAchievementProgress(c, locals);
    }
    return true;
  }
  if (c.Is(kBuildCampaignURL)) {
    c.Body();
    // The URL is this function's result, so it exists only after the body. The travel functions
    // below get theirs as a parameter, which is patched before the body reads it.
    if (c.result != 0) PatchTravelURL(c.ctx, c.base, c.result);
    return true;
  }
  if (c.Is(kProcessServerTravel) && LiveMode() &&
      RunLobbyStep(LobbyStep::kLastLobbyMaps, c.ctx, c.base, c.function)) {
    return true;
  }
  if (c.Is(kServerTravel) || c.Is(kProcessServerTravel)) {
    if (std::optional<std::uint32_t> url = c.ParamAt("URL")) {
      Info("[Tolva travel] {}.{}: '{}'", c.Owner(), c.FunctionName(),
           FStringText(c.base, *url));
      PatchTravelURL(c.ctx, c.base, *url);
    }
  }
  return false;
}

// --- Party, start-up and invites ------------------------------------------

bool PartySteps(Call& c) {
  // While a start-up party is being created the flag lets such a call through to the game's body,
  // so a call made during the creation does not begin another.
  if (c.Is(kConditionalCreateParty) && OnlineMode() && c.OwnerIs("UIScene_FrontEnd") &&
      !vastrel::InRoom() && !g_creating_startup_party.load()) {
    CreateStartupParty(c.ctx, c.base);
    return true;
  }
  // Only a theme that binds one of these two sounds is remembered, so other themes that play a
  // sound do not replace it.
  if (c.Is(kProcessSoundEvent) && IsSoundTheme(c.base, c.object) &&
      (ThemeBinds(c.base, c.object, NameIndex(kSoundStepUp)) ||
       ThemeBinds(c.base, c.object, NameIndex(kFrontSelectionChanged)))) {
    g_sound_theme.store(c.object);
  }
  if (c.Is(kIsOronDev) && c.OwnerIs("DunProfileSettings") && vastrel::GetIdentity().glow) {
    MarkGlowSource(c.base, c.object);
  }
  if (c.Is(kGetPartyType) && OnlineMode() && c.OwnerIs("DunProfileSettings")) {
    AnswerPartyType(c.ctx, c.base);
    return true;
  }
  if (c.Is(kLocalPartyCreated) && c.OwnerIs("UIScene_FrontEnd")) ReplaceStartupLocalParty();
  if (c.Is(kCanAllPlayersPlayOnline) && AnswerCanPlayOnline(c.ctx, c.base)) return true;
  // Taken only while a join search is outstanding. The body goes first so that the game has
  // handled the finished search before the join is tried.
  if (c.Is(kFindOnlineGamesComplete) && g_join_searches.load() > 0 && c.OwnerIs("UIScene_SystemLink")) {
    c.Body();
    JoinFoundParty(c.ctx, c.base, c.function);
    return true;
  }
  if (c.Is(kOpenPartyOptions) && (OnlineMode() || LiveMode())) vastrel::CheckService();
  if (c.Is(kNotifyInviteFailed) && LiveMode() &&
      RunLobbyStep(LobbyStep::kInviteFailed, c.ctx, c.base, c.function)) {
    return true;
  }
  if ((c.Is(kOnNoPartialPartyAvailable) || c.Is(kCreatePlayerVersusMatch)) && LiveMode() &&
      c.OwnerIs("PlayerMatch") && RunLobbyStep(LobbyStep::kNoPartialParty, c.ctx, c.base, c.function)) {
    return true;
  }
  return false;
}

// --- Host migration, lobby, vote and matchmade matches ---------------------

bool Lobby(Call& c, LobbyStep step) { return RunLobbyStep(step, c.ctx, c.base, c.function); }

bool LobbySteps(Call& c) {
  // Each Lobby() test ends the call only if its step returns true; on false the call goes on to
  // the tests and groups below.
  if (c.Is(kPlacePlayerOnSmallestTeam) && Lobby(c, LobbyStep::kPlaceMigratedPlayer)) return true;
  if (c.Is(kDelayedGameSessionDelete) && Lobby(c, LobbyStep::kSessionDeleted)) return true;
  if (c.Is(kPostBeginPlay) && c.OwnerIs("DunGRI") && Lobby(c, LobbyStep::kMigrationForWorld)) return true;
  if (c.Is(kCancelPartyMatchmaking) && LiveMode() && Lobby(c, LobbyStep::kCancelMatchmaking)) return true;
  if (c.Is(kUpdateCountdowns) && LiveMode() && c.OwnerIs("DunPreGameGRI")) {
    static std::atomic<bool> done{false};
    LetPlaylistLobbyVote(c.base, c.function, done, false);
  }
  if (c.Is(kBuildSortedMapList)) {
    // Names the object whose list is being built for the length of the body, then goes back to 0.
    // The hidden maps are restored only once the list is complete.
    g_map_list_gri.store(c.FrameObject());
    c.Body();
    g_map_list_gri.store(0);
    RestoreHiddenMaps(c.base);
    return true;
  }
  if (c.Is(kPopulateMapList)) RefreshLobbyMapList(c.ctx, c.base, c.function);
  // Applies only inside a SubmitMapSelectionByName body, which raises this flag; other callers of
  // the function get the game's own answer.
  if (c.Is(kPlayersLackRequiredDLC) && g_submitting_map.load() &&
      Lobby(c, LobbyStep::kPlaylistLacksDLC)) {
    return true;
  }
  if (c.Is(kServerSetDLCFlag) && LiveMode() && Lobby(c, LobbyStep::kServerSetDLCFlag)) return true;
  if (c.Is(kSubmitMapSelectionByName)) {
    // Cleared before the body so an earlier refusal cannot be taken for this one. The host is told
    // only if a lack was noted during the body and the function also returned false.
    g_submitted_map_lacked.store(false);
    g_submitting_map.store(true);
    c.Body();
    g_submitting_map.store(false);
    if (g_submitted_map_lacked.exchange(false) && c.result != 0 && LoadU32(c.base, c.result) == 0) {
      TellHostMapNotShared();
    }
    return true;
  }
  if (c.Is(kInitializeMapSelectionInternal) && LiveMode() && c.OwnerIs("DunPreGameGRI")) {
    static std::atomic<bool> done{false};
    LetPlaylistLobbyVote(c.base, c.function, done, true);
    if (std::optional<std::uint32_t> mode = c.ParamAt("MatchModeIdx")) {
      g_vote_match_mode.store(rex::memory::Load<std::uint8_t>(c.base, *mode));
    }
    g_vote_leaves_out_maps.store(true);
    // Raised only around the body: the two steps below answer for the map count and the playlist
    // check while the vote is being drawn and leave those functions alone at other times.
    g_drawing_vote_maps.store(true);
    c.Body();
    g_drawing_vote_maps.store(false);
    LogVoteMaps(c.base, c.FrameObject());
    return true;
  }
  if (c.Is(kGetNumberOfSupportedMaps) && g_drawing_vote_maps.load() &&
      Lobby(c, LobbyStep::kSupportedMaps)) {
    return true;
  }
  if (c.Is(kCheckMapAgainstPlaylist) && g_drawing_vote_maps.load() &&
      Lobby(c, LobbyStep::kCheckMapAgainstPlaylist)) {
    return true;
  }
  if (c.Is(kUpdateGRI) && HostMigration() && Lobby(c, LobbyStep::kUpdateGRI)) return true;
  if (c.Is(kInitGameReplicationInfo) && HostMigration() && c.OwnerIs("DunGameMP_Base") &&
      Lobby(c, LobbyStep::kInitGameReplicationInfo)) {
    return true;
  }
  if (c.Is(kSetNumBots) && LiveMode() && Lobby(c, LobbyStep::kSetNumBots)) return true;
  if (c.Is(kEndOfGameTransition) && LiveMode() && c.OwnerIs("MatchOver") &&
      Lobby(c, LobbyStep::kEndOfGameTransition)) {
    return true;
  }
  if (c.Is(kGetNextMap) && Lobby(c, LobbyStep::kGetNextMap)) return true;
  if (c.Is(kInitializePreGameGameSettings) && LiveMode()) {
    // The game object is taken before the body, and the lobby is opened for joining after it, once
    // the game's settings have been initialised. Only then is the lobby reported ready.
    std::uint32_t game = c.FrameObject();
    c.Body();
    LetLobbyBeJoined(c.base, game);
    vastrel::MatchLobbyReady();
    return true;
  }
  if (c.Is(kPreLogin) && LiveMode() && c.OwnerIs("DunPreGameLobbyGame_Base") &&
      Lobby(c, LobbyStep::kPreLogin)) {
    return true;
  }
  if (c.Is(kPostLogin) && LiveMode() && c.OwnerIs("DunPreGameLobbyGame_Base")) {
    std::uint32_t game = c.FrameObject();
    // The game finishes its own login work before the new player is given a team.
    c.Body();
    if (std::optional<std::uint32_t> player = c.ParamWord("NewPlayer")) {
      GiveLobbyPlayerATeam(c.ctx, c.base, game, *player);
    }
    return true;
  }
  if (c.Is(kCanBackUpToMapSelect) && LiveMode() && InMatch() &&
      Lobby(c, LobbyStep::kCanBackUpToMapSelect)) {
    return true;
  }
  if (c.Is(kCanLeaveGame) && LiveMode() && InMatch() && Lobby(c, LobbyStep::kCanLeaveGame)) return true;
  return false;
}

// --- Campaign menu ----------------------------------------------------------

bool CampaignMenuSteps(Call& c) {
  if (c.Is(kGetLatestSaveSlotIndex)) {
    // Replaces the game's search entirely; its body does not run.
    LatestSaveOfChosenCampaign(c.ctx, c.base, c.function);
    return true;
  }
  // Must come before the save is written, and the call then falls through so that the game writes
  // it.
  if (c.Is(kSaveCheckpointWorker)) ApplyChosenDifficultyBeforeSave(c.ctx, c.base);
  if (c.Is(kConstructActList)) NoteActListBuild(c.ctx, c.base);
  if (c.Is(kDLCEnumerationFinished)) {
    c.Body();
    RebuildActList(c.ctx, c.base);
    return true;
  }
  return false;
}

// --- Leaving matches and lost connections ----------------------------------

bool LeavingSteps(Call& c) {
  if (c.Is(kOnConfirmReturnToMenu) && LiveMode()) {
    // Marks a departure that the player chose for as long as the body runs, so code reached from
    // it can tell this from a lost connection.
    g_left_lobby_by_choice.store(true);
    Info("[Tolva online] The player answered the pause menu's Return to menu");
    c.Body();
    g_left_lobby_by_choice.store(false);
    return true;
  }
  if (c.Is(kOnLeaveLobbyConfirmed) && LiveMode() && Lobby(c, LobbyStep::kLeaveLobbyConfirmed)) return true;
  if (c.Is(kClientWasKicked) && LiveMode() && Lobby(c, LobbyStep::kClientWasKicked)) return true;
  if (c.Is(kNotifyConnectionError)) {
    // Holds the address of the message, which lies in this call's locals, and so must go back to 0
    // once the body returns. While it is non-zero, a ShowUIMessage is first tried as a connection
    // error and only then as an ordinary message.
    g_connection_error_message.store(c.ParamAt("Message").value_or(0));
    c.Body();
    g_connection_error_message.store(0);
    return true;
  }
  if (c.Is(kShowUIMessage) && g_connection_error_message.load() != 0 &&
      Lobby(c, LobbyStep::kShowConnectionError)) {
    return true;
  }
  if (c.Is(kShowUIMessage) && LiveMode() && Lobby(c, LobbyStep::kShowUIMessage)) return true;
  if (c.Is(kReturnToMainMenu) && LiveMode() && Lobby(c, LobbyStep::kReturnToMainMenu)) return true;
  if (c.Is(kOnLeaveGame) && LiveMode()) {
    vastrel::Status status = vastrel::GetStatus();
    if (status.in_match) {
      Info("[Tolva online] A player asks to leave the matchmade lobby{}",
           status.host ? " (the match room's host)" : "");
      // While this is set, the step below makes IsOfficialMatch and IsPlayerMatch answer false, so
      // the leaving code inside this body sees neither kind of match.
      g_host_leaving_lobby.store(true);
      c.Body();
      g_host_leaving_lobby.store(false);
      return true;
    }
  }
  if ((c.Is(kIsOfficialMatch) || c.Is(kIsPlayerMatch)) && g_host_leaving_lobby.load()) {
    // The body still runs; only its answer is replaced, which has to happen afterwards or the body
    // would overwrite it.
    c.Body();
    c.WriteResult(false);
    return true;
  }
  if (c.Is(kHandleGameSessionJIP) && LiveMode()) LetLobbyMatchBeJoined(c.base, c.function);
  if ((c.Is(kGetTeamForCurrentPlayer) || c.Is(kGetOccupiedTeamSize)) && LiveMode()) {
    AnswerReservationFromVastrel(c.ctx, c.base, c.function);
    return true;
  }
  if (c.Is(kBeginMatch) && g_lobby_playlist.load() >= 0 && c.OwnerIs("DunPreGameLobbyGame_Base") &&
      Lobby(c, LobbyStep::kBeginMatch)) {
    return true;
  }
  if (c.Is(kGetGameSummaryFromProviderIndex) && LiveMode() && Lobby(c, LobbyStep::kGameSummary)) return true;
  if (c.Is(kInitializeGameSelectionInternal) && g_lobby_playlist.load() >= 0 &&
      Lobby(c, LobbyStep::kGameSelection)) {
    return true;
  }
  if (c.Is(kContinueCreateMatch) && Lobby(c, LobbyStep::kContinueCreateMatch)) return true;
  return false;
}

// --- Party panel and the manage-invite scene -------------------------------

bool ManageInviteSteps(Call& c) {
  // The names are tested before the mode and the owner, so an unrelated call leaves after a few
  // integer comparisons.
  bool watched = c.Is(kWidgetInitialized) || c.Is(kRefreshManageInviteBar) ||
                 c.Is(kCanInviteDunmerePlayers) || c.Is(kCanInviteLiveParty) ||
                 c.Is(kInviteDunmerePlayers) || c.Is(kInviteLiveParty);
  if (!watched || FLAGS_network_mode_storage_() != "online" || !c.OwnerIs("UIScene_WhatsUp")) {
    return false;
  }
  if (c.Is(kWidgetInitialized)) {
    // This branch and the next only prepare the scene and fall through to the game's body; the
    // four after them answer the call in its place.
    PrepareManageInviteHeading(c.ctx, c.base, c.function);
  } else if (c.Is(kRefreshManageInviteBar)) {
    if (OnlineMode()) TrimManageInviteButtons(c.base, c.object);
  } else if (c.Is(kCanInviteDunmerePlayers)) {
    c.WriteResult(vastrel::Connected());
    return true;
  } else if (c.Is(kCanInviteLiveParty)) {
    c.WriteResult(vastrel::ServiceReachable() && vastrel::Connected());
    return true;
  } else if (c.Is(kInviteDunmerePlayers)) {
    // Without a connection the press does nothing, yet it still ends the call, so the game's own
    // invite does not start instead.
    if (vastrel::Connected()) ToggleRoomCode(c.ctx, c.base, c.function);
    return true;
  } else if (c.Is(kInviteLiveParty)) {
    if (vastrel::ServiceReachable() && vastrel::Connected()) OpenJoinByCode(c.ctx, c.base, c.function);
    return true;
  }
  return false;
}

bool PartyPanelSteps(Call& c) {
  if (c.Is(kUpdatePanelTitle)) {
    // Notes the panel and resets the remembered title type before the game writes the title. The
    // call goes on, because the next test watches the same function.
    g_party_panel.store(c.FrameObject());
    g_party_panel_title_type.store(-1);
  }
  if ((c.Is(kBuildPartyOptions) || c.Is(kUpdatePanelTitle)) && OnlineMode() &&
      RunWithOnlinePartyType(c.ctx, c.base, c.function)) {
    return true;
  }
  if (ManageInviteSteps(c)) return true;
  if (c.Is(kDialogItemPress) && c.OwnerIs("UIScene_FrontEnd") &&
      ChooseOnlinePartyType(c.ctx, c.base, c.function)) {
    return true;
  }
  if (c.Is(kCreateLiveParty) && c.OwnerIs("UIScene_FrontEnd") && CreateOnlineParty(c.ctx, c.base, c.function)) {
    return true;
  }
  return false;
}

// --- Main menu --------------------------------------------------------------

bool MainMenuSteps(Call& c) {
  if (c.Is(kHandleMenuSelection)) {
    // Both notes are taken before any test below can end the call, so choices that open one of the
    // port's menus are seen too.
    NoteCampaignChoice(c.base, c.frame);
    CampaignStandardPosition(c.base, c.frame);
    int options = tolva::menu::MainMenuOptionsOption();
    // The option to look for is passed in, so the same check serves Options here and Quit at the
    // end of this group. A negative index means there is no such entry and skips the test.
    if (options >= 0 && IsQuitSelection(c.base, c.frame, options)) {
      OpenOptionsFromMainMenu(c.ctx, c.base, c.function);
      return true;
    }
    if (VersusMenuChoice(c.base, c.frame)) {
      Info("[Tolva online] Opening the Versus online menu");
      OpenOnlineMenu(0);
      return true;
    }
  }
  if (c.Is(kSetHostIcon) && LiveMode() && InMatch() && Lobby(c, LobbyStep::kSetHostIcon)) return true;
  if (c.Is(kUpdatePartyPanel)) RedrawPartyPanel(c.ctx, c.base);
  if (c.Is(kUpdatePlayerList) && LiveMode() && InMatch()) {
    std::uint32_t list = c.FrameObject();
    // The list is filled by the body first; marks cleared or slots sorted earlier would be
    // overwritten.
    c.Body();
    ClearPartyHostMarks(c.base, list);
    SortPartySlotsByName(c.base, list);
    return true;
  }
  // Dropped without running the body, so in this mode the game does not refresh the population
  // numbers.
  if (c.Is(kUpdatePopulationNumbers) && LiveMode()) return true;
  if (c.Is(kUpdateNatType) && LiveMode() && c.OwnerIs("UIWidget_MainMenu") &&
      Lobby(c, LobbyStep::kUpdateNatType)) {
    return true;
  }
  // Remembers which menu was entered, 1 for Survival and 2 for Hunt. The shared handler below
  // needs it to know which menu's online entry the selected number has to match.
  if (c.Is(kHandleSurvivalSelection)) g_survival_or_hunt.store(1);
  if (c.Is(kHandleRaidSelection)) g_survival_or_hunt.store(2);
  if (c.Is(kHandleSurvivalAndRaidMatchModeSelection) && LiveMode()) {
    int mode = g_survival_or_hunt.load();
    int entry = mode == 1   ? tolva::menu::SurvivalOnlineOption()
                : mode == 2 ? tolva::menu::HuntOnlineOption()
                            : -1;
    std::optional<std::uint32_t> selected = c.ParamWord("SelectedOption");
    std::optional<std::uint32_t> simulating = c.ParamWord("bIsSimulating");
    // Opens the online menu only for a real selection of that entry. A missing option, a simulated
    // selection or an entry of -1 leaves the call to the game.
    if (selected && entry >= 0 && simulating.value_or(0) == 0 &&
        *selected == static_cast<std::uint32_t>(entry)) {
      Info("[Tolva online] Opening the {} online menu", mode == 1 ? "Survival" : "Hunt");
      OpenOnlineMenu(mode);
      return true;
    }
  }
  if (c.Is(kHandleMenuSelection)) {
    int quit = tolva::menu::MainMenuQuitOption();
    if (quit >= 0 && IsQuitSelection(c.base, c.frame, quit)) {
      RequestQuit();
      return true;
    }
  }
  return false;
}

// --- Host rules -------------------------------------------------------------

bool HostRuleSteps(Call& c) {
  if (c.Is(kClientUpdateHostPause)) NoteHostPause(c.ctx, c.base, c.function);
  // MatchRuleSteps has already looked at this same function. Both get their turn only because
  // neither ends the call.
  if (c.Is(kPlayerTick)) AskHostAboutPause(c.ctx, c.base);
  if (c.Is(kServerRestartPlayer)) NoteRestartRequest(c.ctx, c.base, c.function);
  return false;
}

// --- Options menu -----------------------------------------------------------

void NoteOptionsClosed(Call& c) {
  if (c.OwnerIs("UIScene_Options")) g_options_open.store(false);
  if (g_journal_from_versus.load()) {
    Info("[Tolva online] {} closes while the Journal from Versus online is open", c.Owner());
    if (c.Owner().find("Journal") != std::string::npos) {
      // Cleared before the menu opens, so further closing scenes do not open it again.
      g_journal_from_versus.store(false);
      OpenOnlineMenu(g_online_menu_game.load());
    }
  }
  std::uint32_t scene = c.object;
  // Forgets the scene only if it is the one now closing. A failed exchange writes the stored value
  // into its first argument, hence the local copy.
  g_manage_invite_scene.compare_exchange_strong(scene, 0);
}

void NoteFrontEndScene(Call& c) {
  g_front_end_scene.store(c.object);
  g_front_end_class.store(c.OwnerObject());
  if (c.Is(kFilterButtonInput)) {
    std::int32_t id = SmallParam(c.base, c.function, c.frame, "ControllerId");
    // One unsigned comparison rejects both ends: -1 becomes 4294967295 and fails like any id that
    // is too large.
    if (static_cast<std::uint32_t>(id) < static_cast<std::uint32_t>(kMaxUsers)) {
      g_front_end_controller.store(static_cast<std::uint32_t>(id));
    }
  }
}

// Callback_ReturnToMain: back from the brightness calibration, or out of an
// options category whose restart-only options changed.
void ReturnToMain(Call& c) {
  // Read before the body, since closing the category may change the mode that
  // PcOptionsCategoryClosed has to be asked about.
  int mode = c.Mode();
  c.Body();
  // The exchange clears the flag as it reads it, so one calibration leads back to the graphics
  // menu once.
  if (g_calibration_from_graphics.exchange(false)) {
    CallHandler(GraphicsMenuHandler(),
                "[Tolva options] The brightness calibration closed: back to the graphics menu");
    return;
  }
  if (IsInFrontEnd(c.ctx, c.base, c.function) && tolva::menu::PcOptionsCategoryClosed(mode)) {
    // The front-end check is given the context and may have run guest code, so the call's
    // registers are put back before the dialog is opened with them.
    c.Restore();
    OpenRestartDialog(c.ctx, c.base, c.function, 0);
  }
}

bool OptionsMenuSteps(Call& c) {
  if (c.Is(kMenuOptionSelected)) LetListsShow(c.base, c.function);
  if (c.Is(kPopulateOptionsMenu)) g_options_open.store(true);
  if (c.Is(kOnClose)) NoteOptionsClosed(c);
  if ((c.Is(kWidgetInitialized) || c.Is(kFilterButtonInput)) && c.OwnerIs("UIScene_FrontEnd")) {
    NoteFrontEndScene(c);
  }
  if (c.Is(kReturnToMain)) LetVideoPlayLeaveSound(c.base, c.function);
  // First half of a pair: closing the open calibration scene sets the returning flag, and the next
  // ReturnToMain finds it, clears it and is dropped. The ReturnToMain after that is handled
  // normally.
  if (c.Is(kCloseVideoOptionsScene) && g_calibration_open.exchange(false)) {
    g_returning_from_calibration.store(true);
  }
  if (c.Is(kReturnToMain) && g_returning_from_calibration.exchange(false)) return true;
  if (c.Is(kPopulateOptionsList)) SetShownRows(c.base, c.object, c.Mode());
  if (c.Is(kPopulateOptionsList) || c.Is(kReturnToMain)) {
    g_calibration_open.store(false);
    g_selected_row.store(0);
  }
  if (c.Is(kReturnToMain)) {
    ReturnToMain(c);
    return true;
  }
  // Tried from left to right, and the first handler that takes the button ends the call, so the
  // others do not see it.
  if (c.Is(kFilterButtonInput) && (TakeKeyboardStartAsMenuKey(c.ctx, c.base, c.function) ||
                                   HandleOptionsButton(c.ctx, c.base, c.function) ||
                                   HandleCreditsButton(c.ctx, c.base, c.function))) {
    return true;
  }
  if (c.Is(kClientSetHUD)) SplitContentUpdatesOnce(c.ctx, c.base);
  if (c.Is(kOnCustomMapChanged)) g_custom_map_id.store(SmallParam(c.base, c.function, c.frame, "MapId"));
  if (c.Is(kClientMenuSelected) && c.OwnerIs("UIScene_FrontEnd")) ClientMenuPosition(c.ctx, c.base);
  if (c.Is(kCallbackVideoOptions) && tolva::menu::UseGraphicsMenu() && c.OwnerIs("UIScene_Options")) {
    g_graphics_scene.store(c.object);
    CallHandler(GraphicsMenuHandler(), "[Tolva options] Opening the graphics menu");
    return true;
  }
  if (c.Is(kCredits) && c.OwnerIs("UIScene_Options")) {
    CallHandler(ConnectionHandler(), "[Tolva options] Opening the Vastrel menu");
    return true;
  }
  if (c.Is(kFilterButtonInput) && IgnoreOtherPlayersStart(c.ctx, c.base, c.function)) return true;
  if (c.Is(kSelectStorageLocation) && c.OwnerIs("UIScene_Options")) {
    CallHandler(LocalCoopHandler(), "[Tolva options] Opening the Local co-op menu");
    return true;
  }
  // ResetTutorials opens the keyboard and mouse menu only in one options mode; in the others it
  // keeps the game's own meaning.
  if ((c.Is(kViewController) || (c.Is(kResetTutorials) && c.Mode() == kControlsResetMode)) &&
      c.OwnerIs("UIScene_Options")) {
    ControlsMenu which = c.Is(kViewController) ? ControlsMenu::kController : ControlsMenu::kKeyboardMouse;
    CallHandler(ControlsMenuHandler(),
                fmt::format("[Tolva options] Opening the {} controls menu",
                            which == ControlsMenu::kController ? "controller" : "keyboard and mouse"),
                which);
    return true;
  }
  if (c.Is(kShouldOptionBeDisabled) && c.OwnerIs("UIScene_Options")) {
    // Read before the body, while the parameter is still as passed. The game's answer is then
    // replaced for two options and kept for the rest.
    std::int32_t option = SmallParam(c.base, c.function, c.frame, "Option");
    c.Body();
    if (option == kOptionKeyboardOnly) {
      // Disabled unless some player plays with a pad.
      bool disabled = true;
      // Starts as disabled and stays so without an installed assignment. One slot that is not on
      // the keyboard is enough: true && false gives false, and the option is enabled.
      if (tolva::input::PlayerAssignment* players = tolva::input::InstalledPlayerAssignment()) {
        for (const tolva::input::PlayerAssignment::Slot& slot : players->Slots()) disabled = disabled && slot.keyboard;
      }
      c.WriteResult(disabled);
    } else if (option == kOptionAlwaysEnabled) {
      c.WriteResult(false);
    }
    return true;
  }
  if (c.Is(kGetCallbackForOptionPsid) && c.OwnerIs("UIScene_Options")) {
    std::uint32_t locals = c.Locals();
    // Swaps the first parameter in the locals before the game's body reads it, so the body looks
    // up the callback of another option. A negative answer leaves the parameter alone.
    int psid = tolva::menu::PcOptionLiveCallbackPsid(static_cast<int>(LoadU32(c.base, locals)));
    if (psid >= 0) StoreU32(c.base, locals, static_cast<std::uint32_t>(psid));
  }
  if (c.Is(kTVTypeWasChanged) && HandleLiveChange(c.ctx, c.base, c.function, kLiveCallbackTVType)) return true;
  if (c.Is(kGammaWasChanged) && HandleLiveChange(c.ctx, c.base, c.function, kLiveCallbackGamma)) return true;
  if (c.Is(kSpecialCaseValues) && FillOwnValueNames(c.ctx, c.base, c.function)) return true;
  // While the flag is set, this call is the answer to the restart dialog and not a reset. The
  // exchange uses the flag up, so the next call is a reset again.
  if (c.Is(kResetDefaults) && g_restart_dialog.exchange(false)) {
    std::optional<std::uint32_t> alias = c.ParamWord("SelectedInputAlias");
    int accept = NameIndex(kGenericAcceptAlias);
    // Only the accept button restarts. If its name is not known, `accept` is negative and no
    // answer can match it.
    if (alias && accept >= 0 && *alias == static_cast<std::uint32_t>(accept)) RequestRestart();
    c.WriteResult(true);
    return true;
  }
  if (c.Is(kResetDefaults) && IsResetAccepted(c.base, c.frame)) {
    // Resets the port's own options and falls through, so the game's body still resets the game's.
    tolva::menu::PcOptionsResetDefaults(c.Mode());
  }
  if (c.Is(kGetOptionValueAt)) {
    int index = static_cast<int>(LoadU32(c.base, c.Locals()));
    int id = tolva::menu::FindPcOption(c.Mode(), index);
    if (id >= 0) {
      c.Body();
      // The body has just written the value to the result, so it can be stored only now. Calls for
      // options that are not the port's own go on to the game.
      if (c.result != 0) tolva::menu::PcOptionStoreValue(id, LoadF32(c.base, c.result));
      return true;
    }
  }
  return false;
}

// Every step but the default ending; true when a step ended the call. Each
// step tests the function's name first, so an unwatched function skips them all.
// A name index past the engine's name table is bad guest data: no hook takes the call.
void NoteNameOutsideTable(const Call& c) {
  static std::atomic<bool> logged{false};
  const std::uint32_t name = LoadU32(c.base, c.function + kObjectName);
  const std::uint32_t count = LoadU32(c.base, kNameTableCount);
  // A valid index leaves here without touching the flag. The exchange is reached only for a bad
  // one and lets the first of them through to the warning.
  if (name < count || logged.exchange(true)) return;
  Warn("[Tolva script] A script function's name index {} lies past the name table ({} names); "
       "the game's own body runs",
       name, count);
}

bool Dispatch(Call& c) {
  if (!c.Watched()) {
    if (c.function != 0) NoteNameOutsideTable(c);
    return false;
  }
  // The chain stops at the first group that returns true, so its order decides who gets a name
  // that several watch. WidgetInitialized, for example, is looked at by the probes, the invite
  // scene and the options steps, which works only while the earlier ones return false for it.
  return DebugProbeSteps(c) || PerFrameSteps(c) || MouseAndAimSteps(c) || MatchRuleSteps(c) ||
         CampaignAndTravelSteps(c) || PartySteps(c) || LobbySteps(c) || CampaignMenuSteps(c) ||
         LeavingSteps(c) || PartyPanelSteps(c) || MainMenuSteps(c) || HostRuleSteps(c) ||
         OptionsMenuSteps(c);
}

}  // namespace

}  // namespace tolva::script

REX_GUEST_FUNCTION(sub_822DF9E0) {
  // Goes before the Call is built, because the constructor already looks the function's name up
  // among the watched ones.
  tolva::script::PaceNameScan(base);
  tolva::script::Call call(ctx, base);
  // True means that the call is finished, with the body run or left out on purpose; running it
  // below would carry out the call a second time.
  if (tolva::script::Dispatch(call)) return;
  // The hooks of steps that fell through may have run guest code on this frame.
  call.Restore();
  tolva::script::RunTraced(ctx, base);
}
