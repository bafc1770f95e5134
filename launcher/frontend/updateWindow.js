// The update window: shows the update under way, its notes and its steps,
// and follows the launcher's phase, download and build events. It only
// shows; the main window ends the update.
import { loadSettings } from "./platform.js";
import { initI18n, t, translatePage } from "./i18n.js";
import { AUTO } from "./locale.js";
import { UPDATE_STEPS, stepIndex, updateBarValue } from "./updateSteps.js";

const shell = globalThis.tolvaShell;
const $ = (id) => document.getElementById(id);

const view = { phase: "check", download: null, build: null };

export function percentOf(done, total) {
  return total ? Math.min(100, (Number(done) / Number(total)) * 100) : null;
}

export function drawUpdate(update) {
  const to = typeof update?.to === "string" ? update.to : "";
  $("update-from").textContent = update?.from ?? "";
  $("update-to").textContent = to;
  document.querySelector(".update-versions").classList.toggle("only-from", to === "");
  const notes = Array.isArray(update?.notes) ? update.notes : [];
  $("update-notes-title").textContent = t("updateWindow.notes", { version: to });
  $("update-notes-list").replaceChildren(
    ...notes.map((note) => {
      const item = document.createElement("li");
      item.textContent = String(note);
      return item;
    }),
  );
  $("update-notes").hidden = notes.length === 0;
}

export function drawSteps() {
  const checking = view.phase === "check";
  document.body.classList.toggle("checking", checking);
  $("update-title").textContent = t(checking ? "updateWindow.checking" : "updateWindow.title");
  const now = checking ? -1 : stepIndex(view.phase);
  $("update-steps").replaceChildren(
    ...UPDATE_STEPS.map((step, index) => {
      const item = document.createElement("li");
      item.textContent = t(`updateWindow.step.${step}`);
      item.classList.toggle("done", index < now);
      item.classList.toggle("now", index === now);
      return item;
    }),
  );
  $("update-step-now").textContent = t(`updateWindow.doing.${view.phase}`);
  const bar = document.querySelector(".update-bar");
  const value = updateBarValue(view.phase, view.download, view.build);
  bar.classList.toggle("busy", value == null);
  if (value == null) {
    bar.removeAttribute("aria-valuenow");
    $("update-fill").style.width = "";
  } else {
    bar.setAttribute("aria-valuenow", String(Math.round(value)));
    $("update-fill").style.width = `${value}%`;
  }
}

async function readUpdate() {
  const update = await shell.core.invoke("update_state");
  if (update) drawUpdate(update);
  return update;
}

export async function startUpdateWindow() {
  let settings = null;
  try {
    settings = await loadSettings();
  } catch {
    settings = null;
  }
  await initI18n(typeof settings?.uiLanguage === "string" ? settings.uiLanguage : AUTO);
  translatePage(document);
  const update = await readUpdate();
  if (typeof update?.phase === "string") view.phase = update.phase;
  drawSteps();
  await shell.event.listen("update-phase", (phase) => {
    const wasChecking = view.phase === "check";
    if (wasChecking && phase !== "check") {
      readUpdate().catch((error) => console.error("The update window could not read the update:", error));
    }
    view.phase = phase;
    drawSteps();
  });
  await shell.event.listen("update-progress", (progress) => {
    view.download = percentOf(progress?.downloaded, progress?.total);
    drawSteps();
  });
  await shell.event.listen("runtime-build-progress", (progress) => {
    view.build = percentOf(progress?.done, progress?.total);
    drawSteps();
  });
  document.documentElement.dataset.ready = "true";
}

if (shell && typeof document !== "undefined" && $("update-steps")) {
  startUpdateWindow().catch((error) => console.error("The update window could not start:", error));
}
