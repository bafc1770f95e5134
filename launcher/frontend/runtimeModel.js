// What the runtime build card, the Installation view's runtime panel and the
// compiler panel say, from the state alone.
import { errorText } from "./format.js";
import { runtimeNeedsInstall } from "./playModel.js";

export const BUILD_TICK_MS = 1000;
export const APPLE_TOOLS_POLL_MS = 5000;
export const APPLE_TOOLS_POLL_LIMIT_MS = 3_600_000;

export const BUILD_PHASE_KEYS = Object.freeze({
  preparing: "log.buildPreparing",
  translating: "log.buildTranslating",
  compiling: "log.buildCompiling",
  linking: "log.buildLinking",
  installing: "log.buildInstalling",
});

const STEP_NAMES = Object.keys(BUILD_PHASE_KEYS);

// The step text of a progress report, with its counts.
export function stepText(progress) {
  const key = BUILD_PHASE_KEYS[progress?.phase] ?? BUILD_PHASE_KEYS.preparing;
  return { key, vars: { done: Number(progress?.done) || 0, total: Number(progress?.total) || 0 } };
}

// A build error { kind, detail } from the launcher as a locale key and its values.
export function buildErrorMessage(error) {
  const kind = error && typeof error === "object" ? error.kind : undefined;
  const detail = error && typeof error === "object" ? error.detail : undefined;
  const d = detail && typeof detail === "object" ? detail : {};
  switch (kind) {
    case "noCompiler":
      return { key: "log.buildNoCompiler", vars: {} };
    case "noKit":
      return { key: "log.buildNoKit", vars: {} };
    case "wrongKit":
      return { key: "log.buildWrongKit", vars: { detail: d.reason ?? "" } };
    case "unsupportedGame":
      return { key: "log.buildUnsupportedGame", vars: {} };
    case "notEnoughSpace":
      return { key: "log.buildNoSpace", vars: { needed: d.neededMb ?? 0, free: d.freeMb ?? 0 } };
    case "stepFailed": {
      const phase = STEP_NAMES.includes(d.phase) ? d.phase : "preparing";
      return { key: "log.buildStepFailed", vars: { stepKey: `log.buildStep.${phase}`, summary: d.summary ?? "", log: d.log ?? "" } };
    }
    case "alreadyRunning":
      return { key: "log.buildBusy", vars: {} };
    default:
      return { key: "log.installFailed", vars: { detail: typeof detail === "string" ? detail : errorText(error) } };
  }
}

// The failure as the page keeps it: the step is translated when drawn, so a
// language change retranslates it.
export function installFailure(error) {
  const { key, vars } = buildErrorMessage(error);
  const log = typeof error?.detail?.log === "string" && error.detail.log !== "" ? error.detail.log : null;
  return { kind: error && typeof error === "object" ? (error.kind ?? null) : null, key, vars, log };
}

// Values ready for t(): a step key among them becomes its text.
export function messageVars(vars, t) {
  if (!vars || vars.stepKey === undefined) return vars ?? {};
  const { stepKey, ...rest } = vars;
  return { step: t(stepKey), ...rest };
}

// "45 s", "1 min 10 s", "2 min" in the reader's language.
export function formatTimeLeft(ms, locale) {
  const seconds = Math.max(1, Math.round(ms / 1000));
  const unit = (value, name) =>
    new Intl.NumberFormat(locale, { style: "unit", unit: name, unitDisplay: "short" }).format(value);
  if (seconds < 60) return unit(seconds, "second");
  const minutes = Math.floor(seconds / 60);
  const rest = seconds % 60;
  return rest === 0 ? unit(minutes, "minute") : `${unit(minutes, "minute")} ${unit(rest, "second")}`;
}

// The build card: hidden without a build record.
export function buildCard(state, now) {
  const build = state.build;
  if (!build) return { hidden: true, barHidden: true };
  const failed = build.failed ?? null;
  const percent = build.tracker.percent(now);
  const view = { hidden: false, barHidden: Boolean(failed), failed: Boolean(failed), percent };
  view.title = failed ? "build.failedTitle" : "build.title";
  if (failed) {
    view.detail = { key: failed.key, vars: failed.vars };
    view.log = failed.log ?? null;
    return view;
  }
  view.step = stepText(state.buildProgress ?? { phase: build.tracker.phase, done: 0, total: 0 });
  view.remainingMs = build.tracker.remainingMs(now);
  return view;
}

// The compiler panel.
export function compilerView(state) {
  const compiler = state.compiler;
  const action = state.compilerAction;
  const known = typeof compiler?.status === "string";
  const ready = known && compiler.status === "ready";
  let line;
  if (action === "waitingForApple") line = { key: "install.compilerWaitingApple", vars: {} };
  else if (action === "installing") line = { key: "install.compilerInstalling", vars: {} };
  else if (!known || action === "checking") line = { key: "install.compilerChecking", vars: {} };
  else if (ready) line = { key: "install.compilerReady", vars: { version: String(compiler.version ?? "") } };
  else if (compiler.found) line = { key: "install.compilerUnusable", vars: { found: String(compiler.found), problem: String(compiler.problem ?? "") } };
  else line = { key: "install.compilerMissing", vars: {} };
  const kind = compiler?.install?.kind;
  const manual = !ready && known && typeof compiler.manual === "string" ? compiler.manual : "";
  return {
    state: !known ? "" : ready ? "ok" : "error",
    line,
    installHidden: !known || ready || kind === "manual",
    installDisabled: action !== "",
    installLabel:
      kind === "appleCommandLineTools"
        ? "install.compilerInstallApple"
        : kind === "winget"
          ? "install.compilerInstallWindows"
          : "install.compilerInstallPackage",
    recheckDisabled: action !== "",
    manual,
    manualNote: manual !== "" && compiler.manualNote === "steamos",
  };
}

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

// The runtime line: a running build's step, a failure, the wait for a
// compiler, or what the runtime is.
export function runtimeLine(state) {
  if (state.installingRuntime && state.buildProgress) {
    const { key, vars } = stepText(state.buildProgress);
    return { key, vars, tone: runtimeState(state.runtime).tone };
  }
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
