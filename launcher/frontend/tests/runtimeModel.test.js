import { test } from "node:test";
import assert from "node:assert/strict";
import {
  buildCard,
  buildErrorMessage,
  compilerView,
  formatTimeLeft,
  installFailure,
  messageVars,
  needsCompiler,
  runtimeButton,
  runtimeLine,
  runtimeState,
} from "../runtimeModel.js";
import { createBuildTracker } from "../buildProgress.js";
import { createState } from "../controllerState.js";

test("the runtime's description: first row that applies", () => {
  const cases = [
    [{ installed: true, updateAvailable: false, source: "kit" }, "install.runtimeInstalled", "ok"],
    [{ installed: false, buildFound: true, source: "kit" }, "install.runtimeNotBuilt", "warn"],
    [{ installed: true, updateAvailable: true, source: "kit", updateKind: "link" }, "install.runtimeUpdateLink", "warn"],
    [{ installed: true, updateAvailable: true, source: "kit", updateKind: "build" }, "install.runtimeUpdateBuild", "warn"],
    [{ installed: true, updateAvailable: true, source: "build" }, "install.runtimeUpdate", "warn"],
    [{ installed: false, buildFound: true, source: "build" }, "install.runtimeNotInstalled", "warn"],
    [{ installed: false, buildFound: false, source: "none" }, "install.runtimeNoBuild", "error"],
    [null, "install.runtimeNoBuild", "error"],
  ];
  for (const [runtime, key, tone] of cases) assert.deepEqual(runtimeState(runtime), { key, tone }, JSON.stringify(runtime));
});

test("the panel waits for a compiler only for a kit build that is due", () => {
  const kit = { installed: false, buildFound: true, source: "kit" };
  const cases = [
    ["kit, no compiler", kit, { status: "missing" }, true],
    ["kit, compiler ready", kit, { status: "ready" }, false],
    ["kit, compiler not checked yet", kit, null, false],
    ["project build", { ...kit, source: "build" }, { status: "missing" }, false],
    ["kit installed, up to date", { ...kit, installed: true }, { status: "missing" }, false],
  ];
  for (const [name, runtime, compiler, expected] of cases) {
    assert.equal(needsCompiler({ ...createState(), runtime, compiler }), expected, name);
  }
});

test("the runtime line and the install button", () => {
  const due = { installed: false, buildFound: true, source: "build" };
  const failure = { kind: "stepFailed", key: "log.buildStepFailed", vars: { step: "x" }, log: "/tmp/build.log" };
  const cases = [
    // name, state fields, line key, tone, button {hidden, disabled, label}
    ["due", { runtime: due }, "install.runtimeNotInstalled", "warn", [false, false, "install.installRuntime"]],
    ["installing", { runtime: due, installingRuntime: true }, "install.runtimeNotInstalled", "warn", [false, true, "install.installingRuntime"]],
    ["failed", { runtime: due, runtimeInstallError: failure }, "log.buildStepFailed", "error", [false, false, "install.installRuntime"]],
    ["game running", { runtime: due, game: "running" }, "install.runtimeNotInstalled", "warn", [false, true, "install.installRuntime"]],
    ["up to date", { runtime: { installed: true, buildFound: true } }, "install.runtimeInstalled", "ok", [false, true, "install.updateRuntime"]],
    ["no build", { runtime: { buildFound: false } }, "install.runtimeNoBuild", "error", [true, true, "install.installRuntime"]],
    ["needs compiler", { runtime: { ...due, source: "kit" }, compiler: { status: "missing" } }, "install.runtimeNeedsCompiler", "warn", [false, true, "install.installRuntime"]],
  ];
  for (const [name, fields, key, tone, [hidden, disabled, label]] of cases) {
    const state = { ...createState(), ...fields };
    const line = runtimeLine(state);
    assert.deepEqual([line.key, line.tone], [key, tone], name);
    assert.deepEqual(runtimeButton(state), { hidden, disabled, label }, name);
  }
});

test("build errors become their texts and values", () => {
  const cases = [
    [{ kind: "noCompiler" }, "log.buildNoCompiler", {}],
    [{ kind: "noKit" }, "log.buildNoKit", {}],
    [{ kind: "wrongKit", detail: { reason: "format 2" } }, "log.buildWrongKit", { detail: "format 2" }],
    [{ kind: "wrongKit" }, "log.buildWrongKit", { detail: "" }],
    [{ kind: "unsupportedGame" }, "log.buildUnsupportedGame", {}],
    [{ kind: "notEnoughSpace", detail: { neededMb: 4096, freeMb: 12 } }, "log.buildNoSpace", { needed: 4096, free: 12 }],
    [{ kind: "notEnoughSpace" }, "log.buildNoSpace", { needed: 0, free: 0 }],
    [
      { kind: "stepFailed", detail: { phase: "compiling", summary: "x.cpp: error", log: "/w/build.log" } },
      "log.buildStepFailed",
      { stepKey: "log.buildStep.compiling", summary: "x.cpp: error", log: "/w/build.log" },
    ],
    [{ kind: "stepFailed", detail: {} }, "log.buildStepFailed", { stepKey: "log.buildStep.preparing", summary: "", log: "" }],
    [{ kind: "alreadyRunning" }, "log.buildBusy", {}],
    [{ kind: "io", detail: "disk full" }, "log.installFailed", { detail: "disk full" }],
    ["busy", "log.installFailed", { detail: "busy" }],
    [{ kind: "odd", detail: { a: 1 } }, "log.installFailed", { detail: '{"kind":"odd","detail":{"a":1}}' }],
  ];
  for (const [error, key, vars] of cases) assert.deepEqual(buildErrorMessage(error), { key, vars }, JSON.stringify(error));
  const failure = installFailure({ kind: "stepFailed", detail: { phase: "linking", summary: "s", log: "/l" } });
  assert.deepEqual([failure.kind, failure.log], ["stepFailed", "/l"]);
  assert.equal(installFailure("text").log, null);
  assert.equal(installFailure({ kind: "stepFailed", detail: { phase: "compiling", summary: "s", log: "" } }).log, null);
  assert.deepEqual(messageVars(failure.vars, (key) => `<${key}>`), { step: "<log.buildStep.linking>", summary: "s", log: "/l" });
});

test("the time left reads in seconds, then minutes and seconds", () => {
  const cases = [[0, "1 sec"], [44_600, "45 sec"], [70_000, "1 min 10 sec"], [120_000, "2 min"], [392_000, "6 min 32 sec"]];
  for (const [ms, text] of cases) assert.equal(formatTimeLeft(ms, "en"), text, String(ms));
  assert.equal(formatTimeLeft(45_000, "de"), "45 Sek.");
});

test("the build card follows the tracker, and a failure replaces its detail", () => {
  const tracker = createBuildTracker();
  tracker.update({ phase: "preparing" }, 0);
  const state = { ...createState(), build: { tracker, failed: null }, buildProgress: null };
  let card = buildCard(state, 0);
  assert.deepEqual([card.hidden, card.barHidden, card.percent, card.title], [false, false, 0, "build.title"]);
  assert.deepEqual(card.step, { key: "log.buildPreparing", vars: { done: 0, total: 0 } });
  assert.equal(card.remainingMs, null);
  state.buildProgress = { phase: "compiling", done: 3, total: 10 };
  tracker.update(state.buildProgress, 1000);
  card = buildCard(state, 1000);
  assert.deepEqual([card.percent, card.step.key, card.step.vars], [43, "log.buildCompiling", { done: 3, total: 10 }]);
  state.build.failed = installFailure({ kind: "noCompiler" });
  card = buildCard(state, 2000);
  assert.deepEqual([card.failed, card.barHidden, card.title, card.detail.key, card.log], [true, true, "build.failedTitle", "log.buildNoCompiler", null]);
  assert.equal(buildCard(createState(), 0).hidden, true);
});

test("the compiler panel: its line, install button and manual command", () => {
  const apt = { kind: "packageManager", manager: "apt", command: ["apt-get", "install", "-y", "clang-19"] };
  const missing = { status: "missing", found: null, problem: null, install: apt, manual: "sudo apt-get install -y clang-19", manualNote: null, installerRunning: false };
  const cases = [
    // name, compiler, action, [state, line key, install hidden, install disabled, manual shown]
    ["first check", null, "", ["", "install.compilerChecking", true, false, false]],
    ["ready", { status: "ready", version: "clang 19.1.7" }, "", ["ok", "install.compilerReady", true, false, false]],
    ["missing", missing, "", ["error", "install.compilerMissing", false, false, true]],
    ["unusable", { ...missing, found: "clang 19.1.7", problem: "no lld" }, "", ["error", "install.compilerUnusable", false, false, true]],
    ["manual only", { ...missing, install: { kind: "manual" } }, "", ["error", "install.compilerMissing", true, false, true]],
    ["checking again", missing, "checking", ["error", "install.compilerChecking", false, true, true]],
    ["installing", missing, "installing", ["error", "install.compilerInstalling", false, true, true]],
    ["system installer", missing, "waitingForApple", ["error", "install.compilerWaitingApple", false, true, true]],
  ];
  for (const [name, compiler, action, expected] of cases) {
    const view = compilerView({ ...createState(), compiler, compilerAction: action });
    assert.deepEqual([view.state, view.line.key, view.installHidden, view.installDisabled, view.manual !== ""], expected, name);
    assert.equal(view.recheckDisabled, action !== "", name);
  }
  const labels = ["appleCommandLineTools", "winget", "packageManager"].map(
    (kind) => compilerView({ ...createState(), compiler: { ...missing, install: { kind } } }).installLabel,
  );
  assert.deepEqual(labels, ["install.compilerInstallApple", "install.compilerInstallWindows", "install.compilerInstallPackage"]);
  const steam = compilerView({ ...createState(), compiler: { ...missing, install: { kind: "manual" }, manualNote: "steamos" } });
  assert.equal(steam.manualNote, true);
});
