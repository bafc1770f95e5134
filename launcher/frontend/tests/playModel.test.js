import { test } from "node:test";
import assert from "node:assert/strict";
import {
  exitMessage,
  launchButton,
  launchErrorMessage,
  parseShaderLine,
  platformWords,
  readShadersPrepared,
  runtimeTile,
  shaderDetail,
  shaderPercent,
} from "../playModel.js";
import { createState } from "../controllerState.js";

test("shader progress lines are read, anything else is not", () => {
  const cases = [
    ["TOLVA_SHADERS 300 1200", { done: 300, total: 1200 }],
    ["  TOLVA_SHADERS 7  ", { done: 7, total: 7 }],
    ["TOLVA_SHADERS_DONE 1200", { done: 1200, total: 1200 }],
    ["TOLVA_SHADERS_DONE 0", { done: 0, total: 0 }],
    ["TOLVA_SHADERS", null],
    ["TOLVA_SHADERS -1 3", null],
    ["TOLVA_SHADERS 1.5 3", null],
    ["TOLVA_SHADERSX 1 2", null],
    ["TOLVA_SHADERS 1 2 3", null],
    ["tolva: TOLVA_SHADERS 1 2", null],
    [undefined, null],
  ];
  for (const [line, expected] of cases) assert.deepEqual(parseShaderLine(line), expected, String(line));
});

test("start failures map to their texts", () => {
  const cases = [
    [{ kind: "runtimeMissing", detail: "x" }, { key: "log.runtimeMissing", vars: {} }],
    [{ kind: "alreadyRunning" }, { key: "log.alreadyRunning", vars: {} }],
    [{ kind: "savesUnavailable", detail: "read-only" }, { key: "log.savesUnavailable", vars: { detail: "read-only" } }],
    [{ kind: "savesUnavailable" }, { key: "log.savesUnavailable", vars: { detail: "" } }],
    [{ kind: "spawnFailed", detail: "no such file" }, { key: "log.startFailed", vars: { detail: "no such file" } }],
    [{ kind: "other" }, { key: "log.startFailed", vars: { detail: '{"kind":"other"}' } }],
    ["The launcher is busy", { key: "log.startFailed", vars: { detail: "The launcher is busy" } }],
    [new Error("boom"), { key: "log.startFailed", vars: { detail: "boom" } }],
  ];
  for (const [error, expected] of cases) assert.deepEqual(launchErrorMessage(error), expected, JSON.stringify(error));
});

test("a game run's end names how it ended", () => {
  assert.deepEqual(exitMessage({ code: 0, success: true }), { key: "log.exitOk", tone: "ok", vars: {} });
  assert.deepEqual(exitMessage({ code: null, success: false }), { key: "log.exitSignal", tone: "error", vars: {} });
  assert.deepEqual(exitMessage({ code: 3, success: false }), { key: "log.exitError", tone: "error", vars: { code: 3 } });
  assert.deepEqual(exitMessage(undefined), { key: "log.exitSignal", tone: "error", vars: {} });
});

const withState = (changes) => Object.assign(createState(), changes);
const ok = { status: "ok" };

test("the main button follows the game files, the runtime and the game", () => {
  const ready = { installed: true, buildFound: true, updateAvailable: false, source: "build" };
  const cases = [
    [{}, ["play.install", "play.installSub", true, false]],
    [{ gameCheck: { status: "missingXex" } }, ["play.install", "play.installSub", true, false]],
    [{ gameCheck: ok, installingRuntime: true, runtime: { ...ready, installed: false, source: "kit" } }, ["play.building", "play.buildingSub", false, true]],
    [{ gameCheck: ok, runtime: { ...ready, installed: false, source: "kit" } }, ["play.installRuntime", "play.installRuntimeSub", false, false]],
    [{ gameCheck: ok, runtime: { ...ready, updateAvailable: true, source: "kit", updateKind: "link" } }, ["play.update", "play.updateLinkSub", false, false]],
    [{ gameCheck: ok, runtime: { ...ready, updateAvailable: true, source: "kit", updateKind: "build" } }, ["play.update", "play.updateBuildSub", false, false]],
    [{ gameCheck: ok, runtime: { ...ready, installed: false } }, ["play.launch", "play.runtimeWillInstall", false, false]],
    [{ gameCheck: ok, runtime: ready }, ["play.launch", null, false, false]],
    [{ gameCheck: ok, runtime: ready, game: "starting" }, ["play.launching", null, false, true]],
    [{ gameCheck: ok, runtime: ready, game: "running" }, ["play.running", null, false, true]],
    [{ gameCheck: ok, runtime: ready, game: "preparing" }, ["play.launch", null, false, true]],
    // A kit runtime whose build is not running and the game is not idle keeps the game's words.
    [{ gameCheck: ok, runtime: { ...ready, installed: false, source: "kit" }, game: "running" }, ["play.running", null, false, true]],
  ];
  for (const [changes, [label, sub, install, disabled]] of cases) {
    assert.deepEqual(launchButton(withState(changes)), { label, sub, install, disabled }, JSON.stringify(changes));
  }
});

test("the runtime tile names the runtime's state over the version line", () => {
  const linux = { os: "linux", arch: "x86_64" };
  const cases = [
    [{ runtime: { installed: true, buildFound: true, updateAvailable: false }, system: linux }, "ok", "ReXGlue 0.10.0 · Linux x86_64"],
    [{ runtime: { installed: true, buildFound: true, updateAvailable: false } }, "ok", "ReXGlue 0.10.0 · mac-arm64"],
    [{ runtime: { installed: false, buildFound: false, updateAvailable: false } }, "warn", "status.runtimeMissing"],
    [{ runtime: { installed: false, buildFound: true, updateAvailable: false } }, "warn", "status.runtimeNotInstalled"],
    [{ runtime: { installed: true, buildFound: true, updateAvailable: true } }, "warn", "status.runtimeUpdate"],
    [{ runtime: { installed: false, buildFound: false, source: "kit" } }, "warn", "status.runtimeNotBuilt"],
    [{ runtime: { installed: true, updateAvailable: true, source: "kit" } }, "warn", "status.runtimeUpdateKit"],
    [{ runtime: { installed: false, source: "kit" }, installingRuntime: true }, "progress", "status.runtimeBuilding"],
  ];
  for (const [changes, tone, detail] of cases) {
    const tile = runtimeTile(withState(changes), "0.10.0");
    assert.deepEqual([tile.tone, tile.detail.key ?? tile.detail.text], [tone, detail], JSON.stringify(changes));
  }
});

test("platform words for each kind of machine", () => {
  const cases = [
    [{ os: "linux", arch: "x86_64" }, ["Linux", "Linux", "Linux x86_64", true]],
    [{ os: "windows", arch: "x86_64" }, ["Windows", "Windows", "Windows x86_64", true]],
    [{ os: "macos", arch: "arm64" }, ["macOS", "Apple Silicon", "macOS arm64", false]],
    [{ arch: "x86_64" }, ["macOS", "Apple Silicon", "mac-x86_64", false]],
    [null, ["macOS", "Apple Silicon", "mac-arm64", false]],
  ];
  for (const [system, [eyebrow, lede, name, isPc]] of cases) {
    const words = platformWords(system);
    assert.deepEqual([words.eyebrowPlatform, words.ledeTarget, words.platformName, words.isPc], [eyebrow, lede, name, isPc]);
  }
});

test("the shader card's percent and detail", () => {
  assert.equal(shaderPercent({ done: 5, total: 0 }), 0);
  assert.equal(shaderPercent({ done: 300, total: 1200 }), 25);
  assert.equal(shaderPercent({ done: 1300, total: 1200 }), 100);
  const prepared = { total: 900, bytes: 4096, at: 1000 };
  const cases = [
    [{ shaders: { status: "idle", done: 0, total: 0 } }, { key: "shaders.help", vars: {} }],
    [{ shaders: { status: "idle" }, shadersPrepared: prepared, shaderStorageBytes: 4096 }, { key: "shaders.prepared", vars: { total: 900 }, at: 1000 }],
    [{ shaders: { status: "idle" }, shadersPrepared: prepared, shaderStorageBytes: 5000 }, { key: "shaders.newSince", vars: {}, at: 1000 }],
    [{ shaders: { status: "running", done: 0, total: 0 } }, { key: "shaders.starting", vars: {} }],
    [{ shaders: { status: "running", done: 3, total: 9 } }, { key: "shaders.progress", vars: { done: 3, total: 9 } }],
    [{ shaders: { status: "done", done: 0, total: 0 } }, { key: "shaders.empty", vars: {} }],
    [{ shaders: { status: "done", done: 9, total: 9 } }, { key: "shaders.done", vars: { total: 9 } }],
    [{ shaders: { status: "failed" } }, { key: "shaders.failed", vars: {} }],
    [{ shaders: { status: "failed", error: { key: "log.alreadyRunning", vars: {} } } }, { key: "log.alreadyRunning", vars: {} }],
  ];
  for (const [changes, expected] of cases) assert.deepEqual(shaderDetail(withState(changes)), expected, JSON.stringify(changes));
});

test("a stored preparation is read only when whole", () => {
  assert.deepEqual(readShadersPrepared('{"total":3,"bytes":10,"at":5}'), { total: 3, bytes: 10, at: 5 });
  for (const text of ["null", "", "{", '{"total":3}', '{"total":"3","bytes":1,"at":1}', "[]"]) {
    assert.equal(readShadersPrepared(text), null, text);
  }
});
