#pragma once
// The hooks that the script-call dispatcher and the script function-call
// hook run, grouped by what they look after. Each area's file defines its
// own; the dispatcher fixes only when they run and what it does with their
// answers. A hook that returns bool answers whether it handled the call
// (true: the call ends without the game's own body).
#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "rex/ppc/context.h"
#include "script/script.h"

namespace tolva::script {

// Modes.
bool OnlineMode();
bool LiveMode();
bool HostMigration();

// Port requests and the registered handlers (copies taken under their lock).
bool AnswerCanPlayOnline(PPCContext& ctx, std::uint8_t* base);
std::function<void()> GraphicsMenuHandler();
std::function<void()> ConnectionHandler();
std::function<void()> LocalCoopHandler();
std::function<void(ControlsMenu)> ControlsMenuHandler();
std::function<void()> QuitHandler();
std::function<void()> RestartHandler();
std::function<void(int)> VersusOnlineHandler();
std::function<void()> JoinByCodeHandler();

// Debug scripts: probes, menu navigation, actions.
void NoteMovieCall(std::uint8_t* base, std::uint32_t object, bool widget_initialized);
void NoteDebugMenuCall(std::uint8_t* base, std::uint32_t function, std::uint32_t frame);
void ApplyDebugView(std::uint8_t* base, std::uint32_t camera);
void RunDebugScriptFrame(PPCContext& ctx, std::uint8_t* base);

// Menu sounds.
void PlayQueuedMenuSounds(PPCContext& ctx, std::uint8_t* base);
bool IsSoundTheme(std::uint8_t* base, std::uint32_t object);
bool ThemeBinds(std::uint8_t* base, std::uint32_t theme, int name_index);

// Online parties, rooms, the startup party and the launcher's join.
void OpenSystemLinkBrowserForJoin(PPCContext& ctx, std::uint8_t* base);
void ReturnToMainMenuWhenRoomLost(PPCContext& ctx, std::uint8_t* base);
void HandleMatchmadeLobbyLost(std::uint8_t* base);
void HostLeaveMatchmadeLobby(PPCContext& ctx, std::uint8_t* base);
bool LaunchMatchmadeLobby(PPCContext& ctx, std::uint8_t* base, std::uint32_t party_game, int playlist,
                          std::uint32_t cancel);
void CreatePendingStartupParty(PPCContext& ctx, std::uint8_t* base);
void JoinRoomFromLauncher(std::uint8_t* base);
void ShowRoomMessage(PPCContext& ctx, std::uint8_t* base);
void RefreshPartyPanelTitle(PPCContext& ctx, std::uint8_t* base);
void CreateStartupParty(PPCContext& ctx, std::uint8_t* base);
void AnswerPartyType(PPCContext& ctx, std::uint8_t* base);
void ReplaceStartupLocalParty();
void JoinFoundParty(PPCContext& ctx, std::uint8_t* base, std::uint32_t function);
bool RunWithOnlinePartyType(PPCContext& ctx, std::uint8_t* base, std::uint32_t function);
void PrepareManageInviteHeading(PPCContext& ctx, std::uint8_t* base, std::uint32_t function);
void TrimManageInviteButtons(std::uint8_t* base, std::uint32_t scene);
void ToggleRoomCode(PPCContext& ctx, std::uint8_t* base, std::uint32_t function);
void OpenJoinByCode(PPCContext& ctx, std::uint8_t* base, std::uint32_t function);
bool ChooseOnlinePartyType(PPCContext& ctx, std::uint8_t* base, std::uint32_t function);
bool CreateOnlineParty(PPCContext& ctx, std::uint8_t* base, std::uint32_t function);
void OpenOnlineMenu(int game);

// The port's menu requests.
void RunVersusOnlineRequests(PPCContext& ctx, std::uint8_t* base);
void RunGraphicsMenuRequests(PPCContext& ctx, std::uint8_t* base);
bool IsInFrontEnd(PPCContext& ctx, std::uint8_t* base, std::uint32_t function);
// Shows the restart offer: run on `scene`, or with `scene` 0 in place of the
// running `function` (the options screen's Callback_ReturnToMain).
void OpenRestartDialog(PPCContext& ctx, std::uint8_t* base, std::uint32_t function, std::uint32_t scene);

// Host rules.
void ClearStuckWeaponSwitch(std::uint8_t* base, std::uint32_t player_input);
void RepeatRestartRequests(PPCContext& ctx, std::uint8_t* base);
void KickIdleHost(PPCContext& ctx, std::uint8_t* base);
void NoteHostPause(PPCContext& ctx, std::uint8_t* base, std::uint32_t function);
void AskHostAboutPause(PPCContext& ctx, std::uint8_t* base);
void NoteRestartRequest(PPCContext& ctx, std::uint8_t* base, std::uint32_t function);
bool IsClientController(const std::uint8_t* base, std::uint32_t controller);

// The party panel, teams and reservations.
void NoteMatchPlayers(PPCContext& ctx, std::uint8_t* base);
void PlaceVastrelTeams(PPCContext& ctx, std::uint8_t* base);
void RedrawPartyPanel(PPCContext& ctx, std::uint8_t* base);
void ClearPartyHostMarks(std::uint8_t* base, std::uint32_t list);
void SortPartySlotsByName(std::uint8_t* base, std::uint32_t list);
void AnswerReservationFromVastrel(PPCContext& ctx, std::uint8_t* base, std::uint32_t function);

// Lobby joining and teams.
void MarkGlowSource(std::uint8_t* base, std::uint32_t profile);
void LetPlaylistLobbyVote(std::uint8_t* base, std::uint32_t function, std::atomic<bool>& done,
                          bool drawing);
void LetLobbyBeJoined(std::uint8_t* base, std::uint32_t game);
void GiveLobbyPlayerATeam(PPCContext& ctx, std::uint8_t* base, std::uint32_t game,
                          std::uint32_t new_player);
void LetLobbyMatchBeJoined(std::uint8_t* base, std::uint32_t function);

// Travel and the lobby's map lists.
void PatchTravelURL(PPCContext& ctx, std::uint8_t* base, std::uint32_t url);
void RefreshLobbyMapList(PPCContext& ctx, std::uint8_t* base, std::uint32_t function);
void RestoreHiddenMaps(std::uint8_t* base);
void HideUnsharedMaps(std::uint8_t* base, std::uint32_t frame);
void TellHostMapNotShared();
// Logs the maps the lobby's vote drew, from its replication info.
void LogVoteMaps(std::uint8_t* base, std::uint32_t gri);
// Return accepting the highlighted custom map in the pre-game lobby; false: not taken.
bool ConfirmCustomMapWithReturn(PPCContext& ctx, std::uint8_t* base, std::uint32_t function);

// Campaign menu.
void LatestSaveOfChosenCampaign(PPCContext& ctx, std::uint8_t* base, std::uint32_t function);
void ApplyChosenDifficultyBeforeSave(PPCContext& ctx, std::uint8_t* base);
void NoteActListBuild(PPCContext& ctx, std::uint8_t* base);
void RebuildActList(PPCContext& ctx, std::uint8_t* base);
void NoteCampaignChoice(std::uint8_t* base, std::uint32_t frame);
void CampaignStandardPosition(std::uint8_t* base, std::uint32_t frame);
bool IsQuitSelection(std::uint8_t* base, std::uint32_t frame, int option);

// Front-end menu buttons and lists.
void OpenOptionsFromMainMenu(PPCContext& ctx, std::uint8_t* base, std::uint32_t function);
bool VersusMenuChoice(std::uint8_t* base, std::uint32_t frame);
void RequestQuit();
void LetListsShow(std::uint8_t* base, std::uint32_t function);
void LetVideoPlayLeaveSound(std::uint8_t* base, std::uint32_t function);
void SetShownRows(std::uint8_t* base, std::uint32_t scene, int mode);
bool TakeKeyboardStartAsMenuKey(PPCContext& ctx, std::uint8_t* base, std::uint32_t function);
bool HandleOptionsButton(PPCContext& ctx, std::uint8_t* base, std::uint32_t function);
bool HandleCreditsButton(PPCContext& ctx, std::uint8_t* base, std::uint32_t function);

// Options menu values and live changes.
void SplitContentUpdatesOnce(PPCContext& ctx, std::uint8_t* base);
void ClientMenuPosition(PPCContext& ctx, std::uint8_t* base);
bool IgnoreOtherPlayersStart(PPCContext& ctx, std::uint8_t* base, std::uint32_t function);
bool HandleLiveChange(PPCContext& ctx, std::uint8_t* base, std::uint32_t function, int psid);
bool FillOwnValueNames(PPCContext& ctx, std::uint8_t* base, std::uint32_t function);
void RequestRestart();
bool IsResetAccepted(std::uint8_t* base, std::uint32_t frame);

// HUD and weapon fixes, host migration's saved round (function-call hook).
bool HandlePerfectAmmoCall(PPCContext& ctx, std::uint8_t* base);
bool HandleActiveReloadCall(PPCContext& ctx, std::uint8_t* base);
void SaveRound(std::uint8_t* base, std::uint32_t world);

// Camera, mouse share, film grain, aim assist and field of view.
int UserOfController(std::uint8_t* base, std::uint32_t controller);  // -1 for none
void ApplyFilmGrain(std::uint8_t* base, std::uint32_t controller, std::uint32_t player);
// Where the engine's player input keeps the mouse axes and sensitivity.
struct MouseLookOffsets {
  std::int32_t mouse_x = -1;
  std::int32_t mouse_y = -1;
  std::int32_t sensitivity = -1;
};
// The mouse look of one player's tick, with the mouse-look mutex held.
void DriveMouseLook(std::uint8_t* base, int user, std::uint32_t controller,
                    std::uint32_t player_input, const MouseLookOffsets& offsets);
// The per-tick start of one player's PlayerInput: tracking, then mouse look.
void ApplyMouseLookFor(std::uint8_t* base, std::uint32_t player_input);
void CompensateFieldOfView(std::uint8_t* base, std::uint32_t player_input);
void RecordMouseShare(std::uint8_t* base, std::uint32_t player_input, float delta_time);
void PutBackMouseShare(std::uint8_t* base, std::uint32_t player_input);

struct LookBeforeScaling {
  std::uint32_t player_input = 0;
  std::uint32_t turn = 0;
  std::uint32_t look_up = 0;
  float turn_value = 0.0f;
  float look_up_value = 0.0f;
};
std::optional<LookBeforeScaling> BeforeSensitivityScaling(std::uint8_t* base, std::uint32_t controller);
void TakeOutMouseShare(std::uint8_t* base, const LookBeforeScaling& before);

struct AdhesionBefore {
  std::uint32_t yaw_at = 0;
  std::uint32_t pitch_at = 0;
  std::uint32_t yaw = 0;
  std::uint32_t pitch = 0;
};
std::optional<AdhesionBefore> BeforeViewAdhesion(std::uint8_t* base, std::uint32_t controller,
                                                 std::uint32_t frame);
void UndoViewAdhesion(std::uint8_t* base, const AdhesionBefore& before);

struct SuspendedAimAssist {
  std::uint32_t scale_at = 0;
  std::uint32_t targeting_at = 0;
  std::uint32_t scale = 0;
  std::uint32_t targeting = 0;
};
std::optional<SuspendedAimAssist> SuspendBulletAimAssist(std::uint8_t* base, std::uint32_t controller,
                                                         std::uint32_t frame);
void RestoreBulletAimAssist(std::uint8_t* base, const SuspendedAimAssist& suspended);
void ApplyFieldOfView(std::uint8_t* base, std::uint32_t camera_mode);

// The dispatcher's online-lobby, match, vote and host-migration steps. The
// dispatcher tests each step's function name, mode and owner; the step does
// the rest and answers whether it ended the call.
enum class LobbyStep {
  kLastLobbyMaps,           // ProcessServerTravel in live mode
  kInviteFailed,            // NotifyInviteFailed in live mode
  kNoPartialParty,          // OnNoPartialPartyAvailable, CreatePlayerVersusMatch on PlayerMatch
  kPlaceMigratedPlayer,     // PlacePlayerOnSmallestTeam
  kSessionDeleted,          // DelayedGameSessionDelete
  kMigrationForWorld,       // PostBeginPlay on DunGRI
  kCancelMatchmaking,       // CancelPartyMatchmaking in live mode
  kPlaylistLacksDLC,        // PlayersLackRequiredDLC
  kServerSetDLCFlag,        // ServerSetDLCFlag in live mode
  kSupportedMaps,           // GetNumberOfSupportedMapsForPlaylist
  kCheckMapAgainstPlaylist, // CheckMapAgainstPlaylist
  kUpdateGRI,               // UpdateGRI
  kInitGameReplicationInfo, // InitGameReplicationInfo on DunGameMP_Base
  kSetNumBots,              // SetNumBots in live mode
  kEndOfGameTransition,     // EndOfGameTransition in live mode on MatchOver
  kGetNextMap,              // GetNextMap
  kPreLogin,                // PreLogin in live mode on DunPreGameLobbyGame_Base
  kCanBackUpToMapSelect,    // CanBackUpToMapSelect in live mode in a match
  kCanLeaveGame,            // CanLeaveGame in live mode in a match
  kLeaveLobbyConfirmed,     // OnLeaveLobby_Confirmed in live mode
  kClientWasKicked,         // ClientWasKicked in live mode
  kShowConnectionError,     // ShowUIMessage while a connection error shows
  kShowUIMessage,           // ShowUIMessage in live mode
  kReturnToMainMenu,        // ReturnToMainMenu in live mode
  kBeginMatch,              // BeginMatch of a matchmade lobby
  kGameSummary,             // GetGameSummaryFromProviderIndex in live mode
  kGameSelection,           // InitializeGameSelectionInternal with a lobby playlist
  kContinueCreateMatch,     // ContinueCreateMatch
  kSetHostIcon,             // SetHostIcon in live mode in a match
  kUpdateNatType,           // UpdateNatType in live mode on UIWidget_MainMenu
};
bool RunLobbyStep(LobbyStep step, PPCContext& ctx, std::uint8_t* base, std::uint32_t function);
// Per-tick checks of a waiting invite, a silent host and a saved round.
void DeliverLateInvite();
void CloseSilentHost(std::uint8_t* base);
void ApplySavedRound(std::uint8_t* base);

}  // namespace tolva::script
