// The controller's core in headless Chromium: release notes, focus reloads,
// the motion pause and the welcome page's hold on the window.
import { test } from "node:test";
import assert from "node:assert/strict";
import { artifact, load, openBrowser, skip, text } from "./harness.js";

const START = Date.parse("2026-03-01T10:00:00Z");

const stored = (page) => page.evaluate(() => JSON.parse(localStorage.getItem("tolva.settings")));

test("release notes open once, close for good, and come back from the rail", { skip }, async () => {
  const { context, page, problems } = await openBrowser("en-US");
  try {
    await page.clock.install({ time: START });
    // A player who has chosen an account: the welcome does not stand over the notes.
    await context.addInitScript(() => {
      if (localStorage.getItem("tolva.settings") === null) {
        localStorage.setItem("tolva.settings", JSON.stringify({ account: "local" }));
      }
    });
    await load(page, "", { keepNotes: true });
    assert.equal(await page.isVisible("#release-notes"), true);
    assert.equal(await text(page, "#release-notes-title"), "What's new in 0.1.0");
    assert.equal(await page.locator("#release-notes-list li").count(), 1);
    assert.equal(await page.evaluate(() => document.activeElement.id), "release-notes-dismiss");
    assert.equal(await page.isVisible("#release-notes-show"), false);
    await page.screenshot({ path: artifact("frontend-release-notes.png"), animations: "disabled" });

    // Escape belongs to the update question while that is open.
    await page.evaluate(() => {
      document.querySelector("#update-confirm").hidden = false;
    });
    await page.keyboard.press("Escape");
    assert.equal(await page.isVisible("#release-notes"), true);
    await page.evaluate(() => {
      document.querySelector("#update-confirm").hidden = true;
    });
    await page.keyboard.press("Escape");
    assert.equal(await page.isVisible("#release-notes"), false);
    assert.equal(await page.isVisible("#release-notes-show"), true);
    await page.clock.runFor(300);
    assert.equal((await stored(page)).seenReleaseNotes, "0.1.0");

    await load(page, "", { keepNotes: true });
    assert.equal(await page.isVisible("#release-notes"), false);
    await page.click("#release-notes-show");
    assert.equal(await page.isVisible("#release-notes"), true);
    await page.click("#release-notes-dismiss");
    await page.clock.runFor(300);
    assert.equal((await stored(page)).seenReleaseNotes, "0.1.0");
    assert.deepEqual(problems, []);
  } finally {
    await context.close();
  }
});

test("a focus return picks up changed settings, unless an edit waits to be written", { skip }, async () => {
  const { context, page, problems } = await openBrowser("en-US");
  try {
    await page.clock.install({ time: START });
    await load(page);
    await page.clock.runFor(300);
    const changeOutside = (fullscreen) =>
      page.evaluate((fullscreen) => {
        const settings = JSON.parse(localStorage.getItem("tolva.settings"));
        localStorage.setItem("tolva.settings", JSON.stringify({ ...settings, fullscreen }));
      }, fullscreen);
    const focus = () => page.evaluate(() => window.dispatchEvent(new Event("focus")));

    await changeOutside(false);
    await focus();
    await page.waitForFunction(() => document.querySelector("#display-mode").value === "windowed");

    // The player's own edit is pending: the window keeps it and writes it.
    await page.click(".nav-item[data-view=graphics]");
    await page.click("#display-mode + .segmented > button:nth-child(2)");
    await changeOutside(false);
    await focus();
    await page.evaluate(() => new Promise((resolve) => setTimeout(resolve, 0)));
    assert.equal(await page.inputValue("#display-mode"), "fullscreen");
    await page.clock.runFor(300);
    assert.equal((await stored(page)).fullscreen, true);
    assert.deepEqual(problems, []);
  } finally {
    await context.close();
  }
});

test("decorative motion pauses behind another window and while hidden", { skip }, async () => {
  const { context, page, problems } = await openBrowser("en-US");
  try {
    await load(page);
    const paused = () => page.evaluate(() => document.documentElement.classList.contains("motion-paused"));
    await page.evaluate(() => window.dispatchEvent(new Event("focus")));
    assert.equal(await paused(), false);
    await page.evaluate(() => window.dispatchEvent(new Event("blur")));
    assert.equal(await paused(), true);
    await page.evaluate(() => window.dispatchEvent(new Event("focus")));
    assert.equal(await paused(), false);
    // The shown view still enters while everything else waits.
    await page.evaluate(() => window.dispatchEvent(new Event("blur")));
    await page.click(".nav-item[data-view=saves]", { force: true });
    const entrance = await page.evaluate(() =>
      getComputedStyle(document.querySelector("section.view[data-view=saves]")).animationPlayState,
    );
    assert.equal(entrance, "running");
    assert.equal(
      await page.evaluate(() => getComputedStyle(document.querySelector(".brand-mark")).animationPlayState),
      "paused",
    );
    assert.equal(await page.locator(".spores > .spore").count(), 26);
    assert.deepEqual(problems, []);
  } finally {
    await context.close();
  }
});

test("the view the page opens on is there from its first frame; a view shown later enters", { skip }, async () => {
  const { context, page, problems } = await openBrowser("en-US");
  try {
    await load(page);
    const entrance = (view) =>
      page.evaluate((view) => getComputedStyle(document.querySelector(`section.view[data-view=${view}]`)).animationName, view);
    assert.equal(await entrance("play"), "none");
    await page.click(".nav-item[data-view=saves]");
    assert.equal(await entrance("saves"), "view-in");
    await page.click(".nav-item[data-view=play]");
    assert.equal(await entrance("play"), "view-in");
    assert.deepEqual(problems, []);
  } finally {
    await context.close();
  }
});

test("with the welcome page open, neither rail nor views are drawn", { skip }, async () => {
  const { context, page } = await openBrowser("en-US", { viewport: { width: 960, height: 620 } });
  try {
    await load(page);
    await page.evaluate(() => {
      document.querySelector("#welcome").hidden = false;
    });
    assert.equal(await page.isVisible(".rail"), false);
    assert.equal(await page.isVisible("section.view[data-view=play]"), false);
    assert.equal(await page.isVisible(".backdrop"), true);
    await page.screenshot({ path: artifact("frontend-welcome-960x620.png"), animations: "disabled" });
  } finally {
    await context.close();
  }
});

test("a toast stays 2600 ms after the latest message", { skip }, async () => {
  const { context, page, problems } = await openBrowser("en-US");
  try {
    await page.clock.install({ time: START });
    await load(page);
    await page.clock.pauseAt(START + 10_000);
    const say = (message) => page.evaluate(async (message) => (await import("./main.js")).toast(message), message);
    const shown = () => page.evaluate(() => [document.querySelector("#toast").classList.contains("is-visible"), document.querySelector("#toast").textContent]);
    await say("First");
    assert.deepEqual(await shown(), [true, "First"]);
    await page.clock.runFor(2000);
    await say("Second");
    await page.clock.runFor(2599);
    assert.deepEqual(await shown(), [true, "Second"]);
    await page.clock.runFor(1);
    assert.deepEqual(await shown(), [false, "Second"]);
    assert.deepEqual(problems, []);
  } finally {
    await context.close();
  }
});
