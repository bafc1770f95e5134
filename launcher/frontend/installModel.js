// What the game panel of the Installation view shows, from the state alone.
import { defaultGameLanguage } from "./gameLanguages.js";

export const EDITION_REPORT_COPIED_MS = 2000;

const DLC_ROW_STATES = Object.freeze({ ready: "ok", installed: "ok", needsRuntime: "pending" });

export { isInstalled } from "./playModel.js";

// The line under the folder field: hidden without a check.
export function checkLine(check) {
  if (!check || typeof check.status !== "string") return null;
  return { state: check.status === "ok" ? "ok" : "error", key: `install.${check.status}`, vars: { ...check } };
}

// Always English: the player pastes it into the community chat.
export function editionReport(check, launcherVersion) {
  const languages = Array.isArray(check?.languages) && check.languages.length ? check.languages.join(", ") : "none found";
  return [
    `Media ID: ${check?.mediaId ?? ""}`,
    `default.xex SHA-256: ${check?.xexSha256 ?? ""}`,
    `Image SHA-256 (after the header): ${check?.imageSha256 ?? ""}`,
    `Languages: ${languages}`,
    `Launcher: ${launcherVersion ?? ""}`,
  ].join("\n");
}

// Keeps the player's own pick while the folder has it; otherwise preselects.
export function chooseGameLanguage(state, locale) {
  const languages = Array.isArray(state.gameCheck?.languages) ? state.gameCheck.languages : [];
  if (languages.length === 0) return [];
  if (!state.gameLanguageChosen || !languages.includes(state.gameLanguage)) {
    state.gameLanguage = defaultGameLanguage(languages, locale);
    state.gameLanguageChosen = false;
  }
  return languages;
}

// The part of a path after its last "/" or "\".
export function fileName(path) {
  return String(path ?? "").split(/[/\\]/).pop();
}

// Rows of the content list, in order: { state, name: {key}|{text}, detail: {key, vars}, removeId }.
export function dlcRows(dlcState, installing) {
  const rows = [];
  if (installing !== null && installing !== undefined) {
    rows.push({ state: "progress", name: { text: installing }, detail: { key: "install.dlcStatus.installing" }, removeId: null });
  }
  const entries = Array.isArray(dlcState?.entries) ? dlcState.entries : [];
  for (const entry of entries) {
    if (!entry || typeof entry.id !== "string") continue;
    rows.push({
      state: DLC_ROW_STATES[entry.status] ?? "warn",
      name: { key: `install.dlcNames.${entry.id}` },
      detail: { key: `install.dlcStatus.${entry.status}` },
      removeId: entry.status === "notInstalled" ? null : entry.id,
    });
  }
  const others = Number(dlcState?.otherPackages);
  if (Number.isFinite(others) && others > 0) {
    rows.push({ state: "ok", name: { key: "install.dlcOthers" }, detail: { key: "install.dlcOthersCount", vars: { count: others } }, removeId: null });
  }
  return rows;
}
