// What the Play view shows, decided from the interface state alone.
import { errorText } from "./format.js";

export const MAX_LOG_LINES = 2000;
export const SHADERS_PREPARED_KEY = "tolva.shadersPrepared";
export const SCROLL_TOLERANCE_PX = 4;
export const BACKGROUND_FLUSH_MS = 1000;

const SHADER_LINE = /^(TOLVA_SHADERS|TOLVA_SHADERS_DONE) (\d+)(?: (\d+))?$/;

export const isInstalled = (state) => state.gameCheck?.status === "ok";
export const runtimeNeedsInstall = (state) =>
  Boolean(state.runtime?.buildFound) && (!state.runtime.installed || Boolean(state.runtime.updateAvailable));
export const isBuilding = (state) => state.installingRuntime && state.runtime?.source === "kit";

// "TOLVA_SHADERS <done> <total>" or "TOLVA_SHADERS_DONE <total>"; null for any other line.
export function parseShaderLine(line) {
  const match = SHADER_LINE.exec(String(line ?? "").trim());
  if (!match) return null;
  const first = Number(match[2]);
  if (match[1] === "TOLVA_SHADERS_DONE") return { done: first, total: first };
  return { done: first, total: match[3] === undefined ? first : Number(match[3]) };
}

export function launchErrorMessage(error) {
  const kind = error && typeof error === "object" ? error.kind : undefined;
  const detail = error && typeof error === "object" ? error.detail : undefined;
  switch (kind) {
    case "runtimeMissing":
      return { key: "log.runtimeMissing", vars: {} };
    case "alreadyRunning":
      return { key: "log.alreadyRunning", vars: {} };
    case "savesUnavailable":
      return { key: "log.savesUnavailable", vars: { detail: detail == null ? "" : String(detail) } };
    default:
      return { key: "log.startFailed", vars: { detail: detail == null ? errorText(error) : String(detail) } };
  }
}

// The log header after a game run ended.
export function exitMessage(exit) {
  if (exit?.success) return { key: "log.exitOk", tone: "ok", vars: {} };
  if (exit?.code == null) return { key: "log.exitSignal", tone: "error", vars: {} };
  return { key: "log.exitError", tone: "error", vars: { code: exit.code } };
}

export function launchButton(state) {
  const runtime = state.runtime ?? {};
  const kitIdle = runtime.source === "kit" && state.game === "idle";
  let label;
  let sub = null;
  if (!isInstalled(state)) [label, sub] = ["play.install", "play.installSub"];
  else if (isBuilding(state)) [label, sub] = ["play.building", "play.buildingSub"];
  else if (kitIdle && !runtime.installed) [label, sub] = ["play.installRuntime", "play.installRuntimeSub"];
  else if (kitIdle && runtime.updateAvailable) {
    label = "play.update";
    sub = runtime.updateKind === "link" ? "play.updateLinkSub" : "play.updateBuildSub";
  } else {
    label = { idle: "play.launch", starting: "play.launching", running: "play.running", preparing: "play.launch" }[state.game];
    if (state.game === "idle" && runtimeNeedsInstall(state)) sub = "play.runtimeWillInstall";
  }
  return {
    label,
    sub,
    install: !isInstalled(state),
    disabled: state.game !== "idle" || state.installingRuntime,
  };
}

export function platformWords(system) {
  const os = system?.os;
  const arch = system?.arch;
  const isPc = os === "linux" || os === "windows";
  const pcName = os === "windows" ? "Windows" : "Linux";
  let platformName;
  if (isPc) platformName = `${pcName} ${arch ?? ""}`.trim();
  else if (os === "macos") platformName = `macOS ${arch ?? ""}`.trim();
  else if (arch) platformName = `mac-${arch}`;
  else platformName = "mac-arm64";
  return {
    isPc,
    pcName,
    eyebrowPlatform: isPc ? pcName : "macOS",
    ledeTarget: isPc ? pcName : "Apple Silicon",
    platformName,
  };
}

// The runtime tile: its tone and its detail, a key or a literal text.
export function runtimeTile(state, runtimeVersion) {
  const runtime = state.runtime ?? {};
  const building = isBuilding(state);
  const tone = building ? "progress" : runtime.installed && !runtime.updateAvailable ? "ok" : "warn";
  let detail = { text: `ReXGlue ${runtimeVersion} · ${platformWords(state.system).platformName}` };
  if (!runtime.buildFound && !runtime.installed) detail = { key: "status.runtimeMissing" };
  else if (!runtime.installed) detail = { key: "status.runtimeNotInstalled" };
  else if (runtime.updateAvailable) detail = { key: "status.runtimeUpdate" };
  if (runtime.source === "kit" && !runtime.installed) detail = { key: "status.runtimeNotBuilt" };
  else if (runtime.source === "kit" && runtime.updateAvailable) detail = { key: "status.runtimeUpdateKit" };
  if (building) detail = { key: "status.runtimeBuilding" };
  return { tone, detail };
}

export function gameTile(state) {
  const check = state.gameCheck;
  if (!check) return { tone: "warn", key: "status.noFolder", vars: {} };
  if (check.status === "ok") return { tone: "ok", key: "status.xexFound", vars: check };
  return { tone: "warn", key: `install.${check.status}`, vars: check };
}

export function shaderPercent(shaders) {
  if (!shaders.total) return 0;
  return Math.min(100, (100 * shaders.done) / shaders.total);
}

// The card's detail line as a key and its values; `at` values are moments to format.
export function shaderDetail(state) {
  const { shaders, shadersPrepared: prepared } = state;
  switch (shaders.status) {
    case "running":
      return shaders.total ? { key: "shaders.progress", vars: { done: shaders.done, total: shaders.total } } : { key: "shaders.starting", vars: {} };
    case "done":
      return shaders.total === 0 ? { key: "shaders.empty", vars: {} } : { key: "shaders.done", vars: { total: shaders.total } };
    case "failed":
      return shaders.error ?? { key: "shaders.failed", vars: {} };
    default:
      if (!prepared) return { key: "shaders.help", vars: {} };
      if (state.shaderStorageBytes > prepared.bytes) return { key: "shaders.newSince", vars: {}, at: prepared.at };
      return { key: "shaders.prepared", vars: { total: prepared.total }, at: prepared.at };
  }
}

export function readShadersPrepared(text) {
  try {
    const value = JSON.parse(text);
    if (value && Number.isFinite(value.total) && Number.isFinite(value.bytes) && Number.isFinite(value.at)) return value;
  } catch {
    // Unreadable: treated as never prepared.
  }
  return null;
}
