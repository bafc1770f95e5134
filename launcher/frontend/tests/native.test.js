// The front end in native mode: the shell's own bridge script in headless
// Chromium, with the launcher's side answered in the page.
import { test } from "node:test";
import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import { join } from "node:path";
import { ROOT, artifact, load, messages, openBrowser, skip, text } from "./harness.js";

const en = messages("en");
const BRIDGE = readFileSync(join(ROOT, "../shell/scripts/core.js"), "utf8");

const LINUX = { os: "linux", arch: "x86_64", chip: "AMD Ryzen 7 7840U", memoryGb: 32, gpus: ["AMD Radeon 780M"] };
const FOLDER_OK = { status: "ok", folder: "/games/d3", titleId: "4D5309D4", mediaId: "2B7C41A9", versionName: "World", languages: ["INT"] };
const READY = { installed: true, buildFound: true, updateAvailable: false, path: "/rt", source: "build", updateKind: null };

// Answers by command name: a value, or { reject: error }. Every call is kept in __calls.
async function openNative(answers) {
  const opened = await openBrowser("en-US");
  await opened.context.addInitScript((answers) => {
    globalThis.__calls = [];
    globalThis.__answers = answers;
    const answer = (name, args) => {
      globalThis.__calls.push([name, args]);
      const entry = Object.hasOwn(globalThis.__answers, name) ? globalThis.__answers[name] : null;
      if (entry && typeof entry === "object" && "reject" in entry) return { ok: false, error: entry.reject };
      return { ok: true, value: entry };
    };
    globalThis.webkit = { messageHandlers: { tolva: { postMessage: async ({ name, args }) => answer(name, args) } } };
  }, {
    "app.version": "0.6.14",
    get_system_info: LINUX,
    get_runtime_status: READY,
    get_compiler_status: { status: "ready", version: "clang 16.0.6" },
    load_settings: { gameFolder: "/games/d3", seenReleaseNotes: "0.6.14", account: "local", userName: "Ada" },
    check_game_folder: FOLDER_OK,
    get_release_notes: { version: "0.6.14", items: ["Faster builds."] },
    shader_storage_bytes: 0,
    ...answers,
  });
  await opened.context.addInitScript(BRIDGE);
  await load(opened.page);
  return opened;
}

const calls = (page, name) => page.evaluate((name) => globalThis.__calls.filter(([n]) => n === name).map(([, a]) => a), name);
const deliver = (page, event, payload) => page.evaluate(([event, payload]) => globalThis.__tolvaShellDeliver(event, ...(payload === undefined ? [] : [payload])), [event, payload]);
const setAnswer = (page, name, value) => page.evaluate(([name, value]) => { globalThis.__answers[name] = value; }, [name, value]);
const idle = (page) => page.waitForFunction(() => !document.querySelector("#launch").disabled);
const logRows = (page) => page.locator("#game-log-body > span").allTextContents();

test("on Linux the tiles name the machine, and a run shows output, restart and exit", { skip }, async () => {
  const { context, page, problems } = await openNative({});
  try {
    assert.equal(await text(page, "#play-eyebrow"), "Dunmere 3 · Linux");
    assert.equal(await text(page, "#play-lede"), en.play.lede.replace("{target}", "Linux"));
    assert.equal(await page.isVisible("#status-cpu"), true);
    assert.equal(await text(page, "#status-cpu-detail"), "AMD Ryzen 7 7840U · 32 GB");
    assert.equal(await text(page, "#status-gpu-detail"), "AMD Radeon 780M");
    assert.equal(await text(page, "#status-runtime .status-detail"), "ReXGlue 0.10.0 · Linux x86_64");
    assert.equal(await text(page, "#status-compiler .status-detail"), "clang 16.0.6");
    assert.equal(await text(page, "#launcher-version"), "Launcher 0.6.14");
    assert.equal(await page.isVisible("#release-notes"), false);
    assert.deepEqual(await calls(page, "check_game_folder"), [{ path: "/games/d3" }]);

    await page.click("#launch");
    await page.waitForFunction(() => document.querySelector("#game-log-state").textContent === "Running");
    assert.deepEqual(await calls(page, "launch_game"), [{ joinCode: null, offline: false }]);
    await deliver(page, "game-output", { stream: "stdout", line: "tolva: up" });
    // Outside Prepare shaders a progress line is just output.
    await deliver(page, "game-output", { stream: "stderr", line: "TOLVA_SHADERS 1 2" });
    await deliver(page, "game-restart");
    assert.equal(await text(page, "#game-log-state"), en.log.restarting);
    assert.equal(await page.isDisabled("#launch"), true);
    await deliver(page, "game-exit", { code: 3, success: false });
    await idle(page);
    assert.equal(await text(page, "#game-log-state"), "The game stopped with code 3.");
    assert.equal(await page.getAttribute("#game-log-state", "data-state"), "error");
    assert.deepEqual(await logRows(page), ["tolva: up\n", "TOLVA_SHADERS 1 2\n"]);
    await page.screenshot({ path: artifact("frontend-play-native-linux.png"), animations: "disabled" });

    // A new run starts with an empty log; the system stopping it has no code.
    await page.click("#launch");
    await page.waitForFunction(() => document.querySelector("#game-log-state").textContent === "Running");
    assert.deepEqual(await logRows(page), []);
    await deliver(page, "game-exit", { code: null, success: false });
    await idle(page);
    assert.equal(await text(page, "#game-log-state"), en.log.exitSignal);
    assert.deepEqual(problems, []);
  } finally {
    await context.close();
  }
});

test("a refused start leaves Play ready and says why", { skip }, async () => {
  const { context, page, problems } = await openNative({});
  try {
    const cases = [
      [{ kind: "alreadyRunning", detail: null }, en.log.alreadyRunning],
      [{ kind: "runtimeMissing", detail: null }, en.log.runtimeMissing],
      [{ kind: "savesUnavailable", detail: "/saves is read-only" }, "The saves folder cannot be used: /saves is read-only"],
      [{ kind: "spawnFailed", detail: "No such file" }, "The game could not start: No such file"],
      ["busy", "The game could not start: busy"],
    ];
    for (const [error, message] of cases) {
      await setAnswer(page, "launch_game", { reject: error });
      await page.click("#launch");
      await page.waitForFunction((m) => document.querySelector("#game-log-state").textContent === m, message);
      assert.equal(await page.getAttribute("#game-log-state", "data-state"), "error");
      assert.equal(await page.isDisabled("#launch"), false);
      assert.equal(await text(page, "#launch .btn-launch-label"), en.play.launch);
      assert.equal(await page.evaluate(() => document.documentElement.classList.contains("motion-paused")), false);
    }
    assert.deepEqual(problems, []);
  } finally {
    await context.close();
  }
});

test("Play with a kit runtime never built builds it and then offers Play, without starting", { skip }, async () => {
  const { context, page, problems } = await openNative({
    get_runtime_status: { ...READY, installed: false, source: "kit" },
    install_runtime: { ...READY, source: "kit" },
  });
  try {
    assert.equal(await text(page, "#launch .btn-launch-label"), en.play.installRuntime);
    assert.equal(await text(page, "#launch-sub"), en.play.installRuntimeSub);
    assert.equal(await text(page, "#status-runtime .status-detail"), en.status.runtimeNotBuilt);
    await page.click("#launch");
    await page.waitForFunction(() => document.querySelector("#launch .btn-launch-label").textContent === "Play");
    assert.equal((await calls(page, "install_runtime")).length, 1);
    assert.deepEqual(await calls(page, "launch_game"), []);
    assert.equal(await page.isVisible("#launch-sub"), false);
    assert.deepEqual(problems, []);
  } finally {
    await context.close();
  }
});

test("shader preparation that finds nothing says so and records nothing; a failure shows on the card", { skip }, async () => {
  const { context, page, problems } = await openNative({});
  try {
    await page.click("#shader-card-prepare");
    await page.waitForFunction(() => document.querySelector("#shader-card-detail").textContent === "Starting…");
    assert.equal((await calls(page, "prepare_shaders")).length, 1);
    await deliver(page, "game-output", { stream: "stdout", line: "TOLVA_SHADERS_DONE 0" });
    await deliver(page, "game-exit", { code: 0, success: true });
    await idle(page);
    assert.equal(await text(page, "#shader-card-detail"), en.shaders.empty);
    assert.equal(await page.evaluate(() => localStorage.getItem("tolva.shadersPrepared")), null);
    assert.deepEqual(await logRows(page), []);

    await page.click("#shader-card-prepare");
    await deliver(page, "game-output", { stream: "stdout", line: "TOLVA_SHADERS 5 10" });
    await deliver(page, "game-exit", { code: 1, success: false });
    await idle(page);
    assert.equal(await text(page, "#shader-card-detail"), en.shaders.failed);
    assert.equal(await page.evaluate(() => document.querySelector("#shader-card").classList.contains("is-failed")), true);

    await setAnswer(page, "prepare_shaders", { reject: { kind: "alreadyRunning", detail: null } });
    await page.click("#shader-card-prepare");
    await page.waitForFunction((m) => document.querySelector("#shader-card-detail").textContent === m, en.log.alreadyRunning);
    assert.equal(await page.isDisabled("#launch"), false);
    assert.deepEqual(problems, []);
  } finally {
    await context.close();
  }
});
