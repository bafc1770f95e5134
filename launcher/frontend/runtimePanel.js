// Installing or building the game runtime, its progress on the Play view's
// build card and in the Installation view, and the compiler panel.
import * as platform from "./platform.js";
import { createBuildTracker } from "./buildProgress.js";
import { errorText, formatPercent } from "./format.js";
import {
  APPLE_TOOLS_POLL_LIMIT_MS,
  APPLE_TOOLS_POLL_MS,
  BUILD_TICK_MS,
  buildCard,
  compilerView,
  formatTimeLeft,
  installFailure,
  messageVars,
  needsCompiler,
  runtimeButton,
  runtimeLine,
  stepText,
} from "./runtimeModel.js";

// ctx: { state, t, getLocale, ready, toast, renderPlay, renderInstall,
// setLogState, refreshAchievements, refreshGpus, renderUpdate, bridge, now,
// wait }; tests hand in their own bridge and clock.
export function setupRuntimePanel(ctx) {
  const { state, t } = ctx;
  const bridge = ctx.bridge ?? platform;
  const now = ctx.now ?? (() => Date.now());
  const wait = ctx.wait ?? ((ms) => new Promise((resolve) => setTimeout(resolve, ms)));
  const $ = (id) => document.getElementById(id);
  const ready = () => ctx.ready?.() ?? true;
  let ticker = null;

  const say = (message) => t(message.key, messageVars(message.vars, t));

  function renderBuildCard() {
    if (!ready()) return;
    const view = buildCard(state, now());
    const card = $("build-card");
    card.hidden = view.hidden;
    const bar = $("install-build-bar");
    bar.hidden = view.barHidden;
    if (view.hidden) return;
    card.classList.toggle("is-failed", view.failed);
    $("build-card-title").textContent = t(view.title);
    $("build-card-percent").textContent = view.failed ? "" : formatPercent(view.percent, ctx.getLocale());
    $("build-card-bar").style.width = `${view.percent}%`;
    bar.querySelector("span").style.width = `${view.percent}%`;
    let detail;
    if (view.failed) detail = say(view.detail);
    else {
      const left =
        view.remainingMs === null
          ? t("build.estimating")
          : t("build.remaining", { time: formatTimeLeft(view.remainingMs, ctx.getLocale()) });
      detail = `${say(view.step)} · ${left}`;
    }
    $("build-card-detail").textContent = detail;
    $("build-card-actions").hidden = !view.failed;
    $("build-card-log").hidden = !view.log;
  }

  // The Installation view's runtime lines; the rest of that view is its own.
  function renderRuntime() {
    if (!ready()) return;
    const line = runtimeLine(state);
    const check = $("runtime-check");
    check.dataset.state = line.tone;
    check.textContent = say(line);
    const button = runtimeButton(state);
    const install = $("install-runtime");
    install.hidden = button.hidden;
    install.disabled = button.disabled;
    install.textContent = t(button.label);
    $("install-runtime-log").hidden = !state.runtimeInstallError?.log;
    $("compiler-panel").classList.toggle("is-attention", needsCompiler(state));
    renderBuildCard();
  }

  function renderCompiler() {
    if (!ready()) return;
    const view = compilerView(state);
    const check = $("compiler-check");
    check.dataset.state = view.state;
    check.textContent = say(view.line);
    const install = $("install-compiler");
    install.hidden = view.installHidden;
    install.disabled = view.installDisabled;
    install.textContent = t(view.installLabel);
    $("recheck-compiler").disabled = view.recheckDisabled;
    $("compiler-manual").hidden = view.manual === "";
    $("compiler-manual-command").textContent = view.manual;
    const note = $("compiler-manual-note");
    note.hidden = !view.manualNote;
    note.textContent = view.manualNote ? t("install.compilerManualSteamOS") : "";
  }

  function renderViews() {
    ctx.renderInstall();
    ctx.renderPlay();
  }

  function startTicker() {
    clearInterval(ticker);
    ticker = setInterval(() => {
      if (!state.installingRuntime) {
        clearInterval(ticker);
        ticker = null;
      }
      renderBuildCard();
    }, BUILD_TICK_MS);
  }

  async function refreshCompiler(fresh = false) {
    try {
      state.compiler = await bridge.getCompilerStatus(fresh);
    } catch (error) {
      console.error("Checking the compiler failed:", error);
    }
    renderCompiler();
    if (state.compiler?.status === "ready" && state.runtimeInstallError?.kind === "noCompiler") {
      state.runtimeInstallError = null;
    }
    renderViews();
  }

  async function checkAgain() {
    state.compilerAction = "checking";
    renderCompiler();
    try {
      await refreshCompiler(true);
    } finally {
      state.compilerAction = "";
      renderCompiler();
    }
  }

  // A system installer returns at once and keeps its own window open; a
  // package manager has finished when the call answers.
  async function installTheCompiler() {
    const system = state.compiler?.install?.kind === "appleCommandLineTools";
    state.compilerAction = system ? "waitingForApple" : "installing";
    renderCompiler();
    try {
      await bridge.installCompiler();
      if (system) {
        const began = now();
        for (;;) {
          await refreshCompiler(true);
          const c = state.compiler;
          if (c?.status === "ready" || !c?.installerRunning || now() - began >= APPLE_TOOLS_POLL_LIMIT_MS) break;
          await wait(APPLE_TOOLS_POLL_MS);
        }
      } else {
        await refreshCompiler(true);
      }
      if (state.compiler?.status === "ready") {
        ctx.toast(t("toast.compilerInstalled", { version: String(state.compiler.version ?? "") }));
      }
    } catch (error) {
      ctx.toast(t("toast.compilerInstallFailed", { detail: errorText(error) }));
      await refreshCompiler(true);
    } finally {
      state.compilerAction = "";
      renderCompiler();
      ctx.renderPlay();
    }
  }

  // Resolves to true once the runtime is in place.
  async function runRuntimeInstall() {
    const kit = state.runtime?.source === "kit";
    state.installingRuntime = true;
    state.runtimeInstallError = null;
    state.buildProgress = null;
    if (kit) {
      const tracker = createBuildTracker();
      tracker.update({ phase: "preparing" }, now());
      state.build = { tracker, failed: null };
      startTicker();
    } else {
      ctx.setLogState("log.installingRuntime");
    }
    renderViews();
    try {
      state.runtime = await bridge.installRuntime();
      state.build = null;
      ctx.toast(t("toast.runtimeInstalled"));
      ctx.refreshAchievements();
      ctx.refreshGpus();
      return true;
    } catch (error) {
      const failure = installFailure(error);
      state.runtimeInstallError = failure;
      if (kit && state.build) state.build.failed = failure;
      else if (!kit) ctx.setLogState(failure.key, "error", messageVars(failure.vars, t));
      if (failure.kind === "noCompiler") refreshCompiler(true).catch((e) => console.error(e));
      return false;
    } finally {
      state.installingRuntime = false;
      state.buildProgress = null;
      renderViews();
      ctx.renderUpdate?.();
    }
  }

  function showLog(path) {
    if (!path) return;
    Promise.resolve()
      .then(() => bridge.showBuildLog(path))
      .catch((error) => console.error("Opening the build log failed:", error));
  }

  function wire() {
    $("install-runtime").addEventListener("click", () => {
      runRuntimeInstall().catch((error) => console.error("Installing the runtime failed:", error));
    });
    $("install-runtime-log").addEventListener("click", () => showLog(state.runtimeInstallError?.log));
    $("build-card-retry").addEventListener("click", () => {
      state.build = null;
      renderBuildCard();
      runRuntimeInstall().catch((error) => console.error("Installing the runtime failed:", error));
    });
    $("build-card-log").addEventListener("click", () => showLog(state.build?.failed?.log));
    $("recheck-compiler").addEventListener("click", () => {
      checkAgain().catch((error) => console.error("Checking the compiler failed:", error));
    });
    $("install-compiler").addEventListener("click", () => {
      installTheCompiler().catch((error) => console.error("Installing the compiler failed:", error));
    });
    bridge.onRuntimeBuildProgress?.((report) => {
      state.buildProgress = { phase: report?.phase, done: Number(report?.done) || 0, total: Number(report?.total) || 0 };
      state.build?.tracker.update(state.buildProgress, now());
      renderBuildCard();
      ctx.renderInstall();
    });
  }

  return { wire, renderRuntime, renderBuildCard, renderCompiler, refreshCompiler, runRuntimeInstall };
}
