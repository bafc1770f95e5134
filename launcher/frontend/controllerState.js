// The one interface state record the controller's pieces share, and the
// settings record built from it.
import { achievementView } from "./achievements.js";
import { TEXT_RULES } from "./textRules.js";
import { scaleOfResolution } from "./graphics.js";

export { achievementView };

export const BROWSER_LAUNCHER_VERSION = "0.1.0";
export const RUNTIME_VERSION = "0.10.0";
export const SAVE_DELAY_MS = 300;
export const TOAST_MS = 2600;
export const SPORE_COUNT = 26;
// F3, F4 and F7 belong to the game runtime itself.
export const OVERLAY_KEYS = Object.freeze(["F1", "F2", "F5", "F6", "F8", "F9", "F10", "F11", "F12"]);
export const DEFAULT_OVERLAY_KEY = "F1";

export function createState() {
  return {
    gameCheck: null,
    savedGameFolder: null,
    gameLanguage: null,
    gameLanguageChosen: false,
    runtime: { installed: false, buildFound: false, updateAvailable: false },
    installingRuntime: false,
    runtimeInstallError: null,
    buildProgress: null,
    build: null,
    savesFolder: "",
    savesConflict: null,
    game: "idle",
    shaders: { status: "idle", done: 0, total: 0 },
    shadersPrepared: null,
    shaderStorageBytes: 0,
    logState: null,
    update: null,
    updateProgress: null,
    updateFailed: false,
    updateConfirming: false,
    updateAtStart: false,
    updateDeferred: false,
    service: undefined,
    serviceReadAt: 0,
    system: null,
    launcherVersion: BROWSER_LAUNCHER_VERSION,
    userName: "",
    account: null,
    vastrel: { status: "signedOut", identity: null, account: null, error: null },
    fullscreen: true,
    renderResolution: "auto",
    saveStatus: null,
    savesPending: null,
    achievements: null,
    achievementsView: "list",
    achievementsFilter: "all",
    releaseNotes: null,
    seenReleaseNotes: null,
    releaseNotesReopened: false,
    compiler: null,
    compilerAction: "",
    gpu: null,
    minimizeWhilePlaying: true,
    overlayKey: "F1",
    gpus: { devices: [], automatic: null },
  };
}

// Built fresh for every write; the key order is the stored one.
export function settingsRecord(state, uiLanguage) {
  const userName = String(state.userName ?? "").trimEnd();
  return {
    gameFolder: state.savedGameFolder,
    userName: userName === "" ? null : userName,
    fullscreen: state.fullscreen,
    graphics: { renderResolution: state.renderResolution },
    uiLanguage,
    gameLanguage: state.gameLanguage,
    gameLanguageChosen: state.gameLanguageChosen,
    achievementsView: state.achievementsView,
    seenReleaseNotes: state.seenReleaseNotes,
    gpu: state.gpu,
    savesFolder: state.savesFolder,
    minimizeWhilePlaying: state.minimizeWhilePlaying,
    account: state.account,
    overlayKey: state.overlayKey,
  };
}

// A render size the game's menu does not offer reads as automatic, as the
// runtime reads it; a key the runtime keeps for itself reads as the default.
export function applyStoredGraphics(state, stored) {
  const resolution = stored.graphics?.renderResolution;
  state.renderResolution = scaleOfResolution(resolution) === null ? "auto" : resolution;
  if (typeof stored.fullscreen === "boolean") state.fullscreen = stored.fullscreen;
  state.gpu = typeof stored.gpu === "string" && stored.gpu !== "" ? stored.gpu : null;
  state.minimizeWhilePlaying = typeof stored.minimizeWhilePlaying === "boolean" ? stored.minimizeWhilePlaying : true;
  state.overlayKey = OVERLAY_KEYS.includes(stored.overlayKey) ? stored.overlayKey : DEFAULT_OVERLAY_KEY;
}

export function cleanUserName(stored) {
  return TEXT_RULES.gamertag.clean(typeof stored === "string" ? stored : "");
}

// The stored record applied at start-up; anything missing or of the wrong
// kind reads as its initial value.
export function applySettings(state, stored) {
  const text = (value) => (typeof value === "string" && value !== "" ? value : null);
  state.savesFolder = text(stored.savesFolder) ?? "";
  applyStoredGraphics(state, stored);
  state.userName = cleanUserName(stored.userName);
  state.gameLanguage = text(stored.gameLanguage);
  state.gameLanguageChosen = Boolean(stored.gameLanguageChosen);
  state.achievementsView = achievementView(stored.achievementsView);
  state.seenReleaseNotes = text(stored.seenReleaseNotes);
  state.account = stored.account === "vastrel" || stored.account === "local" ? stored.account : null;
}
