// The Saves view: the saves' state, backups, repair/reset/restore after
// asking, and moving the saves folder with a second question on a conflict.
import {
  changeSavesFolder,
  createSaveBackup,
  getSaveStatus,
  openSavesFolder,
  pickSavesFolder,
  repairSaves,
  resetSaves,
  restoreSaveBackup,
} from "./platform.js";
import { errorText } from "./format.js";
import { giveFocusBack } from "./focusScope.js";

const KIND_KEYS = {
  manual: "saves.kindManual",
  beforeRepair: "saves.kindBeforeRepair",
  beforeReset: "saves.kindBeforeReset",
  beforeMove: "saves.kindBeforeMove",
  beforeReplace: "saves.kindBeforeReplace",
};
const STATUS = {
  ok: { badge: "ok", text: "saves.stateOk", detail: "saves.detailOk" },
  corrupted: { badge: "warn", text: "saves.stateCorrupted", detail: "saves.detailCorrupted" },
  empty: { badge: "", text: "saves.stateEmpty", detail: "saves.detailEmpty" },
};

export const backupKindKey = (kind) => KIND_KEYS[kind] ?? "saves.kindOther";
export const statusKeys = (status) => STATUS[status] ?? STATUS.empty;

// The text of a failed save operation.
export function saveErrorText(error, t) {
  if (error && typeof error === "object" && error.kind === "backupMissing") return t("saves.errorBackupMissing");
  const detail = error && typeof error === "object" && "detail" in error ? String(error.detail) : errorText(error);
  return t("saves.errorFailed", { detail });
}

// A backup's meta line: its moment (or its id), then its size.
export function backupMeta(backup, formatDateTime, formatSize) {
  const when = Number.isFinite(backup.createdMs) ? formatDateTime(backup.createdMs) : backup.id;
  return `${when} · ${formatSize(backup.sizeBytes ?? 0)}`;
}

// The question box for a pending action.
export function confirmTexts(pending, t, formatDateTime) {
  if (!pending) return null;
  if (pending.action === "reset") return { text: t("saves.confirmReset"), yes: t("saves.resetConfirm") };
  const { backup } = pending;
  const date = Number.isFinite(backup.createdMs) ? formatDateTime(backup.createdMs) : backup.id;
  return { text: t("saves.confirmRestore", { date }), yes: t("saves.restore") };
}

// What a failed move leaves: the pending conflict and the toast, if any.
export function moveFailure(error, folder, t) {
  const kind = error && typeof error === "object" ? error.kind : null;
  if (kind === "destinationHasSaves") return { conflict: folder, message: null };
  if (kind === "nestedFolders") return { conflict: null, message: t("toast.savesNested") };
  const detail = error && typeof error === "object" && "detail" in error ? String(error.detail) : errorText(error);
  return { conflict: null, message: t("toast.savesFailed", { detail }) };
}

export function setupSaves({ state, t, getLocale, toast, formatDateTime, formatSize, onLocaleChange }) {
  const $ = (id) => document.getElementById(id);
  const shown = () => document.querySelector('section.view[data-view="saves"]')?.classList.contains("is-active");

  function renderSavesFolder() {
    const path = $("saves-path");
    path.value = state.savesFolder;
    path.title = state.savesFolder;
    const pick = $("pick-saves");
    const busy = state.game !== "idle";
    if (busy) state.savesConflict = null;
    pick.disabled = busy;
    pick.title = busy ? t("saves.folderCloseGame") : "";
    const conflict = $("saves-conflict");
    conflict.hidden = !state.savesConflict;
    $("saves-conflict-text").textContent = state.savesConflict
      ? t("install.savesConflict", { folder: state.savesConflict })
      : "";
  }

  function renderBackups(backups) {
    const list = $("backups-list");
    list.replaceChildren();
    if (!backups.length) {
      const note = document.createElement("p");
      note.className = "help";
      note.textContent = t("saves.noBackups");
      list.append(note);
      return;
    }
    for (const backup of backups) {
      const item = document.createElement("div");
      item.className = "backup-item";
      const text = document.createElement("div");
      const title = document.createElement("strong");
      title.textContent = t(backupKindKey(backup.kind));
      const meta = document.createElement("p");
      meta.className = "help";
      meta.textContent = backupMeta(backup, formatDateTime, formatSize);
      text.append(title, meta);
      const restore = document.createElement("button");
      restore.type = "button";
      restore.className = "btn btn-sm btn-restore-backup";
      restore.dataset.id = backup.id;
      restore.textContent = t("saves.restore");
      item.append(text, restore);
      list.append(item);
    }
  }

  function renderConfirm() {
    const texts = confirmTexts(state.savesPending, t, formatDateTime);
    $("saves-confirm").hidden = !texts;
    $("saves-confirm-text").textContent = texts?.text ?? "";
    $("saves-confirm-yes").textContent = texts?.yes ?? "";
  }

  function renderSaves() {
    renderSavesFolder();
    const status = state.saveStatus;
    if (!status) return;
    const keys = statusKeys(status.status);
    $("save-status-badge").dataset.state = keys.badge;
    $("save-status-text").textContent = t(keys.text);
    $("save-detail-msg").textContent = t(keys.detail);
    $("save-checkpoints-count").textContent = new Intl.NumberFormat(getLocale()).format(status.checkpointCount ?? 0);
    $("save-last-modified").textContent = Number.isFinite(status.lastSavedMs) ? formatDateTime(status.lastSavedMs) : "—";
    $("save-path").value = status.savePath ?? "";
    renderBackups(Array.isArray(status.backups) ? status.backups : []);
    renderConfirm();
  }

  async function refreshAndRenderSaves() {
    try {
      state.saveStatus = await getSaveStatus();
    } catch (error) {
      console.error("Failed to load save status:", error);
    }
    renderSaves();
  }

  async function operate(run, success) {
    try {
      const result = await run();
      toast(success(result));
    } catch (error) {
      console.error("Save operation failed:", error);
      toast(saveErrorText(error, t));
    }
    await refreshAndRenderSaves();
  }

  // What asked the question, for the focus to go back to once it is answered.
  let asker = null;

  function ask(pending) {
    asker = document.activeElement;
    state.savesPending = pending;
    renderConfirm();
    $("saves-confirm-no").focus();
  }

  async function moveSaves(folder, replace) {
    try {
      state.savesFolder = await changeSavesFolder(folder, replace);
      state.savesConflict = null;
      toast(t("toast.savesMoved"));
    } catch (error) {
      const failure = moveFailure(error, folder, t);
      state.savesConflict = failure.conflict;
      if (failure.message) toast(failure.message);
    }
    renderSavesFolder();
    await refreshAndRenderSaves();
  }

  $("btn-repair-saves").addEventListener("click", () =>
    operate(repairSaves, (count) => (count > 0 ? t("saves.repairedToast", { count }) : t("saves.repairedNone"))),
  );
  $("btn-backup-saves").addEventListener("click", () => operate(createSaveBackup, () => t("saves.backupToast")));
  $("btn-reset-saves").addEventListener("click", () => ask({ action: "reset" }));
  $("backups-list").addEventListener("click", (event) => {
    const button = event.target.closest(".btn-restore-backup");
    if (!button) return;
    const id = button.dataset.id;
    const backup = state.saveStatus?.backups?.find((item) => item.id === id) ?? { id };
    ask({ action: "restore", backup });
  });
  $("saves-confirm-no").addEventListener("click", () => {
    state.savesPending = null;
    renderConfirm();
    giveFocusBack(asker, $("btn-reset-saves"));
  });
  $("saves-confirm-yes").addEventListener("click", () => {
    const pending = state.savesPending;
    state.savesPending = null;
    renderConfirm();
    giveFocusBack(asker, $("btn-reset-saves"));
    if (!pending) return;
    if (pending.action === "reset") operate(resetSaves, () => t("saves.resetToast"));
    else operate(() => restoreSaveBackup(pending.backup.id), () => t("saves.restoreToast"));
  });
  $("open-saves-dir").addEventListener("click", () =>
    openSavesFolder().catch((error) => console.error("Opening the saves folder failed:", error)),
  );
  $("pick-saves").addEventListener("click", async () => {
    let folder = null;
    try {
      folder = await pickSavesFolder();
    } catch (error) {
      console.error("Choosing the saves folder failed:", error);
    }
    if (folder && folder !== state.savesFolder) await moveSaves(folder, false);
  });
  $("saves-replace").addEventListener("click", () => {
    if (state.savesConflict) moveSaves(state.savesConflict, true);
  });
  $("saves-cancel").addEventListener("click", () => {
    state.savesConflict = null;
    renderSavesFolder();
    giveFocusBack(null, $("pick-saves"));
  });

  // Read again whenever the view is shown (by the rail or the controller) and
  // when the window regains focus with it shown.
  const section = document.querySelector('section.view[data-view="saves"]');
  let wasShown = Boolean(shown());
  new MutationObserver(() => {
    const now = Boolean(shown());
    if (now && !wasShown) refreshAndRenderSaves();
    wasShown = now;
  }).observe(section, { attributes: true, attributeFilter: ["class"] });
  window.addEventListener("focus", () => {
    if (shown()) refreshAndRenderSaves();
  });
  onLocaleChange?.(() => renderSaves());

  return { refreshAndRenderSaves, renderSavesFolder, renderSaves };
}
