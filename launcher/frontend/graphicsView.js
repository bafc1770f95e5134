// The Graphics view (display mode, graphics card, while playing, render
// resolution), the overlay key of the Account view and the launcher's
// language selector: single controls stored with the launcher settings.
import * as platform from "./platform.js";
import {
  choosableGpus,
  gpuChoiceVisible,
  gpuLabel,
  renderSize,
  resolutionScalesFor,
  resolutionValue,
  resolveAutoScale,
  scaleOfResolution,
  selectedGpu,
} from "./graphics.js";
import { AUTO, SUPPORTED_LOCALES } from "./locale.js";
import { setPreference, systemLocale } from "./i18n.js";
import { syncMirrors } from "./selectMirror.js";
import { OVERLAY_KEYS } from "./controllerState.js";

// ctx: { state, t, getLocale, ready, persist, toast, refreshAchievements, bridge }
export function setupGraphics(ctx) {
  const { state, t } = ctx;
  const bridge = ctx.bridge ?? platform;
  const $ = (id) => document.getElementById(id);
  const ready = () => ctx.ready?.() ?? true;

  const option = (value, text) => {
    const element = document.createElement("option");
    element.value = value;
    element.textContent = text;
    return element;
  };

  function scaleLabel(scale) {
    const { width, height } = renderSize(scale);
    const size = `${width} × ${height}`;
    if (scale === 1) return `${size} · ${t("graphics.original")}`;
    return `${size} (${new Intl.NumberFormat(ctx.getLocale()).format(scale)}×)`;
  }

  function renderResolution() {
    const select = $("resolution-scale");
    const scales = resolutionScalesFor(state.system?.os);
    select.replaceChildren(
      option(AUTO, t("graphics.resolutionAuto", { size: scaleLabel(resolveAutoScale()) })),
      ...scales.map((scale) => option(resolutionValue(scale), scaleLabel(scale))),
    );
    const offered = scales.some((scale) => resolutionValue(scale) === state.renderResolution);
    select.value = offered ? state.renderResolution : AUTO;
  }

  function renderGpuChoice() {
    if (!ready()) return;
    const list = state.gpus;
    $("gpu-field").hidden = !gpuChoiceVisible(list);
    const words = { discrete: t("graphics.gpuDiscrete"), integrated: t("graphics.gpuIntegrated") };
    const cards = choosableGpus(list);
    const automatic = cards.find((gpu) => gpu.uuid === list?.automatic);
    const select = $("gpu-choice");
    select.replaceChildren(
      option(AUTO, t("graphics.gpuAuto", { name: automatic ? gpuLabel(automatic, words) : "…" })),
      ...cards.map((gpu) => option(gpu.uuid, gpuLabel(gpu, words))),
    );
    select.value = selectedGpu(state.gpu, list);
  }

  function renderGraphics() {
    if (!ready()) return;
    renderResolution();
    $("display-mode").value = state.fullscreen ? "fullscreen" : "windowed";
    $("while-playing").value = state.minimizeWhilePlaying ? "minimize" : "keepOpen";
    $("overlay-key").value = state.overlayKey;
    renderGpuChoice();
    syncMirrors();
  }

  // The runtime lists the cards, so there is nothing to read before it is in place.
  async function refreshGpus() {
    if (!state.runtime?.installed) return;
    try {
      const list = await bridge.listGpus();
      state.gpus = list && typeof list === "object" ? { devices: list.devices ?? [], automatic: list.automatic ?? null } : { devices: [], automatic: null };
    } catch (error) {
      console.error("Listing the graphics cards failed:", error);
      state.gpus = { devices: [], automatic: null };
    }
    renderGpuChoice();
  }

  function renderLanguageOptions() {
    const own = SUPPORTED_LOCALES.find((l) => l.code === systemLocale());
    $("ui-language").options[0].textContent = t("rail.systemLanguage", { name: own?.name ?? "" });
  }

  // Built before the translations load: the language listener draws into it.
  function buildLanguageSelect() {
    const select = $("ui-language");
    select.append(option(AUTO, ""), ...SUPPORTED_LOCALES.map(({ code, name }) => option(code, name)));
    select.addEventListener("change", async () => {
      await setPreference(select.value);
      ctx.persist();
      ctx.refreshAchievements();
    });
  }

  function wire() {
    buildLanguageSelect();
    const keys = $("overlay-key");
    keys.replaceChildren(...OVERLAY_KEYS.map((key) => option(key, key)));
    keys.value = state.overlayKey;
    const on = (id, apply) =>
      $(id).addEventListener("change", () => {
        apply($(id).value);
        ctx.persist();
      });
    on("resolution-scale", (value) => {
      state.renderResolution = value;
    });
    on("display-mode", (value) => {
      state.fullscreen = value === "fullscreen";
    });
    on("while-playing", (value) => {
      state.minimizeWhilePlaying = value === "minimize";
    });
    on("gpu-choice", (value) => {
      state.gpu = value === AUTO ? null : value;
    });
    on("overlay-key", (value) => {
      state.overlayKey = value;
    });
    bridge.onGpuMissing?.(() => ctx.toast(t("toast.gpuMissing")));
  }

  return { wire, renderGraphics, renderGpuChoice, refreshGpus, renderLanguageOptions };
}
