// What the Installation view's runtime panel says, from the state alone.
import { runtimeNeedsInstall } from "./playModel.js";
import { errorText } from "./format.js";

// First row that applies.
export function runtimeState(runtime) {
  const r = runtime ?? {};
  if (r.installed && !r.updateAvailable) return { key: "install.runtimeInstalled", tone: "ok" };
  if (r.source === "kit" && !r.installed) return { key: "install.runtimeNotBuilt", tone: "warn" };
  if (r.source === "kit" && r.updateKind === "link") return { key: "install.runtimeUpdateLink", tone: "warn" };
  if (r.source === "kit") return { key: "install.runtimeUpdateBuild", tone: "warn" };
  if (r.installed) return { key: "install.runtimeUpdate", tone: "warn" };
  if (r.buildFound) return { key: "install.runtimeNotInstalled", tone: "warn" };
  return { key: "install.runtimeNoBuild", tone: "error" };
}

// A kit build cannot work without a usable compiler, so the panel waits for one.
export function needsCompiler(state) {
  return (
    state.runtime?.source === "kit" &&
    runtimeNeedsInstall(state) &&
    typeof state.compiler?.status === "string" &&
    state.compiler.status !== "ready"
  );
}

// The runtime line (progress steps come with the build tracker).
export function runtimeLine(state) {
  if (!state.installingRuntime && state.runtimeInstallError) {
    return { key: state.runtimeInstallError.key, vars: state.runtimeInstallError.vars ?? {}, tone: "error" };
  }
  if (needsCompiler(state)) return { key: "install.runtimeNeedsCompiler", vars: {}, tone: "warn" };
  const { key, tone } = runtimeState(state.runtime);
  return { key, vars: {}, tone };
}

export function runtimeButton(state) {
  const label = state.installingRuntime
    ? "install.installingRuntime"
    : state.runtime?.installed
      ? "install.updateRuntime"
      : "install.installRuntime";
  return {
    hidden: !state.runtime?.buildFound,
    disabled: state.installingRuntime || state.game !== "idle" || !runtimeNeedsInstall(state) || needsCompiler(state),
    label,
  };
}

// A failed build as the runtime line and the build-log button read it. The
// builder's error is {kind, detail}: a failed step's detail holds its summary
// and its log, a wrong kit's its reason, an I/O error's is its own text.
export function runtimeInstallError(error) {
  const detail = error?.detail;
  const text =
    typeof detail === "string"
      ? detail
      : (detail?.summary ?? detail?.reason ?? (detail === undefined ? errorText(error) : errorText(detail)));
  const log = typeof detail?.log === "string" && detail.log !== "" ? detail.log : null;
  return { kind: error?.kind ?? "failed", key: "log.installFailed", vars: { detail: text }, log };
}
