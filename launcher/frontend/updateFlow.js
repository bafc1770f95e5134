// The main window's side of a launcher update: when it looks for one, the
// update button and waiting line, the question, the install and, after the
// restart, the end of the update. The rules themselves are in update.js.
import {
  checkForUpdate,
  endUpdateCheck,
  finishUpdate,
  getUpdateState,
  installUpdate,
  onUpdateProgress,
} from "./platform.js";
import { formatPercent } from "./format.js";
import {
  START_CHECK_MIN_MS,
  START_CHECK_MS,
  UPDATE_CHECK_MS,
  UPDATE_FOCUS_CHECK_MS,
  canStartUpdate,
  downloadPercent,
  shouldAskUpdate,
  shouldForceUpdate,
  updateButtonState,
} from "./update.js";
import { runtimeNeedsInstall } from "./playModel.js";

const defaultWait = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// ctx: state, t, getLocale, toast, installRuntime, renderServiceStatus,
// and for tests now() and wait(ms).
export function setupUpdate(ctx) {
  const { state, t } = ctx;
  const now = ctx.now ?? (() => Date.now());
  const wait = ctx.wait ?? defaultWait;
  const $ = (id) => document.getElementById(id);
  let checkWindowStands = true;
  let lastLook = -Infinity;

  const gameAsUpdateSees = () => (state.installingRuntime ? "building" : state.game);

  async function lookForUpdate(atStart) {
    if ((state.update && !state.updateFailed) || state.updateProgress != null) return null;
    lastLook = now();
    let found;
    try {
      found = await checkForUpdate();
    } catch (error) {
      console.info("No update information:", error);
      return null;
    }
    if (!found) return null;
    const startFind = Boolean(atStart) && checkWindowStands;
    console.info(startFind ? `Update ${found.version} found at start.` : `Update ${found.version} found while open.`);
    state.update = { ...found, items: Array.isArray(found.items) ? found.items : [] };
    state.updateFailed = false;
    state.updateAtStart = startFind;
    renderUpdate();
    ctx.renderServiceStatus?.();
    return state.update;
  }

  // `began`: when the launcher began the check; the page's own start work may
  // already have run under the check window by the time it looks.
  async function startCheck(began = now()) {
    const limit = Math.max(0, began + START_CHECK_MS - now());
    const outcome = await Promise.race([lookForUpdate(true), wait(limit).then(() => "timeout")]);
    if (outcome === "timeout") console.info("Start's update check: no answer in time.");
    else if (outcome) console.info(`Start's update check: found ${outcome.version}.`);
    else console.info("Start's update check: nothing new.");
    if (state.updateProgress != null) return;  // the update window goes on into its steps
    const left = began + START_CHECK_MIN_MS - now();
    if (left > 0) await wait(left);
    checkWindowStands = false;
    try {
      await endUpdateCheck();
    } catch (error) {
      console.warn("Ending the start's update check failed:", error);
    }
  }

  function renderUpdate() {
    const game = gameAsUpdateSees();
    const update = state.update;
    const progress = state.updateProgress;
    const button = updateButtonState(update, progress, game);

    const waiting = $("update-waiting");
    const gameBusy = state.game !== "idle";
    waiting.hidden = !(update && progress == null && (gameBusy || state.updateDeferred || state.updateFailed));
    if (!waiting.hidden) {
      const version = document.createElement("strong");
      version.textContent = update.version;
      waiting.replaceChildren(version, " · ", t("update.offlineShort"));
      waiting.title = gameBusy ? `${t("update.waitingTitle", { version: update.version })} ${t("update.waitingGame")}` : t("update.offline");
    }

    const chip = $("update-button");
    chip.hidden = button.hidden;
    chip.disabled = button.disabled;
    chip.title = button.hint ? t(button.hint) : "";
    chip.classList.toggle("is-busy", progress != null);
    if (!button.hidden) {
      chip.textContent =
        progress != null
          ? t("update.downloading", { percent: progress < 0 ? "…" : formatPercent(progress, ctx.getLocale()) })
          : t("update.available", { version: update.version });
    } else {
      state.updateConfirming = false;
    }

    if (!canStartUpdate(update, progress, game)) state.updateConfirming = false;
    const dialog = $("update-confirm");
    dialog.hidden = !state.updateConfirming;
    if (state.updateConfirming) fillQuestion();

    if (shouldForceUpdate(update, progress, game, state.updateFailed, state.updateAtStart)) {
      console.info(`Update ${update.version} found at start: installing without asking.`);
      startLauncherUpdate();
    } else if (
      !state.updateConfirming &&
      shouldAskUpdate(update, progress, game, state.updateFailed, state.updateAtStart, state.updateDeferred)
    ) {
      console.info(`Update ${update.version} found while open: asking the player.`);
      askForUpdate();
    }
  }

  function fillQuestion() {
    const update = state.update;
    $("update-confirm-title").textContent = t("update.ready", { version: update.version });
    $("update-confirm-from").textContent = update.currentVersion ?? state.launcherVersion ?? "";
    $("update-confirm-to").textContent = update.version;
    const items = update.items ?? [];
    $("update-confirm-notes").hidden = items.length === 0;
    $("update-confirm-notes-title").textContent = t("updateWindow.notes", { version: update.version });
    $("update-confirm-list").replaceChildren(
      ...items.map((item) => {
        const entry = document.createElement("li");
        entry.textContent = String(item);
        return entry;
      }),
    );
    $("update-confirm-text").textContent = t("update.confirm", { version: update.version });
    $("update-confirm-later").textContent = t("update.laterNote");
  }

  function askForUpdate() {
    if (!canStartUpdate(state.update, state.updateProgress, gameAsUpdateSees())) return;
    state.updateConfirming = true;
    renderUpdate();
    $("update-confirm-no").focus({ preventScroll: true });
  }

  function putOff() {
    if (!state.updateConfirming) return;
    console.info(`Update ${state.update?.version} put off: playing without online until the next start.`);
    state.updateConfirming = false;
    state.updateDeferred = true;
    renderUpdate();
  }

  async function startLauncherUpdate() {
    if (!canStartUpdate(state.update, state.updateProgress, gameAsUpdateSees())) return;
    state.updateConfirming = false;
    state.updateProgress = -1;
    renderUpdate();
    try {
      await installUpdate();
    } catch (error) {
      console.error("Installing the update failed:", error);
      state.updateFailed = true;
      state.updateProgress = null;
      renderUpdate();
      ctx.toast(t("update.failed"));
    }
  }

  async function resumeUpdate(held) {
    if (!held) return;
    if (runtimeNeedsInstall(state) && state.runtime?.source === "kit") await ctx.installRuntime();
    let finished = null;
    try {
      finished = await finishUpdate();
    } catch (error) {
      console.error("Finishing the update failed:", error);
    }
    ctx.toast(t("update.installed", { version: finished?.to || held.to }));
  }

  // Reads the update under way: after a restart it is finished, otherwise
  // the start's check runs.
  async function begin(began = now()) {
    let held = null;
    try {
      held = await getUpdateState();
    } catch (error) {
      console.error("Reading the update under way failed:", error);
    }
    if (held && held.phase !== "check") {
      checkWindowStands = false;
      await resumeUpdate(held);
    } else {
      await startCheck(began);
    }
  }

  function wire() {
    $("update-button").addEventListener("click", () => askForUpdate());
    $("update-confirm-yes").addEventListener("click", () => startLauncherUpdate());
    $("update-confirm-no").addEventListener("click", putOff);
    // Escape answers "Later" before any other dialog sees it.
    document.addEventListener(
      "keydown",
      (event) => {
        if (event.key !== "Escape" || !state.updateConfirming) return;
        event.preventDefault();
        event.stopImmediatePropagation();
        putOff();
      },
      true,
    );
    onUpdateProgress?.((progress) => {
      state.updateProgress = downloadPercent(progress);
      renderUpdate();
    });
    setInterval(() => lookForUpdate(false), UPDATE_CHECK_MS);
    window.addEventListener("focus", () => {
      if (now() - lastLook >= UPDATE_FOCUS_CHECK_MS) lookForUpdate(false);
    });
  }

  return { askForUpdate, begin, lookForUpdate, putOff, renderUpdate, resumeUpdate, startCheck, startLauncherUpdate, wire };
}
