import { test } from "node:test";
import assert from "node:assert/strict";
import { needsCompiler, runtimeButton, runtimeInstallError, runtimeLine, runtimeState } from "../runtimeModel.js";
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

test("a failed build gives the line its summary and the button its log", () => {
  const cases = [
    [{ kind: "stepFailed", detail: { phase: "compiling", summary: "a.cpp:1: error: x", log: "/d/build/b1/build.log" } },
      "a.cpp:1: error: x", "/d/build/b1/build.log"],
    [{ kind: "wrongKit", detail: { reason: "kit.json targets another platform" } }, "kit.json targets another platform", null],
    [{ kind: "io", detail: "No space left on device" }, "No space left on device", null],
    [{ kind: "noKit" }, '{"kind":"noKit"}', null],
    ["the launcher's own text", "the launcher's own text", null],
  ];
  for (const [error, detail, log] of cases) {
    const record = runtimeInstallError(error);
    assert.deepEqual(record.vars, { detail }, JSON.stringify(error));
    assert.equal(record.log, log, JSON.stringify(error));
    assert.equal(record.key, "log.installFailed");
  }
});
