// The "Report a problem" panel: list what the diagnostic file would hold,
// let the player untick entries, save it and show it in the file manager.
import { createDiagnostic, diagnosticPlan, showDiagnostic } from "./platform.js";
import { errorText } from "./format.js";

const NAMED_ERRORS = new Set(["nothingChosen", "diskFull", "unwritable"]);

// The result line of a failed save.
export function saveFailure(error) {
  const kind = error && typeof error === "object" && NAMED_ERRORS.has(error.kind) ? error.kind : "io";
  const detail = error && typeof error === "object" && "detail" in error ? String(error.detail) : errorText(error);
  return { key: `diagnostic.error.${kind}`, vars: { detail }, state: "error" };
}

export function entryDetail(entry, t, formatSize) {
  const kind = t(`diagnostic.kind.${entry.kind}`);
  return entry.bytes ? `${kind} · ${formatSize(entry.bytes)}` : kind;
}

export const leftOutNames = (entries) => entries.filter((entry) => !entry.included).map((entry) => entry.name);

export function setupDiagnostics({ t, formatSize, gameOutput }) {
  const $ = (id) => document.getElementById(id);
  if (!$("diagnostic-panel")) return { render() {} };
  const panel = { entries: null, last: null, busy: false };
  const focus = (element) => element?.focus({ preventScroll: true });

  function render() {
    const open = panel.entries !== null;
    $("diagnostic-plan").hidden = !open;
    $("diagnostic-open").hidden = open;
    const save = $("diagnostic-save");
    save.disabled = panel.busy || !(panel.entries ?? []).some((entry) => entry.included);
    save.textContent = t(panel.busy ? "diagnostic.saving" : "diagnostic.save");
    $("diagnostic-cancel").disabled = panel.busy;
    const list = $("diagnostic-list");
    list.replaceChildren();
    for (const entry of panel.entries ?? []) {
      const item = document.createElement("li");
      const label = document.createElement("label");
      label.className = "diagnostic-entry";
      const box = document.createElement("input");
      box.type = "checkbox";
      box.checked = Boolean(entry.included);
      box.disabled = panel.busy;
      box.addEventListener("change", () => {
        entry.included = box.checked;
        render();
        focus(list.querySelectorAll("input")[panel.entries.indexOf(entry)]);
      });
      const name = document.createElement("span");
      name.className = "diagnostic-name";
      name.textContent = entry.name;
      const detail = document.createElement("small");
      detail.textContent = entryDetail(entry, t, formatSize);
      label.append(box, name, " ", detail);
      item.append(label);
      list.append(item);
    }
    const result = $("diagnostic-result");
    result.hidden = !panel.last;
    if (panel.last) {
      result.textContent = t(panel.last.key, panel.last.vars);
      result.dataset.state = panel.last.state;
    }
    $("diagnostic-show").hidden = panel.last?.state !== "ok";
  }

  $("diagnostic-open").addEventListener("click", async () => {
    panel.last = null;
    try {
      const plan = await diagnosticPlan();
      panel.entries = Array.isArray(plan) ? plan.map((entry) => ({ ...entry })) : [];
    } catch (error) {
      console.error("The diagnostic plan failed:", error);
      panel.last = { key: "diagnostic.error.io", vars: { detail: errorText(error) }, state: "error" };
    }
    render();
    focus($("diagnostic-list").querySelector("input"));
  });

  $("diagnostic-cancel").addEventListener("click", () => {
    panel.entries = null;
    render();
    focus($("diagnostic-open"));
  });

  $("diagnostic-save").addEventListener("click", async () => {
    if (panel.busy || !panel.entries) return;
    panel.busy = true;
    render();
    try {
      const written = await createDiagnostic(leftOutNames(panel.entries), gameOutput());
      if (written) {
        panel.entries = null;
        panel.last = { key: "diagnostic.created", vars: { path: written.path, size: formatSize(written.bytes) }, state: "ok" };
      }
    } catch (error) {
      panel.last = saveFailure(error);
    }
    panel.busy = false;
    render();
    const target = [$("diagnostic-show"), $("diagnostic-open"), $("diagnostic-save")].find((element) => !element.hidden);
    focus(target);
  });

  $("diagnostic-show").addEventListener("click", () =>
    showDiagnostic().catch((error) => console.error("Showing the diagnostic file failed:", error)),
  );

  return { render };
}
