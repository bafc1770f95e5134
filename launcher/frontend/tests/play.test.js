// The Play view in headless Chromium, in browser mode, on a fake clock.
import { test } from "node:test";
import assert from "node:assert/strict";
import { artifact, load, messages, openBrowser, skip, text } from "./harness.js";

const en = messages("en");
const START = Date.parse("2026-03-01T10:00:00Z");
const STORED = { gameFolder: "~/Games/Dunmere 3", seenReleaseNotes: "0.1.0", account: "local", userName: "Ada" };

// A page whose settings name a valid game folder, on a clock that moves only when told.
async function openPlay(options = {}) {
  const opened = await openBrowser("en-US", options);
  const { context, page } = opened;
  await context.addInitScript((stored) => {
    if (localStorage.getItem("tolva.settings") === null) localStorage.setItem("tolva.settings", JSON.stringify(stored));
    globalThis.__settingsWrites = [];
    const setItem = Storage.prototype.setItem;
    Storage.prototype.setItem = function (key, value) {
      if (key === "tolva.settings") globalThis.__settingsWrites.push(JSON.parse(value));
      return setItem.call(this, key, value);
    };
  }, STORED);
  await page.clock.install({ time: START });
  await load(page);
  await page.clock.pauseAt(START + 10_000);
  return opened;
}

const rows = (page) =>
  page.locator("#game-log-body > span").evaluateAll((spans) => spans.map((span) => [span.className, span.textContent]));

// Plays the simulated game to its end.
async function playOnce(page) {
  await page.click("#launch");
  await page.waitForFunction(() => document.querySelector("#launch .btn-launch-label").textContent === "Playing");
  await page.clock.runFor(1300);
  await page.waitForFunction(() => !document.querySelector("#launch").disabled);
}

test("Play starts the game, shows its output rows and its exit line", { skip }, async () => {
  const { context, page, problems } = await openPlay();
  try {
    assert.equal(await text(page, "#launch .btn-launch-label"), en.play.launch);
    assert.equal(await text(page, "#launch-sub"), en.play.runtimeWillInstall);
    assert.equal(await page.getAttribute("#status-game", "data-state"), "ok");
    assert.equal(await text(page, "#status-game .status-detail"), "World edition · media 2B7C41A9");
    assert.equal(await text(page, "#status-runtime .status-detail"), en.status.runtimeNotInstalled);
    assert.equal(await text(page, "#status-player-detail"), "Ada · Local account");
    assert.equal(await page.isVisible("#game-log"), false);

    await page.click("#launch");
    await page.waitForFunction(() => document.querySelector("#launch .btn-launch-label").textContent === "Playing");
    assert.equal(await page.isDisabled("#launch"), true);
    assert.equal(await text(page, "#game-log-state"), en.log.running);
    assert.equal(await page.evaluate(() => document.documentElement.classList.contains("motion-paused")), true);
    assert.equal(await text(page, "#status-runtime .status-detail"), "ReXGlue 0.10.0 · mac-arm64");

    await page.clock.runFor(1300);
    await page.waitForFunction(() => !document.querySelector("#launch").disabled);
    assert.deepEqual(await rows(page), [
      ["stdout", "tolva: loading tolva.toml\n"],
      ["stdout", "tolva: GPU plugin xenos (Vulkan on Metal)\n"],
      ["stderr", "tolva: simulated run, no game started\n"],
    ]);
    assert.equal(await text(page, "#game-log-state"), en.log.exitOk);
    assert.equal(await page.getAttribute("#game-log-state", "data-state"), "ok");
    assert.equal(await text(page, "#launch .btn-launch-label"), en.play.launch);
    assert.equal(await page.isVisible("#launch-sub"), false);
    await page.screenshot({ path: artifact("frontend-play-1200x760.png"), animations: "disabled" });

    // Hidden by the player, the panel comes back with the next message.
    await page.click("#game-log-hide");
    assert.equal(await page.isVisible("#game-log"), false);
    await page.click("#launch");
    await page.waitForSelector("#game-log", { state: "visible" });
    assert.deepEqual(problems, []);
  } finally {
    await context.close();
  }
});

test("Prepare shaders steps through its percentages to done and remembers it", { skip }, async () => {
  const { context, page, problems } = await openPlay();
  try {
    assert.equal(await page.isVisible("#shader-card"), false, "hidden until the runtime is installed");
    await playOnce(page);
    assert.equal(await page.isVisible("#shader-card"), true);
    assert.equal(await text(page, "#shader-card-detail"), en.shaders.help);
    assert.equal(await text(page, "#shader-card-prepare"), en.shaders.prepare);

    await page.click("#shader-card-prepare");
    const card = () =>
      page.evaluate(() => ({
        percent: document.querySelector("#shader-card-percent").textContent,
        detail: document.querySelector("#shader-card-detail").textContent,
        bar: document.querySelector("#shader-card-bar-track").hidden ? null : document.querySelector("#shader-card-bar").style.width,
        button: !document.querySelector("#shader-card-prepare").hidden,
        launch: document.querySelector("#launch").disabled,
      }));
    const seen = [await card()];
    for (let step = 0; step < 6; step += 1) {
      await page.clock.runFor(300);
      seen.push(await card());
    }
    assert.deepEqual(seen, [
      { percent: "", detail: en.shaders.starting, bar: "0%", button: false, launch: true },
      { percent: "0%", detail: "0 of 1200 prepared", bar: "0%", button: false, launch: true },
      { percent: "25%", detail: "300 of 1200 prepared", bar: "25%", button: false, launch: true },
      { percent: "58%", detail: "700 of 1200 prepared", bar: "58.3333%", button: false, launch: true },
      { percent: "100%", detail: "1200 of 1200 prepared", bar: "100%", button: false, launch: true },
      { percent: "100%", detail: "1200 of 1200 prepared", bar: "100%", button: false, launch: true },
      { percent: "", detail: "1200 shaders prepared.", bar: null, button: true, launch: false },
    ]);
    assert.equal(await text(page, "#shader-card-prepare"), en.shaders.prepareAgain);
    const stored = await page.evaluate(() => JSON.parse(localStorage.getItem("tolva.shadersPrepared")));
    assert.deepEqual(stored, { total: 1200, bytes: 4096, at: START + 10_000 + 1300 + 1700 });
    // Progress lines went to the card, not to the log.
    assert.equal((await rows(page)).some(([, line]) => line.startsWith("TOLVA_SHADERS")), false);

    await load(page);
    assert.match(await text(page, "#shader-card-detail"), /^1200 shaders prepared on .*2026/);
    assert.deepEqual(problems, []);
  } finally {
    await context.close();
  }
});

test("a flood of output in one frame is drawn as the newest 2000 rows", { skip }, async () => {
  const { context, page, problems } = await openPlay();
  try {
    await playOnce(page);
    const send = (from, count) =>
      page.evaluate(
        async ([from, count]) => {
          const bridge = await import("./platform.js");
          const lines = [];
          for (let i = from; i < from + count; i += 1) lines.push({ stream: "stdout", line: `line ${i}` });
          bridge.simulateGameOutput(lines);
        },
        [from, count],
      );
    const drawn = () =>
      page.evaluate(() => {
        const body = document.querySelector("#game-log-body");
        return { count: body.childElementCount, first: body.firstElementChild?.textContent, last: body.lastElementChild?.textContent };
      });

    await send(0, 2500);
    assert.equal((await drawn()).count, 3, "nothing is drawn line by line");
    await page.clock.runFor(1000);
    assert.deepEqual(await drawn(), { count: 2000, first: "line 500\n", last: "line 2499\n" });

    await send(2500, 700);
    await page.clock.runFor(1000);
    assert.deepEqual(await drawn(), { count: 2000, first: "line 1200\n", last: "line 3199\n" });

    // A reader scrolled up keeps their place (the row in view stays in view,
    // while the oldest rows go); one at the end follows it.
    const rowInView = () =>
      page.evaluate(() => {
        const body = document.querySelector("#game-log-body");
        const box = body.getBoundingClientRect();
        return {
          row: document.elementFromPoint(box.left + 40, box.top + 30)?.textContent,
          atEnd: body.scrollHeight - body.scrollTop - body.clientHeight <= 4,
        };
      });
    await page.evaluate(() => {
      document.querySelector("#game-log-body").scrollTop = 200;
    });
    const before = await rowInView();
    assert.equal(before.atEnd, false);
    await send(3200, 5);
    await page.clock.runFor(1000);
    assert.deepEqual(await rowInView(), before);
    await page.evaluate(() => {
      const body = document.querySelector("#game-log-body");
      body.scrollTop = body.scrollHeight;
    });
    await send(3205, 5);
    await page.clock.runFor(1000);
    assert.equal(
      await page.evaluate(() => {
        const body = document.querySelector("#game-log-body");
        return body.scrollHeight - body.scrollTop - body.clientHeight <= 4;
      }),
      true,
    );
    assert.deepEqual(problems, []);
  } finally {
    await context.close();
  }
});

test("output waits while the window is hidden, and comes once a second behind another window", { skip }, async () => {
  const { context, page, problems } = await openPlay();
  try {
    await playOnce(page);
    const send = (lines) =>
      page.evaluate(async (lines) => (await import("./platform.js")).simulateGameOutput(lines.map((line) => ({ stream: "stdout", line }))), lines);
    const count = () => page.locator("#game-log-body > span").count();
    const setHidden = (hidden) =>
      page.evaluate((hidden) => {
        Object.defineProperty(document, "hidden", { configurable: true, get: () => hidden });
        document.dispatchEvent(new Event("visibilitychange"));
      }, hidden);

    await setHidden(true);
    await send(["while hidden"]);
    await page.clock.runFor(5000);
    assert.equal(await count(), 3);
    await setHidden(false);
    await page.clock.runFor(1000);
    assert.equal(await count(), 4);

    await page.evaluate(() => window.dispatchEvent(new Event("blur")));
    await send(["behind"]);
    await page.clock.runFor(999);
    assert.equal(await count(), 4);
    await page.clock.runFor(1);
    assert.equal(await count(), 5);
    assert.deepEqual((await page.locator("#game-log-body > span").allTextContents()).slice(3), ["while hidden\n", "behind\n"]);
    assert.deepEqual(problems, []);
  } finally {
    await context.close();
  }
});

test("three edits within 300 ms write the settings once, with the last values", { skip }, async () => {
  const { context, page, problems } = await openPlay();
  try {
    await page.click(".nav-item[data-view=graphics]");
    const mode = (n) => page.click(`#display-mode + .segmented > button:nth-child(${n})`);
    await mode(1);
    await page.clock.runFor(100);
    await mode(2);
    await page.clock.runFor(100);
    await mode(1);
    await page.clock.runFor(299);
    assert.deepEqual(await page.evaluate(() => globalThis.__settingsWrites), []);
    await page.clock.runFor(1);
    const writes = await page.evaluate(() => globalThis.__settingsWrites);
    assert.equal(writes.length, 1);
    assert.deepEqual(writes[0], {
      gameFolder: "~/Games/Dunmere 3",
      userName: "Ada",
      fullscreen: false,
      graphics: { renderResolution: "auto" },
      uiLanguage: "auto",
      // Preselected from the sample folder's languages for an English launcher.
      gameLanguage: "INT",
      gameLanguageChosen: false,
      achievementsView: "list",
      seenReleaseNotes: "0.1.0",
      gpu: null,
      savesFolder: "",
      minimizeWhilePlaying: true,
      account: "local",
      overlayKey: "F1",
    });
    assert.deepEqual(Object.keys(writes[0]), Object.keys(writes[0]).slice());
    await page.clock.runFor(1000);
    assert.equal((await page.evaluate(() => globalThis.__settingsWrites)).length, 1);
    assert.deepEqual(problems, []);
  } finally {
    await context.close();
  }
});

test("at 960 x 620 no view scrolls sideways and the rail's foot fits", { skip }, async () => {
  const { context, page, problems } = await openPlay({ viewport: { width: 960, height: 620 } });
  try {
    await playOnce(page);
    // The service's side column shows too, as it does when the service is out of reach.
    await page.evaluate(() => {
      document.querySelector("#service-panel").hidden = false;
    });
    const overflow = () =>
      page.evaluate(() => {
        const content = document.querySelector(".content");
        const rail = document.querySelector(".rail");
        const root = document.documentElement;
        return {
          page: root.scrollWidth > root.clientWidth,
          content: content.scrollWidth > content.clientWidth,
          rail: rail.scrollHeight > rail.clientHeight,
        };
      });
    assert.deepEqual(await overflow(), { page: false, content: false, rail: false });
    await page.screenshot({ path: artifact("frontend-play-960x620.png"), animations: "disabled" });
    for (const view of ["install", "graphics", "saves", "achievements", "account"]) {
      await page.click(`.nav-item[data-view=${view}]`);
      assert.deepEqual(await overflow(), { page: false, content: false, rail: false }, view);
    }
    await page.click(".nav-item[data-view=install]");
    await page.screenshot({ path: artifact("frontend-install-960x620.png"), animations: "disabled" });
    assert.deepEqual(problems, []);
  } finally {
    await context.close();
  }
});

test("with reduced motion nothing animates and no spore is drawn", { skip }, async () => {
  const motion = (page) =>
    page.evaluate(() => ({
      animations: document.getAnimations().length,
      spores: getComputedStyle(document.querySelector(".spores")).display !== "none",
      breathing: getComputedStyle(document.querySelector("#launch")).animationName,
      veins: getComputedStyle(document.querySelector(".vein-layer.hot-1")).opacity,
    }));
  const reduced = await openPlay({ reducedMotion: "reduce" });
  try {
    assert.deepEqual(await motion(reduced.page), { animations: 0, spores: false, breathing: "none", veins: "0.5" });
    await playOnce(reduced.page);
    assert.equal(await reduced.page.evaluate(() => document.getAnimations().length), 0);
    assert.deepEqual(reduced.problems, []);
  } finally {
    await reduced.context.close();
  }
  const moving = await openPlay();
  try {
    const now = await motion(moving.page);
    assert.ok(now.animations > 26, `${now.animations} animations`);
    assert.equal(now.spores, true);
    assert.equal(now.breathing, "launch-breathe");
    // While the game runs every animation waits where it stands (the toast that
    // says the runtime went in only fades).
    await moving.page.click("#launch");
    await moving.page.waitForSelector("html.motion-paused");
    const states = await moving.page.evaluate(() =>
      document
        .getAnimations()
        .filter((a) => a instanceof CSSAnimation && !a.effect?.target?.matches?.("section.view"))
        .map((a) => a.playState),
    );
    assert.ok(states.length > 0 && states.every((s) => s === "paused"), states.join(","));
  } finally {
    await moving.context.close();
  }
});
