// Controller navigation in headless Chromium, driven by synthetic pad actions:
// on a page of fixed places first, then on the launcher's own page.
import { test } from "node:test";
import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import { join } from "node:path";
import { ROOT, artifact, load, openBrowser, origin, skip } from "./harness.js";

const START = Date.parse("2026-03-01T10:00:00Z");

// With `clock`, page time stands still until a test runs it.
async function openFixture({ clock = false } = {}) {
  const opened = await openBrowser("en-US", { reducedMotion: "reduce" });
  if (clock) await opened.page.clock.install({ time: START });
  await opened.page.goto(`${origin}/tests/fixtures/pad.html`);
  await opened.page.waitForSelector("html[data-ready=true]");
  if (clock) await opened.page.clock.pauseAt(START + 60_000);
  return opened;
}

const pad = (page, action, pressed = true, family = "xbox") =>
  page.evaluate(([a, p, f]) => globalThis.pad(a, p, f), [action, pressed, family]);
// A press and its release, as a tap of a button gives them.
const tap = async (page, action, family = "xbox") => {
  await pad(page, action, true, family);
  await pad(page, action, false, family);
};
const focused = (page) => page.evaluate(() => document.activeElement?.id ?? null);
const focus = (page, id) => page.evaluate((id) => document.getElementById(id).focus({ preventScroll: true }), id);
const fixture = (page) => page.evaluate(() => globalThis.fixture);

test("directions move to the nearest usable control, skipping hidden and disabled ones", { skip }, async () => {
  const { context, page, problems } = await openFixture();
  try {
    const cases = [
      ["a1", "right", "a2"],
      ["a2", "right", "a4"], // past the disabled a3
      ["a4", "right", "s1"], // the row ends: the column that starts lower down
      ["s1", "left", "a4"],
      ["a2", "left", "a1"],
      ["a1", "down", "sel"], // past the hidden b1
      ["a2", "down", "rng"], // past the invisible b2
      ["sel", "up", "a1"],
      ["a1", "up", "launch"],
      ["rng", "down", "mail"],
      ["tog", "down", "go"], // the switch is measured as its label
      ["go", "up", "chk"],
      ["ro", "down", "deep"],
      ["nav-play", "down", "nav-more"],
      ["nav-more", "down", "nav-empty"], // past the hidden section
      ["nav-empty", "up", "nav-more"],
    ];
    for (const [from, direction, want] of cases) {
      await focus(page, from);
      await tap(page, direction);
      assert.equal(await focused(page), want, `${from} ${direction}`);
    }
    assert.deepEqual(problems, []);
  } finally {
    await context.close();
  }
});

test("the edges lead to the rail and back, scroll the section, or stay put", { skip }, async () => {
  const { context, page } = await openFixture();
  try {
    // Left from the leftmost control: the active rail item; right again: the
    // control last focused in the section.
    await focus(page, "a4");
    await tap(page, "left");
    await tap(page, "left");
    assert.equal(await focused(page), "a1");
    await tap(page, "left");
    assert.equal(await focused(page), "nav-play");
    await tap(page, "right");
    assert.equal(await focused(page), "a1");
    // The mouse or the keyboard moving the focus counts too.
    await focus(page, "go");
    await focus(page, "nav-more");
    await tap(page, "right");
    assert.equal(await focused(page), "go");
    // Right from the rail when that control is gone: the section's first.
    await focus(page, "nav-play");
    await page.evaluate(() => (document.getElementById("go").hidden = true));
    await tap(page, "right");
    assert.equal(await focused(page), "launch");
    await page.evaluate(() => (document.getElementById("go").hidden = false));

    // At the rail's ends nothing happens.
    await focus(page, "nav-play");
    await tap(page, "up");
    assert.equal(await focused(page), "nav-play");
    await focus(page, "nav-empty");
    await tap(page, "down");
    assert.equal(await focused(page), "nav-empty");

    // Up from the topmost control scrolls by 40 % of the visible height.
    const content = (script) => page.evaluate(script);
    await content(() => (document.querySelector(".content").scrollTop = 1000));
    await focus(page, "launch");
    await tap(page, "up");
    assert.equal(await focused(page), "launch");
    const height = await content(() => document.querySelector(".content").clientHeight);
    assert.equal(await content(() => document.querySelector(".content").scrollTop), Math.round(1000 - 0.4 * height));
    // Down from the lowest one scrolls the other way.
    await focus(page, "deep");
    const before = await content(() => document.querySelector(".content").scrollTop);
    await tap(page, "down");
    assert.equal(await focused(page), "deep");
    assert.ok((await content(() => document.querySelector(".content").scrollTop)) > before);

    // With the focus outside every control, a direction or confirm only
    // puts it on the section's first control.
    for (const action of ["down", "confirm"]) {
      await page.evaluate(() => document.activeElement.blur());
      await tap(page, action);
      assert.equal(await focused(page), "launch", action);
    }
    assert.deepEqual((await fixture(page)).clicks, []);
  } finally {
    await context.close();
  }
});

test("selects and sliders step without wrapping, and confirm wraps a select", { skip }, async () => {
  const { context, page } = await openFixture();
  try {
    const value = (id) => page.evaluate((id) => document.getElementById(id).value, id);
    await focus(page, "sel");
    await tap(page, "left"); // "zero" is disabled: one is the first enabled
    assert.equal(await value("sel"), "one");
    assert.equal(await focused(page), "sel");
    const steps = [["right", "three"], ["right", "four"], ["right", "four"], ["left", "three"], ["left", "one"]];
    for (const [direction, want] of steps) {
      await tap(page, direction);
      assert.equal(await value("sel"), want, direction);
      assert.equal(await focused(page), "sel");
    }
    await tap(page, "confirm");
    await tap(page, "confirm");
    await tap(page, "confirm"); // from the last enabled back to the first
    assert.equal(await value("sel"), "one");
    let seen = await fixture(page);
    assert.deepEqual(seen.changes, ["sel=three", "sel=four", "sel=three", "sel=one", "sel=three", "sel=four", "sel=one"]);
    assert.deepEqual(seen.inputs, seen.changes);

    await focus(page, "rng");
    await tap(page, "right");
    await tap(page, "right"); // at its maximum: no change, no event
    await tap(page, "left");
    await tap(page, "confirm");
    assert.equal(await value("rng"), "2");
    assert.equal(await focused(page), "rng");
    seen = await fixture(page);
    assert.deepEqual(seen.changes.slice(7), ["rng=2", "rng=1", "rng=2"]);
  } finally {
    await context.close();
  }
});

test("confirm clicks buttons and switches, leaves read-only fields, and types with the keyboard", { skip }, async () => {
  const { context, page, problems } = await openFixture();
  try {
    await focus(page, "go");
    await tap(page, "confirm");
    await focus(page, "chk");
    await tap(page, "confirm");
    assert.equal(await page.isChecked("#chk"), true);
    assert.deepEqual((await fixture(page)).clicks, ["go"]);

    await focus(page, "ro");
    await tap(page, "confirm");
    assert.equal(await page.locator(".vkbd").count(), 0);

    await focus(page, "txt");
    await tap(page, "confirm");
    assert.equal(await page.locator(".vkbd").count(), 1);
    assert.equal(await page.textContent(".vkbd-title"), "Gamertag");
    assert.equal(await focused(page), "");
    assert.equal(await page.evaluate(() => document.activeElement.dataset.vk), "q");
    assert.equal(await page.getAttribute("#pad-hints", "class"), "pad-hints is-keyboard");
    assert.deepEqual(await page.locator(".pad-hint .pad-label").allTextContents(), [
      "T:gamepad.type", "T:gamepad.delete", "T:gamepad.space", "T:gamepad.page", "T:gamepad.cancel", "T:gamepad.done",
    ]);
    // Q (shift is on for an empty field), right to W, a space, delete, back to Q.
    await tap(page, "confirm");
    await tap(page, "right");
    await tap(page, "confirm");
    await tap(page, "north");
    await tap(page, "north"); // a second space in a row does not fit the rule
    await tap(page, "west");
    await tap(page, "left");
    await tap(page, "confirm");
    assert.equal(await page.getAttribute(".vkbd-display", "data-count"), "3/15");
    // The shoulders turn pages: the gamertag rule opens none but letters.
    await tap(page, "next");
    assert.equal(await page.evaluate(() => document.querySelectorAll(".vkbd-row")[1].textContent.slice(0, 3)), "QWE");
    await page.screenshot({ path: artifact("frontend-pad-keyboard.png"), animations: "disabled" });
    assert.equal(await page.inputValue("#txt"), "");
    await tap(page, "start");
    assert.equal(await page.inputValue("#txt"), "QWQ");
    assert.equal(await page.locator(".vkbd").count(), 0);
    assert.equal(await focused(page), "txt");
    assert.deepEqual((await fixture(page)).inputs.filter((i) => i.startsWith("txt")), ["txt=QWQ"]);
    assert.equal(await page.getAttribute("#pad-hints", "class"), "pad-hints");

    // An e-mail field types too; Back cancels and the field keeps its text.
    await focus(page, "mail");
    await tap(page, "confirm");
    await tap(page, "confirm");
    await tap(page, "back");
    assert.equal(await page.locator(".vkbd").count(), 0);
    assert.equal(await page.inputValue("#mail"), "");
    assert.equal(await focused(page), "mail");
    assert.deepEqual(problems, []);
  } finally {
    await context.close();
  }
});

test("back cancels a dialog's prompt, else returns to Play; a dialog holds the focus", { skip }, async () => {
  const { context, page } = await openFixture();
  try {
    await page.click("#nav-more");
    await focus(page, "more-back");
    await tap(page, "back");
    assert.equal(await page.getAttribute("#nav-play", "class"), "nav-item is-active");
    assert.equal(await focused(page), "launch");

    // A dialog: the focus goes inside, stays inside, and Back presses its cancel.
    await page.evaluate(() => (document.getElementById("ask").hidden = false));
    await tap(page, "down");
    assert.equal(await focused(page), "ask-yes");
    for (const action of ["down", "up", "left"]) {
      await tap(page, action);
      assert.equal(await focused(page), "ask-yes", action);
    }
    await tap(page, "right");
    assert.equal(await focused(page), "ask-no");
    for (const action of ["next", "previous", "start"]) await tap(page, action);
    assert.deepEqual((await fixture(page)).clicks, []);
    assert.equal(await page.getAttribute("#nav-play", "class"), "nav-item is-active");
    await tap(page, "back");
    assert.equal(await page.isHidden("#ask"), true);
    assert.deepEqual((await fixture(page)).clicks, ["ask-no"]);

    // A dialog without a cancel button stays until it is answered.
    await page.evaluate(() => (document.getElementById("hold").hidden = false));
    await tap(page, "confirm");
    assert.equal(await focused(page), "hold-one");
    await tap(page, "back");
    assert.equal(await page.isVisible("#hold"), true);
    assert.equal(await focused(page), "hold-one");
    const shown = (await fixture(page)).shown;
    assert.deepEqual(shown, ["more", "play"]);
  } finally {
    await context.close();
  }
});

test("a list that scrolls by itself takes up and down to its ends before the focus leaves it", { skip }, async () => {
  const { context, page } = await openFixture();
  try {
    await page.evaluate(() => {
      const list = document.getElementById("notes-list");
      for (let i = 0; i < 40; i += 1) list.append(Object.assign(document.createElement("li"), { textContent: `Change ${i}` }));
      document.getElementById("notes").hidden = false;
    });
    await focus(page, "notes-ok");
    await tap(page, "up");
    assert.equal(await focused(page), "notes-list");
    const top = () => page.evaluate(() => document.getElementById("notes-list").scrollTop);
    const end = await page.evaluate(() => {
      const list = document.getElementById("notes-list");
      return list.scrollHeight - list.clientHeight;
    });
    // Each step is 0.4 of the list's height (80 px of 200); the reduced motion makes it at once.
    const seen = [];
    for (let i = 0; i < 40 && (await top()) < end; i += 1) {
      await tap(page, "down");
      seen.push(await top());
      assert.equal(await focused(page), "notes-list");
    }
    assert.equal(await top(), end);
    assert.deepEqual(seen.slice(0, 2), [80, 160]);
    await tap(page, "down");
    assert.equal(await focused(page), "notes-ok");
    await tap(page, "up");
    await tap(page, "up");
    assert.equal(await top(), end - 80);
    assert.equal(await focused(page), "notes-list");
  } finally {
    await context.close();
  }
});

test("the shoulders switch sections without wrapping, and Start presses Play", { skip }, async () => {
  const { context, page } = await openFixture();
  try {
    const active = () => page.evaluate(() => document.querySelector(".nav-item.is-active").id);
    await tap(page, "previous");
    assert.equal(await active(), "nav-play");
    await tap(page, "next");
    assert.equal(await active(), "nav-more");
    assert.equal(await focused(page), "more-first");
    await tap(page, "next"); // past the hidden section
    assert.equal(await active(), "nav-empty");
    assert.equal(await focused(page), "nav-empty"); // a section with no controls
    await tap(page, "next");
    assert.equal(await active(), "nav-empty");
    await tap(page, "start");
    assert.equal(await active(), "nav-play");
    assert.deepEqual((await fixture(page)).clicks, ["launch"]);
    // A disabled Play button ignores it.
    await page.evaluate(() => (document.getElementById("launch").disabled = true));
    await tap(page, "start");
    assert.deepEqual((await fixture(page)).clicks, ["launch"]);
    // West and north do nothing outside the keyboard.
    await focus(page, "a1");
    await tap(page, "west");
    await tap(page, "north");
    assert.equal(await focused(page), "a1");
  } finally {
    await context.close();
  }
});

test("a held direction repeats after 380 ms and then every 110 ms; a blocked press stops it", { skip }, async () => {
  const { context, page } = await openFixture({ clock: true });
  try {
    await page.click("#nav-more");
    await focus(page, "row0");
    await pad(page, "down");
    assert.equal(await focused(page), "row1");
    await page.clock.runFor(379);
    assert.equal(await focused(page), "row1");
    await page.clock.runFor(1);
    assert.equal(await focused(page), "row2");
    await page.clock.runFor(220);
    assert.equal(await focused(page), "row4");
    // Pressed again: at once, then the 380 ms wait starts again.
    await pad(page, "down");
    assert.equal(await focused(page), "row5");
    await page.clock.runFor(370);
    assert.equal(await focused(page), "row5");
    await pad(page, "down", false);
    await page.clock.runFor(1000);
    assert.equal(await focused(page), "row5");

    // The game starting: the next press does nothing but stop the repeats,
    // and releases still pass.
    await pad(page, "up");
    assert.equal(await focused(page), "row4");
    await page.evaluate(() => (globalThis.fixture.blocked = true));
    await pad(page, "confirm");
    await pad(page, "next");
    await page.clock.runFor(1000);
    assert.equal(await focused(page), "row4");
    await pad(page, "up", false);
    assert.deepEqual((await fixture(page)).clicks, []);
    // Unblocked, a repeat that was held when the game started stays stopped.
    await page.evaluate(() => (globalThis.fixture.blocked = false));
    await page.clock.runFor(1000);
    assert.equal(await focused(page), "row4");
  } finally {
    await context.close();
  }
});

test("controller mode shows the family's hints and ends with the mouse or the keyboard", { skip }, async () => {
  const { context, page } = await openFixture();
  try {
    const body = () => page.evaluate(() => ({ pad: document.body.classList.contains("pad-mode"), family: document.body.dataset.padFamily ?? null }));
    const hintsHidden = () => page.evaluate(() => document.getElementById("pad-hints").hidden);
    assert.deepEqual(await body(), { pad: false, family: null });
    assert.equal(await hintsHidden(), true);

    await page.mouse.move(600, 600);
    await tap(page, "down", "playstation");
    assert.deepEqual(await body(), { pad: true, family: "playstation" });
    assert.equal(await hintsHidden(), false);
    assert.deepEqual(await page.locator(".pad-hint .pad-label").allTextContents(), ["T:gamepad.select", "T:gamepad.back", "T:gamepad.section", "T:gamepad.play"]);
    assert.deepEqual(await page.locator(".pad-hint").evaluateAll((hints) => hints.map((h) => h.querySelectorAll(".pad-glyphs svg").length)), [1, 1, 2, 1]);
    const southPicture = () => page.locator(".pad-hint .pad-glyphs").first().innerHTML();
    assert.match(await southPicture(), /M8 8L16 16/);
    await page.screenshot({ path: artifact("frontend-pad-hints.png"), animations: "disabled" });

    // Another family rebuilds the pictures; a language change the labels.
    await tap(page, "down", "xbox");
    assert.deepEqual(await body(), { pad: true, family: "xbox" });
    assert.match(await southPicture(), />A<\/text>/);
    await page.evaluate(() => {
      document.querySelector(".pad-hint .pad-label").textContent = "stale";
      globalThis.relocale();
    });
    assert.equal(await page.locator(".pad-hint .pad-label").first().textContent(), "T:gamepad.select");

    // Small motions keep controller mode; more than 4 px ends it.
    await page.mouse.move(603, 600);
    await page.mouse.move(603, 604);
    assert.equal((await body()).pad, true);
    await page.mouse.move(606, 608);
    assert.equal((await body()).pad, false);
    assert.equal(await hintsHidden(), true);

    for (const leave of [() => page.keyboard.press("Shift"), () => page.mouse.down().then(() => page.mouse.up())]) {
      await tap(page, "up");
      assert.equal((await body()).pad, true);
      await leave();
      assert.equal((await body()).pad, false);
    }
    // A release alone does not enter controller mode.
    await pad(page, "down", false);
    assert.equal((await body()).pad, false);
  } finally {
    await context.close();
  }
});

// The launcher's own page in native mode, with the pad events as the shell sends them.
const BRIDGE = readFileSync(join(ROOT, "../shell/scripts/core.js"), "utf8");

test("on the launcher's page the pad moves through sections and starts the game, then waits for it", { skip }, async () => {
  const opened = await openBrowser("en-US", { reducedMotion: "reduce" });
  const { context, page, problems } = opened;
  try {
    await context.addInitScript(() => {
      globalThis.__calls = [];
      const answers = {
        "app.version": "0.6.14",
        get_system_info: { os: "linux", arch: "x86_64", chip: "CPU", memoryGb: 16, gpus: ["GPU"] },
        get_runtime_status: { installed: true, buildFound: true, updateAvailable: false, path: "/rt", source: "build", updateKind: null },
        get_compiler_status: { status: "ready", version: "clang 16" },
        load_settings: { gameFolder: "/games/d3", seenReleaseNotes: "0.6.14", account: "local", userName: "Ada" },
        check_game_folder: { status: "ok", folder: "/games/d3", titleId: "4D5309D4", mediaId: "2B7C41A9", versionName: "World", languages: ["INT"] },
        get_release_notes: null,
        shader_storage_bytes: 0,
      };
      globalThis.webkit = {
        messageHandlers: {
          tolva: {
            postMessage: async ({ name, args }) => {
              globalThis.__calls.push([name, args]);
              return { ok: true, value: Object.hasOwn(answers, name) ? answers[name] : null };
            },
          },
        },
      };
    });
    await context.addInitScript(BRIDGE);
    await load(page);
    const input = (action, pressed = true, family = "nintendo") =>
      page.evaluate((payload) => globalThis.__tolvaShellDeliver("gamepad-input", payload), { action, pressed, family });
    const active = () => page.evaluate(() => document.querySelector(".nav-item.is-active").dataset.view);

    await input("next");
    await input("next", false);
    assert.equal(await active(), "install");
    assert.equal(await page.evaluate(() => document.body.classList.contains("pad-mode")), true);
    assert.equal(await page.getAttribute("body", "data-pad-family"), "nintendo");
    assert.deepEqual(await page.locator("#pad-hints .pad-label").allTextContents(), ["Select", "Back", "Section", "Play"]);
    assert.equal(await page.evaluate(() => document.activeElement.closest(".view.is-active") !== null), true);
    await page.screenshot({ path: artifact("frontend-pad-page.png"), animations: "disabled" });

    await input("back");
    assert.equal(await active(), "play");
    assert.equal(await page.evaluate(() => document.activeElement.id), "launch");
    await input("start");
    await page.waitForFunction(() => globalThis.__calls.some(([name]) => name === "launch_game"));
    // While the game runs the page ignores the pad.
    await input("next");
    assert.equal(await active(), "play");
    await page.evaluate(() => globalThis.__tolvaShellDeliver("game-exit", { code: 0, success: true }));
    await page.waitForFunction(() => !document.querySelector("#launch").disabled);
    await input("next");
    assert.equal(await active(), "install");
    assert.deepEqual(problems, []);
  } finally {
    await context.close();
  }
});
