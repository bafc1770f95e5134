// The Installation view's runtime panel: its line, its install button and the build log.
import * as platform from "./platform.js";
import { runtimeButton, runtimeLine } from "./runtimeModel.js";

// ctx: { state, t, installRuntime, ready, bridge }
export function setupRuntimePanel(ctx) {
  const { state, t } = ctx;
  const { showBuildLog } = ctx.bridge ?? platform;
  const $ = (id) => document.getElementById(id);

  function renderRuntime() {
    if (!(ctx.ready?.() ?? true)) return;
    const line = runtimeLine(state);
    const check = $("runtime-check");
    check.dataset.state = line.tone;
    check.textContent = t(line.key, line.vars);
    const button = runtimeButton(state);
    const install = $("install-runtime");
    install.hidden = button.hidden;
    install.disabled = button.disabled;
    install.textContent = t(button.label);
    $("install-runtime-log").hidden = !state.runtimeInstallError?.log;
  }

  function wire() {
    $("install-runtime").addEventListener("click", () => {
      Promise.resolve(ctx.installRuntime()).catch((error) => console.error("Installing the runtime failed:", error));
    });
    $("install-runtime-log").addEventListener("click", () => {
      const path = state.runtimeInstallError?.log;
      if (!path) return;
      Promise.resolve()
        .then(() => showBuildLog(path))
        .catch((error) => console.error("Opening the build log failed:", error));
    });
  }

  return { wire, renderRuntime };
}
