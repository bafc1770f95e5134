// The main window's controller: the shared interface state, start-up in its
// fixed order, settings written 300 ms after the last change, views, the
// pause of decorative motion, toasts, release notes and the backdrop's spores.
import {
  getAppVersion,
  getReleaseNotes,
  getRuntimeStatus,
  getSystemInfo,
  loadSettings,
  onGamepadInput,
  pageOpenedAt,
  saveSettings,
  titleIdOf,
} from "./platform.js";
import { getLocale, getPreference, initI18n, onLocaleChange, t } from "./i18n.js";
import { AUTO } from "./locale.js";
import { mirrorSelects } from "./selectMirror.js";
import { setDetectedSystem } from "./graphics.js";
import { errorText, formatDateTime as formatMoment, formatSize as formatBytes } from "./format.js";
import {
  BROWSER_LAUNCHER_VERSION,
  RUNTIME_VERSION,
  SAVE_DELAY_MS,
  SPORE_COUNT,
  TOAST_MS,
  applySettings,
  applyStoredGraphics,
  cleanUserName,
  createState,
  settingsRecord,
} from "./controllerState.js";
import { setupPlay } from "./play.js";
import { setupInstall } from "./installView.js";
import { setupRuntimePanel } from "./runtimePanel.js";
import { setupGraphics } from "./graphicsView.js";
import { setupSaves } from "./savesView.js";
import { setupAchievements } from "./achievementsView.js";
import { setupDiagnostics } from "./diagnostics.js";
import { setupGamepad } from "./gamepadNav.js";
import { setupModalFocus } from "./modalFocus.js";
import { usable } from "./focusScope.js";
import { setupUpdate } from "./updateFlow.js";
import { setGameTitleId, setupAccount } from "./account.js";
import { setupServiceState } from "./serviceState.js";

const state = createState();
const $ = (id) => document.getElementById(id);

let saveTimer = null;
let toastTimer = null;
let windowFocused = document.hasFocus();
let play = null;
let install = null;
let runtime = null;
let graphics = null;
let update = null;
let saves = null;
let achievements = null;
let account = null;
let service = null;
// Nothing that depends on state is drawn before the translations are in.
let textsReady = false;

export const formatDateTime = (ms) => formatMoment(ms, getLocale());
export const formatSize = (bytes) => formatBytes(bytes, getLocale());

export function persist() {
  clearTimeout(saveTimer);
  saveTimer = setTimeout(() => {
    saveTimer = null;
    saveSettings(settingsRecord(state, getPreference())).catch((error) => {
      console.error("Saving settings failed:", error);
      toast(t("toast.saveFailed", { detail: errorText(error) }));
    });
  }, SAVE_DELAY_MS);
}

export function toast(message) {
  const element = $("toast");
  element.textContent = message;
  element.classList.add("is-visible");
  clearTimeout(toastTimer);
  toastTimer = setTimeout(() => element.classList.remove("is-visible"), TOAST_MS);
}

export function showView(name) {
  for (const element of document.querySelectorAll(".nav-item[data-view], section.view[data-view]")) {
    const active = element.dataset.view === name;
    if (element.matches("section.view")) element.classList.toggle("is-entering", active && !element.classList.contains("is-active"));
    element.classList.toggle("is-active", active);
  }
}

function syncMotion() {
  const paused = state.game !== "idle" || !windowFocused || document.hidden;
  document.documentElement.classList.toggle("motion-paused", paused);
}

export function renderAll() {
  play?.renderPlay();
  install?.renderInstall();
  install?.renderDlc();
  install?.renderGameLanguages();
  graphics?.renderGraphics();
  graphics?.renderLanguageOptions();
  update?.renderUpdate();
  runtime?.renderCompiler();
  account?.render();
}

export function shownGameOutput() {
  return play?.shownGameOutput() ?? [];
}

// ------------------------------------------------------------------ backdrop

function fillSpores() {
  const box = document.querySelector(".spores");
  const between = (low, high) => low + Math.random() * (high - low);
  for (let i = 0; i < SPORE_COUNT; i += 1) {
    const spore = document.createElement("span");
    spore.className = "spore";
    spore.style.left = `${between(0, 100).toFixed(2)}%`;
    spore.style.setProperty("--size", `${between(2, 4.5).toFixed(2)}px`);
    spore.style.setProperty("--dur", `${between(12, 26).toFixed(2)}s`);
    spore.style.setProperty("--delay", `${(-between(0, 26)).toFixed(2)}s`);
    spore.style.setProperty("--dx", `${between(-80, 80).toFixed(1)}px`);
    box.append(spore);
  }
}

// The veins' blurred glow is the dearest thing the window draws: they come
// hidden, so the window's first frame shows the launcher without them, and
// they come in the next one.
function drawVeinsAfterFirstFrame() {
  const veins = document.querySelector(".veins");
  const reveal = () => requestAnimationFrame(() => requestAnimationFrame(() => (veins.hidden = false)));
  if (!document.hidden) return reveal();
  document.addEventListener("visibilitychange", function shown() {
    if (document.hidden) return;
    document.removeEventListener("visibilitychange", shown);
    reveal();
  });
}

// ---------------------------------------------------------------- navigation

function wireNavigation() {
  for (const item of document.querySelectorAll(".nav-item")) {
    item.addEventListener("click", () => showView(item.dataset.view));
  }
}

function wireWindowEvents() {
  window.addEventListener("focus", () => {
    windowFocused = true;
    syncMotion();
    reloadOnFocus().catch((error) => console.error("Reloading settings failed:", error));
  });
  window.addEventListener("blur", () => {
    windowFocused = false;
    syncMotion();
  });
  document.addEventListener("visibilitychange", syncMotion);
}

// The runtime may have been rebuilt, and the game's own options menu may have
// changed the shared settings, while the window was behind.
async function reloadOnFocus() {
  await readRuntimeStatus();
  install.renderInstall();
  play.renderPlay();
  if (saveTimer !== null) return;
  const stored = await loadSettings();
  // An edit the player made while the settings were read wins over them.
  if (!stored || saveTimer !== null) return;
  applyStoredGraphics(state, stored);
  state.userName = cleanUserName(stored.userName);
  graphics.renderGraphics();
  install.renderInstall();
  play.renderPlay();
}

async function readRuntimeStatus() {
  try {
    state.runtime = await getRuntimeStatus();
  } catch (error) {
    console.error("Checking the runtime failed:", error);
  }
}

function playerLine() {
  return account?.playerLine() ?? null;
}

// ------------------------------------------------------------- release notes

function renderReleaseNotes() {
  const dialog = $("release-notes");
  const notes = state.releaseNotes;
  const wasOpen = !dialog.hidden;
  const hide = !notes || (notes.version === state.seenReleaseNotes && !state.releaseNotesReopened);
  // The notes wait while the welcome asks how to play.
  dialog.hidden = hide || !$("welcome").hidden;
  $("release-notes-show").hidden = !notes || !hide;
  if (dialog.hidden) return;
  $("release-notes-title").textContent = t("releaseNotes.title", { version: notes.version });
  const list = $("release-notes-list");
  list.replaceChildren(
    ...notes.items.map((item) => {
      const entry = document.createElement("li");
      entry.textContent = String(item);
      return entry;
    }),
  );
  if (!wasOpen) {
    list.scrollTop = 0;
    $("release-notes-dismiss").focus({ preventScroll: true });
  }
}

function closeReleaseNotes() {
  state.seenReleaseNotes = state.releaseNotes?.version ?? null;
  state.releaseNotesReopened = false;
  persist();
  renderReleaseNotes();
}

async function wireReleaseNotes() {
  $("release-notes-dismiss").addEventListener("click", closeReleaseNotes);
  $("release-notes-show").addEventListener("click", () => {
    state.releaseNotesReopened = true;
    renderReleaseNotes();
  });
  document.addEventListener("keydown", (event) => {
    if (event.key !== "Escape" || $("release-notes").hidden || !$("update-confirm").hidden) return;
    closeReleaseNotes();
  });
  try {
    const notes = await getReleaseNotes();
    state.releaseNotes = notes && Array.isArray(notes.items) && notes.items.length ? notes : null;
  } catch (error) {
    console.error("Release notes could not be read:", error);
  }
  renderReleaseNotes();
}

// ------------------------------------------------------------------ start-up

// The window stays hidden while the update check stands and the page lays
// nothing out on its own until it shows: laid out now, with its fonts, its
// first frame on screen only paints.
function layOutWhileHidden() {
  void document.body.offsetHeight;
  document.fonts?.ready.then(() => void document.body.offsetHeight);
}

async function start() {
  drawVeinsAfterFirstFrame();
  fillSpores();
  account = setupAccount({ state, persist, renderPlay: () => play?.renderPlay(), toast, t, getLocale });
  wireNavigation();
  // Without an opener to go back to (the first start's dialogs), the focus lands on Play.
  setupModalFocus({
    fallback: () => [$("launch"), document.querySelector(".nav-item.is-active")].find((element) => element && usable(element)),
  });
  setupGamepad({ showView, blocked: () => state.game !== "idle", t, onLocaleChange, onInput: onGamepadInput });
  const runRuntimeInstall = () => runtime.runRuntimeInstall();
  const refreshAchievements = () => achievements?.refreshAchievements();
  const refreshGpus = () => graphics.refreshGpus().catch((error) => console.error(error));
  play = setupPlay({
    state,
    t,
    getLocale,
    runtimeVersion: RUNTIME_VERSION,
    hasFocus: () => windowFocused,
    ready: () => textsReady,
    syncMotion,
    renderAlongside: () => {
      update?.renderUpdate();
      saves?.renderSavesFolder();
      runtime?.renderBuildCard();
      service?.renderService();
    },
    renderReleaseNotes,
    formatDateTime,
    playerLine,
    showView,
    installRuntime: runRuntimeInstall,
    openUpdateQuestion: () => update?.askForUpdate(),
    refreshAchievements,
  });
  install = setupInstall({
    state,
    t,
    getLocale,
    ready: () => textsReady,
    toast,
    persist,
    renderPlay: () => play.renderPlay(),
    refreshAchievements,
    renderRuntime: () => runtime?.renderRuntime(),
  });
  install.wire();
  graphics = setupGraphics({ state, t, getLocale, ready: () => textsReady, persist, toast, refreshAchievements });
  graphics.wire();
  mirrorSelects();
  saves = setupSaves({ state, t, getLocale, toast, formatDateTime, formatSize, onLocaleChange });
  achievements = setupAchievements({ state, t, getLocale, persist, showView, onLocaleChange });
  runtime = setupRuntimePanel({
    state,
    t,
    getLocale,
    ready: () => textsReady,
    toast,
    renderPlay: () => play.renderPlay(),
    renderInstall: () => install.renderInstall(),
    setLogState: (...message) => play.setLogState(...message),
    refreshAchievements,
    refreshGpus,
    renderUpdate: () => update?.renderUpdate(),
  });
  runtime.wire();
  update = setupUpdate({ state, t, getLocale, toast, installRuntime: runRuntimeInstall });
  update.wire();
  wireWindowEvents();

  try {
    state.system = await getSystemInfo();
    setGameTitleId(titleIdOf(state.system));
    state.launcherVersion = await getAppVersion(BROWSER_LAUNCHER_VERSION);
  } catch (error) {
    console.error("Detecting the system failed:", error);
  }
  setDetectedSystem(state.system);
  await readRuntimeStatus();
  runtime.refreshCompiler().catch((error) => console.error("Checking the compiler failed:", error));

  let stored = null;
  try {
    stored = await loadSettings();
  } catch (error) {
    console.error("Loading settings failed:", error);
  }
  stored = stored && typeof stored === "object" ? stored : {};
  applySettings(state, stored);

  onLocaleChange(() => {
    textsReady = true;
    renderAll();
  });
  await initI18n(typeof stored.uiLanguage === "string" ? stored.uiLanguage : AUTO);
  $("ui-language").value = getPreference();
  // Said once, at start: the file the player broke by hand, and where.
  if (typeof stored.launcherFileProblem === "string") {
    toast(t("toast.settingsFileBroken", { detail: stored.launcherFileProblem }));
  }
  // The sign-in is not awaited: the rest of the window does not wait on the service.
  account.start().catch((error) => console.error("Starting the account failed:", error));

  await install.restoreGameFolder(stored.gameFolder);
  if (!achievements.hasRead()) await achievements.refreshAchievements();
  await saves.refreshAndRenderSaves();
  wireReleaseNotes();
  const diagnostics = setupDiagnostics({ t, formatSize, gameOutput: shownGameOutput });
  onLocaleChange(() => diagnostics.render());
  renderAll();
  layOutWhileHidden();
  document.documentElement.dataset.ready = "true";
  // The launcher began its check just before it opened this page, so the page's start counts toward the check window's time.
  update.begin(pageOpenedAt()).catch((error) => console.error("The launcher update could not start:", error));
  service = setupServiceState({
    state,
    t,
    getLocale,
    toast,
    inFront: () => state.game === "idle" && windowFocused && !document.hidden,
    openUpdateQuestion: () => update?.askForUpdate(),
    startGame: (joinCode, options) => play.startGame(joinCode, options),
    formatWhen: formatDateTime,
  });
  service.wire();
  service.renderService();
  await refreshGpus();
}

start().catch((error) => console.error("Start-up failed:", error));
