// The launcher update in native mode: the start's check, installing, the
// question and Later, a failed install, the end after a restart, and the
// update window's own page. The shell's bridge runs in headless Chromium and
// the launcher's side is answered in the page.
import { test } from "node:test";
import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import { join } from "node:path";
import { ROOT, artifact, load, messages, openBrowser, origin, skip, text } from "./harness.js";

const en = messages("en");
const BRIDGE = readFileSync(join(ROOT, "../shell/scripts/core.js"), "utf8");
const START = Date.parse("2026-03-01T10:00:00Z");
const FOUND = { version: "0.6.15", currentVersion: "0.6.14", notes: "- Faster builds\n- Quieter fans", items: ["Faster builds", "Quieter fans"] };

// The update window is a fixed 560 × 400.
const UPDATE_WINDOW = { width: 560, height: 400 };

async function openNative(answers, viewport) {
  const opened = await openBrowser("en-US", viewport ? { viewport } : {});
  await opened.context.addInitScript((answers) => {
    globalThis.__calls = [];
    globalThis.__answers = answers;
    const answer = (name, args) => {
      globalThis.__calls.push([name, args, Date.now()]);
      const entry = Object.hasOwn(globalThis.__answers, name) ? globalThis.__answers[name] : null;
      if (entry && typeof entry === "object" && "reject" in entry) return { ok: false, error: entry.reject };
      return { ok: true, value: entry };
    };
    globalThis.webkit = { messageHandlers: { tolva: { postMessage: async ({ name, args }) => answer(name, args) } } };
  }, {
    "app.version": "0.6.14",
    get_system_info: { os: "linux", arch: "x86_64", chip: "CPU", memoryGb: 16, gpus: ["GPU"] },
    get_runtime_status: { installed: true, buildFound: true, updateAvailable: false, path: "/rt", source: "build", updateKind: null },
    get_compiler_status: { status: "ready", version: "clang 16.0.6" },
    load_settings: { gameFolder: "/games/d3", seenReleaseNotes: "0.6.14", account: "local", userName: "Ada" },
    check_game_folder: { status: "ok", folder: "/games/d3", titleId: "4D5309D4", mediaId: "2B7C41A9", versionName: "World", languages: ["INT"] },
    get_release_notes: null,
    shader_storage_bytes: 0,
    ...answers,
  });
  await opened.context.addInitScript(BRIDGE);
  await opened.page.clock.install({ time: START });
  return opened;
}

const calls = (page, name) => page.evaluate((name) => globalThis.__calls.filter(([n]) => n === name).length, name);
const deliver = (page, event, payload) =>
  page.evaluate(([event, payload]) => globalThis.__tolvaShellDeliver(event, payload), [event, payload]);
const setAnswer = (page, name, value) => page.evaluate(([name, value]) => { globalThis.__answers[name] = value; }, [name, value]);

// The start's check on an injected clock: the shell's bridge answers the
// commands in this process, each answer due at a time of that clock. The
// pages' module reads the bridge once, so one bridge serves every run.
let answerCall = null;
globalThis.tolvaShell = { core: { invoke: (name) => answerCall(name) }, event: { listen: () => () => {} } };
const { setupUpdate } = await import("../updateFlow.js");

function startCheckOnClock(lookAnswersAt) {
  let time = 0;
  const timers = [];
  const calls = [];
  const wait = (ms) => new Promise((resolve) => timers.push({ at: time + ms, resolve }));
  answerCall = (name) => {
    calls.push([name, time]);
    if (name !== "check_for_update") return Promise.resolve(null);
    return lookAnswersAt == null ? new Promise(() => {}) : wait(lookAnswersAt).then(() => null);
  };
  const flow = setupUpdate({ state: {}, t: (key) => key, now: () => time, wait });
  const settle = () => new Promise((resolve) => setImmediate(resolve));
  // Runs the clock to `to`, firing each timer at its own time.
  const runTo = async (to) => {
    for (;;) {
      await settle();
      timers.sort((a, b) => a.at - b.at);
      if (!timers.length || timers[0].at > to) break;
      const next = timers.shift();
      time = next.at;
      next.resolve();
    }
    time = to;
    await settle();
  };
  return { calls, flow, runTo, ended: () => calls.filter(([name]) => name === "end_update_check").map(([, at]) => at) };
}

test("a start's check that finds nothing ends 700 ms after it began, not sooner, and after a slow look at once", async () => {
  for (const { answer, end } of [
    { answer: 0, end: 700 },
    { answer: 250, end: 700 },
    { answer: 699, end: 700 },
    { answer: 1200, end: 1200 },
    { answer: null, end: 8000 },  // no answer: the check gives up after 8 s
  ]) {
    const clock = startCheckOnClock(answer);
    const done = clock.flow.startCheck();
    await clock.runTo(end - 1);
    assert.deepEqual(clock.ended(), [], `look answered at ${answer}: ended too soon`);
    await clock.runTo(end);
    assert.deepEqual(clock.ended(), [end], `look answered at ${answer}`);
    await done;
    assert.deepEqual(clock.calls.find(([name]) => name === "check_for_update"), ["check_for_update", 0]);
  }
});

test("a start's check counts its 700 ms and its 8 s from when the launcher began it, not from the page's look", async () => {
  for (const { began, answer, end } of [
    { began: -300, answer: 0, end: 400 },  // the page's start ran 300 ms under the check window
    { began: -300, answer: 550, end: 550 },
    { began: -1000, answer: 0, end: 0 },  // a slow start: the window has stood long enough
    { began: -7500, answer: null, end: 500 },
    { began: -9000, answer: null, end: 0 },
  ]) {
    const clock = startCheckOnClock(answer);
    const done = clock.flow.startCheck(began);
    if (end > 0) {
      await clock.runTo(end - 1);
      assert.deepEqual(clock.ended(), [], `began ${began}, look answered at ${answer}: ended too soon`);
    }
    await clock.runTo(end);
    assert.deepEqual(clock.ended(), [end], `began ${began}, look answered at ${answer}`);
    await done;
  }
});

test("a start's check that finds nothing closes its window and shows no update", { skip }, async () => {
  const { context, page } = await openNative({ check_for_update: null, update_state: { from: "0.6.14", to: "", notes: [], phase: "check" } });
  try {
    await load(page);
    await page.clock.runFor(800);
    assert.equal(await calls(page, "end_update_check"), 1);
    assert.equal(await page.isVisible("#update-button"), false);
  } finally {
    await context.close();
  }
});

test("an update found by the start's look installs at once, without asking", { skip }, async () => {
  const { context, page } = await openNative({ check_for_update: FOUND, install_update: null });
  try {
    await load(page);
    await page.clock.runFor(100);
    assert.equal(await calls(page, "install_update"), 1);
    assert.equal(await page.isVisible("#update-confirm"), false);
    assert.equal(await text(page, "#update-button"), en.update.downloading.replace("{percent}", "…"));
    await deliver(page, "update-progress", { downloaded: 512, total: 1024 });
    assert.equal(await text(page, "#update-button"), en.update.downloading.replace("{percent}", "50%"));
    await page.clock.runFor(9000);
    assert.equal(await calls(page, "end_update_check"), 0, "the update window goes on into its steps");
  } finally {
    await context.close();
  }
});

test("an update found while open asks, and after Later the game starts offline", { skip }, async () => {
  const { context, page } = await openNative({ check_for_update: null, launch_game: null });
  try {
    await load(page);
    await page.clock.runFor(800);
    assert.equal(await calls(page, "end_update_check"), 1);
    await setAnswer(page, "check_for_update", FOUND);
    await page.clock.runFor(15 * 60 * 1000);
    await page.waitForSelector("#update-confirm:not([hidden])");
    assert.equal(await text(page, "#update-confirm-title"), "Tolva 0.6.15 is ready");
    assert.equal(await text(page, "#update-confirm-from"), "0.6.14");
    assert.deepEqual(await page.locator("#update-confirm-list li").allTextContents(), FOUND.items);
    assert.equal(await page.evaluate(() => document.activeElement.id), "update-confirm-no");
    await page.screenshot({ path: artifact("frontend-update-question.png"), animations: "disabled" });

    await page.keyboard.press("Escape");
    assert.equal(await page.isVisible("#update-confirm"), false);
    assert.equal(await page.isVisible("#update-waiting"), true);
    assert.equal(await text(page, "#update-button"), "Update to 0.6.15");
    await page.click("#launch");
    await page.waitForFunction(() => globalThis.__calls.some(([n]) => n === "launch_game"));
    const launched = await page.evaluate(() => globalThis.__calls.find(([n]) => n === "launch_game")[1]);
    assert.deepEqual(launched, { joinCode: null, offline: true });
  } finally {
    await context.close();
  }
});

test("a failed install says so, is not forced again and stays on the button", { skip }, async () => {
  const { context, page } = await openNative({ check_for_update: FOUND, install_update: { reject: "the signature of the update package does not verify" } });
  try {
    await load(page);
    await page.clock.runFor(100);
    await page.waitForFunction(() => document.querySelector("#toast").classList.contains("is-visible"));
    assert.equal(await text(page, "#toast"), en.update.failed);
    assert.equal(await calls(page, "install_update"), 1);
    assert.equal(await text(page, "#update-button"), "Update to 0.6.15");
    assert.equal(await page.isVisible("#update-confirm"), false);
    await page.clock.runFor(800);
    assert.equal(await calls(page, "end_update_check"), 1);
  } finally {
    await context.close();
  }
});

test("after the restart the main window ends the update and names the new version", { skip }, async () => {
  const held = { from: "0.6.13", to: "0.6.14", notes: ["Faster"], phase: "game" };
  const { context, page } = await openNative({ update_state: held, finish_update: held });
  try {
    await load(page);
    await page.waitForFunction(() => document.querySelector("#toast").classList.contains("is-visible"));
    assert.equal(await text(page, "#toast"), "Tolva 0.6.14 installed. The game is ready.");
    assert.equal(await calls(page, "finish_update"), 1);
    assert.equal(await calls(page, "check_for_update"), 0);
  } finally {
    await context.close();
  }
});

test("the update window turns from the check into the steps and moves its bar", { skip }, async () => {
  const { context, page, problems } = await openNative({ update_state: { from: "0.6.14", to: "", notes: [], phase: "check" } }, UPDATE_WINDOW);
  try {
    await page.goto(`${origin}/update.html`);
    await page.waitForSelector("html[data-ready=true]");
    assert.equal(await page.evaluate(() => document.body.classList.contains("checking")), true);
    assert.equal(await text(page, "#update-title"), en.updateWindow.checking);
    assert.equal(await page.getAttribute(".update-bar", "aria-valuenow"), null);
    await page.screenshot({ path: artifact("frontend-update-window-check.png"), animations: "disabled" });

    await setAnswer(page, "update_state", { from: "0.6.14", to: "0.6.15", notes: ["Faster builds", "Quieter fans"], phase: "download" });
    await deliver(page, "update-phase", "download");
    await page.waitForFunction(() => document.querySelector("#update-to").textContent === "0.6.15");
    assert.equal(await page.evaluate(() => document.body.classList.contains("checking")), false);
    assert.equal(await text(page, "#update-title"), en.updateWindow.title);
    assert.equal(await text(page, "#update-notes-title"), "What's new in 0.6.15");
    assert.deepEqual(await page.locator("#update-notes-list li").allTextContents(), ["Faster builds", "Quieter fans"]);
    assert.equal(await page.evaluate(() => document.querySelector(".update-bar").classList.contains("busy")), true);

    const bar = () => page.getAttribute(".update-bar", "aria-valuenow");
    await deliver(page, "update-progress", { downloaded: 50, total: 100 });
    assert.equal(await bar(), "10");
    await deliver(page, "update-phase", "verify");
    assert.equal(await bar(), "40");
    assert.deepEqual(await page.locator("#update-steps li.done").allTextContents(), ["Download"]);
    assert.equal(await text(page, "#update-steps li.now"), "Signature");
    assert.equal(await text(page, "#update-step-now"), en.updateWindow.doing.verify);
    await page.screenshot({ path: artifact("frontend-update-window-steps.png"), animations: "disabled" });
    await deliver(page, "update-phase", "game");
    assert.equal(await bar(), null);
    await deliver(page, "runtime-build-progress", { phase: "compile", done: 1, total: 2 });
    assert.equal(await bar(), "90");
    assert.deepEqual(problems, []);
  } finally {
    await context.close();
  }
});

test("an update window without a new version hides the arrow and the notes", { skip }, async () => {
  const { context, page } = await openNative({ update_state: { from: "0.6.13", to: "", notes: [], phase: "download" } }, UPDATE_WINDOW);
  try {
    await page.goto(`${origin}/update.html`);
    await page.waitForSelector("html[data-ready=true]");
    assert.equal(await page.isVisible("#update-to"), false);
    assert.equal(await page.isVisible(".update-arrow"), false);
    assert.equal(await page.isVisible("#update-notes"), false);
    assert.equal(await text(page, "#update-from"), "0.6.13");
  } finally {
    await context.close();
  }
});

test("the update window takes the launcher's theme tokens from their one sheet", { skip }, async () => {
  const { context, page } = await openNative({ update_state: { from: "0.6.13", to: "", notes: [], phase: "check" } }, UPDATE_WINDOW);
  try {
    await page.goto(`${origin}/update.html`);
    await page.waitForSelector("html[data-ready=true]");
    const look = await page.evaluate(() => {
      const body = getComputedStyle(document.body);
      return { background: body.backgroundColor, color: body.color, font: body.fontFamily, scheme: getComputedStyle(document.documentElement).colorScheme };
    });
    assert.deepEqual(look, { background: "rgb(10, 11, 12)", color: "rgb(236, 230, 218)", font: look.font, scheme: "dark" });
    assert.match(look.font, /^Barlow, system-ui, "Hiragino Sans"/);
  } finally {
    await context.close();
  }
});
