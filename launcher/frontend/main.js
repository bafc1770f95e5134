// The main window's controller: the shared interface state, start-up in its
// fixed order, settings written 300 ms after the last change, views, the
// pause of decorative motion, toasts, release notes and the backdrop's spores.
import {
  getAppVersion,
  getCompilerStatus,
  getReleaseNotes,
  getRuntimeStatus,
  getSystemInfo,
  installRuntime as bridgeInstallRuntime,
  loadSettings,
  onGamepadInput,
  saveSettings,
} from "./platform.js";
import { getLocale, getPreference, initI18n, onLocaleChange, setPreference, systemLocale, t } from "./i18n.js";
import { AUTO, SUPPORTED_LOCALES } from "./locale.js";
import { mirrorSelects, syncMirrors } from "./selectMirror.js";
import { errorText, formatDateTime as formatMoment, formatSize as formatBytes } from "./format.js";
import {
  BROWSER_LAUNCHER_VERSION,
  RUNTIME_VERSION,
  SAVE_DELAY_MS,
  SPORE_COUNT,
  TOAST_MS,
  applyGraphicsSettings,
  applySettings,
  cleanUserName,
  createState,
  settingsRecord,
} from "./controllerState.js";
import { setupPlay } from "./play.js";
import { setupInstall } from "./installView.js";
import { setupRuntimePanel } from "./runtimePanel.js";
import { runtimeInstallError } from "./runtimeModel.js";
import { setupSaves } from "./savesView.js";
import { setupAchievements } from "./achievementsView.js";
import { setupDiagnostics } from "./diagnostics.js";
import { setupGamepad } from "./gamepadNav.js";
import { setupUpdate } from "./updateFlow.js";

const state = createState();
const $ = (id) => document.getElementById(id);

let saveTimer = null;
let toastTimer = null;
let windowFocused = document.hasFocus();
let play = null;
let install = null;
let update = null;
let saves = null;
let achievements = null;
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
    element.classList.toggle("is-active", element.dataset.view === name);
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
  renderLanguageOptions();
  renderGraphics();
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
  play.renderPlay();
  if (saveTimer !== null) return;
  const stored = await loadSettings();
  if (!stored) return;
  applyGraphicsSettings(state, stored);
  state.userName = cleanUserName(stored.userName);
  renderGraphics();
  play.renderPlay();
}

async function readRuntimeStatus() {
  try {
    state.runtime = await getRuntimeStatus();
  } catch (error) {
    console.error("Checking the runtime failed:", error);
  }
}

// A project build installs in about a second; a kit build takes minutes.
async function installRuntime() {
  state.installingRuntime = true;
  state.runtimeInstallError = null;
  play.renderPlay();
  install?.renderInstall();
  try {
    state.runtime = await bridgeInstallRuntime();
    return true;
  } catch (error) {
    state.runtimeInstallError = runtimeInstallError(error);
    play.setLogState("log.installFailed", "error", state.runtimeInstallError.vars);
    return false;
  } finally {
    state.installingRuntime = false;
    play.renderPlay();
    install?.renderInstall();
  }
}

async function checkCompiler() {
  try {
    state.compiler = await getCompilerStatus();
  } catch (error) {
    console.error("Checking the compiler failed:", error);
    state.compiler = { status: "missing" };
  }
  play.renderPlay();
  install?.renderInstall();
}

function playerLine() {
  if (!state.userName) return null;
  if (state.account === "local") return { text: t("status.playerLocal", { name: state.userName }) };
  if (state.account === "vastrel") return { text: t("status.playerOnline", { name: state.userName }) };
  return { text: state.userName };
}

// ----------------------------------------------------- language and graphics

function buildLanguageSelect() {
  const select = $("ui-language");
  const auto = document.createElement("option");
  auto.value = AUTO;
  select.append(auto);
  for (const { code, name } of SUPPORTED_LOCALES) {
    const option = document.createElement("option");
    option.value = code;
    option.textContent = name;
    select.append(option);
  }
  select.addEventListener("change", async () => {
    await setPreference(select.value);
    persist();
  });
}

function renderLanguageOptions() {
  const own = SUPPORTED_LOCALES.find((l) => l.code === systemLocale());
  $("ui-language").options[0].textContent = t("rail.systemLanguage", { name: own?.name ?? "" });
}

function wireGraphics() {
  $("display-mode").addEventListener("change", () => {
    state.fullscreen = $("display-mode").value === "fullscreen";
    persist();
  });
  $("while-playing").addEventListener("change", () => {
    state.minimizeWhilePlaying = $("while-playing").value === "minimize";
    persist();
  });
}

function renderGraphics() {
  $("display-mode").value = state.fullscreen ? "fullscreen" : "windowed";
  $("while-playing").value = state.minimizeWhilePlaying ? "minimize" : "keepOpen";
  syncMirrors();
}

// ------------------------------------------------------------- release notes

function renderReleaseNotes() {
  const dialog = $("release-notes");
  const notes = state.releaseNotes;
  const wasOpen = !dialog.hidden;
  const hide = !notes || (notes.version === state.seenReleaseNotes && !state.releaseNotesReopened);
  dialog.hidden = hide;
  $("release-notes-show").hidden = !notes || !hide;
  if (hide) return;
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

async function start() {
  fillSpores();
  wireNavigation();
  setupGamepad({ showView, blocked: () => state.game !== "idle", t, onLocaleChange, onInput: onGamepadInput });
  buildLanguageSelect();
  mirrorSelects();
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
    },
    renderReleaseNotes,
    formatDateTime,
    playerLine,
    showView,
    installRuntime,
    openUpdateQuestion: () => update?.askForUpdate(),
    refreshAchievements: () => achievements?.refreshAchievements(),
  });
  const runtimePanel = setupRuntimePanel({ state, t, installRuntime, ready: () => textsReady });
  runtimePanel.wire();
  install = setupInstall({
    state,
    t,
    getLocale,
    ready: () => textsReady,
    toast,
    persist,
    renderPlay: () => play.renderPlay(),
    refreshAchievements: () => achievements?.refreshAchievements(),
    renderRuntime: runtimePanel.renderRuntime,
  });
  install.wire();
  saves = setupSaves({ state, t, getLocale, toast, formatDateTime, formatSize, onLocaleChange });
  achievements = setupAchievements({ state, t, getLocale, persist, showView, onLocaleChange });
  update = setupUpdate({ state, t, getLocale, toast, installRuntime });
  update.wire();
  wireGraphics();
  wireWindowEvents();

  try {
    state.system = await getSystemInfo();
    state.launcherVersion = await getAppVersion(BROWSER_LAUNCHER_VERSION);
  } catch (error) {
    console.error("Detecting the system failed:", error);
  }
  await readRuntimeStatus();
  checkCompiler();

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

  await install.restoreGameFolder(stored.gameFolder);
  if (!achievements.hasRead()) await achievements.refreshAchievements();
  await saves.refreshAndRenderSaves();
  wireReleaseNotes();
  const diagnostics = setupDiagnostics({ t, formatSize, gameOutput: shownGameOutput });
  onLocaleChange(() => diagnostics.render());
  renderAll();
  document.documentElement.dataset.ready = "true";
  update.begin().catch((error) => console.error("The launcher update could not start:", error));
}

start().catch((error) => console.error("Start-up failed:", error));
