// Every view, dialog and the update window in headless Chromium, in browser
// mode, checked by axe-core: no critical or serious fault anywhere.
import { test } from "node:test";
import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import { createRequire } from "node:module";
import { join } from "node:path";
import { ROOT, load, openBrowser, origin, signedIn, skip } from "./harness.js";

const AXE = readFileSync(createRequire(import.meta.url).resolve("axe-core/axe.min.js"), "utf8");
const BLOCKING = new Set(["critical", "serious"]);
// Each of these pages has one main landmark, and all of its content sits in landmarks.
const LANDMARKS = new Set(["landmark-one-main", "region"]);

// The faults axe finds in what the page shows now, one line each.
async function faults(page, where) {
  // Evaluated by the test tool, so the pages' policy that bars inline scripts stays as it is.
  if (!(await page.evaluate(() => "axe" in globalThis))) await page.evaluate(AXE);
  // Colours are judged as they rest, not halfway through a fade.
  await page.evaluate(async () => {
    await document.fonts.ready;
    const ending = document.getAnimations().filter((animation) => animation.effect?.getComputedTiming().iterations !== Infinity);
    await Promise.all(ending.map((animation) => animation.finished.catch(() => {})));
  });
  const found = await page.evaluate(async () => {
    const result = await globalThis.axe.run(document, { resultTypes: ["violations"] });
    return result.violations.map(({ id, impact, nodes }) => ({ id, impact, at: nodes.map((node) => node.target.join(" ")) }));
  });
  return found
    .filter(({ id, impact }) => BLOCKING.has(impact) || LANDMARKS.has(id))
    .map(({ id, impact, at }) => `${where}: ${id} (${impact}) at ${at.join(", ")}`);
}

const VIEWS = ["play", "install", "graphics", "saves", "achievements", "account"];

async function eachView(page, label, found, during = {}) {
  for (const view of VIEWS) {
    await page.click(`.nav-item[data-view="${view}"]`);
    await page.waitForSelector(`section.view[data-view="${view}"].is-active`);
    found.push(...(await faults(page, `${label} ${view}`)));
    await during[view]?.();
  }
}

test("a first start's welcome, every view and dialog of a local player, and the update question", { skip }, async () => {
  const { context, page } = await openBrowser("en-US");
  const found = [];
  try {
    await context.addInitScript(() => {
      if (localStorage.getItem("tolva.settings") === null) localStorage.setItem("tolva.settings", JSON.stringify({ gameFolder: "~/Games/Dunmere 3" }));
    });
    await load(page, "", { keepWelcome: true, keepNotes: true });
    found.push(...(await faults(page, "welcome choose")));
    for (const step of ["create", "signin", "local"]) {
      await page.click(`[data-welcome-go="${step}"]`);
      found.push(...(await faults(page, `welcome ${step}`)));
      if (step !== "local") await page.click(`[data-step="${step}"] [data-welcome-back]`);
    }
    // An error line on a step is read as part of it.
    await page.fill("#welcome-local-gamertag", "");
    await page.click('[data-step="local"] [type=submit]');
    await page.waitForSelector("#release-notes:not([hidden])");
    found.push(...(await faults(page, "release notes")));
    await page.click("#release-notes-dismiss");

    await eachView(page, "local", found, {
      play: async () => {
        // A game run: its log panel, and the build card when the runtime is put in place first.
        await page.click("#launch");
        await page.waitForSelector("#game-log:not([hidden]), #build-card:not([hidden])");
        found.push(...(await faults(page, "play while starting")));
        await page.waitForSelector("#game-log:not([hidden])", { timeout: 20_000 });
        found.push(...(await faults(page, "play with the game's log")));
      },
      install: async () => {
        await page.click("#diagnostic-open");
        await page.waitForSelector("#diagnostic-plan:not([hidden])");
        found.push(...(await faults(page, "diagnostic plan")));
        await page.click("#diagnostic-cancel");
      },
      saves: async () => {
        await page.click("#btn-reset-saves");
        await page.waitForSelector("#saves-confirm:not([hidden])");
        found.push(...(await faults(page, "saves confirm")));
        await page.click("#saves-confirm-no");
      },
      achievements: async () => {
        for (const mode of ["badges", "acts"]) {
          await page.click(`#achievements-views button[data-mode="${mode}"]`);
          found.push(...(await faults(page, `achievements ${mode}`)));
        }
      },
      account: async () => {
        // The on-screen keyboard, as a controller opens it on a text field.
        await page.evaluate(async () => {
          const { openKeyboard } = await import("./virtualKeyboard.js");
          openKeyboard(document.getElementById("local-gamertag"));
        });
        await page.waitForSelector(".vkbd");
        found.push(...(await faults(page, "on-screen keyboard")));
        await page.evaluate(async () => (await import("./virtualKeyboard.js")).pressKeyboardKey("cancel"));
        await page.waitForSelector(".vkbd", { state: "detached" });
      },
    });

    // The update question, as the update flow fills it.
    await page.evaluate(() => {
      document.getElementById("update-confirm-title").textContent = "Tolva 0.6.15 is ready";
      document.getElementById("update-confirm-from").textContent = "0.6.14";
      document.getElementById("update-confirm-to").textContent = "0.6.15";
      document.getElementById("update-confirm-list").innerHTML = "<li>Friends.</li>";
      document.getElementById("update-confirm").hidden = false;
    });
    found.push(...(await faults(page, "update question")));
    assert.deepEqual(found, []);
  } finally {
    await context.close();
  }
});

test("a signed-in player's views, the account's dialogs and the service's panels", { skip }, async () => {
  const found = [];
  await signedIn("?notices&warn&invite", async (page) => {
    await eachView(page, "signed in", found, {
      play: async () => {
        // The on-screen keyboard on a field outside a labelled field.
        await page.evaluate(async () => (await import("./virtualKeyboard.js")).openKeyboard(document.getElementById("friends-add-name")));
        found.push(...(await faults(page, "on-screen keyboard on the friends field")));
        await page.evaluate(async () => (await import("./virtualKeyboard.js")).pressKeyboardKey("cancel"));
        await page.waitForSelector(".vkbd", { state: "detached" });
      },
      account: async () => {
        for (const [button, step] of [["#account-change-email", "email"], ["#account-delete", "delete"], ["#account-approve-browser", "approve"]]) {
          await page.click(button);
          await page.waitForSelector(`#welcome[data-at-step="${step}"]`);
          found.push(...(await faults(page, `welcome ${step}`)));
          await page.click(`[data-step="${step}"] [data-pad-back]`);
        }
        // The steps that follow: the code sent to a new address, and the browser to approve.
        await page.click("#account-change-email");
        await page.fill("#new-email", "quill@example.com");
        await page.click('[data-step="email"] [type=submit]');
        await page.waitForSelector('#welcome[data-at-step="code"]');
        found.push(...(await faults(page, "welcome code")));
        await page.fill("#code-input", "1");
        await page.click("#code-confirm");
        await page.waitForSelector('[data-step="code"] [data-step-error]:not([hidden])');
        found.push(...(await faults(page, "welcome code with its error")));
        await page.click('[data-step="code"] [data-welcome-back]');
        await page.click('[data-step="email"] [data-pad-back]');
        await page.click("#account-approve-browser");
        await page.fill("#approve-code", "ABCD-EFGH");
        await page.click('[data-step="approve"] [type=submit]');
        await page.waitForSelector('#welcome[data-at-step="approve-confirm"]');
        found.push(...(await faults(page, "welcome approve-confirm")));
        await page.click('[data-step="approve-confirm"] [data-pad-back]');
      },
    });
  });
  const { context, page } = await openBrowser("en-US");
  try {
    await context.addInitScript(() => {
      localStorage.setItem("tolva.settings", JSON.stringify({ seenReleaseNotes: "0.1.0", account: "local", userName: "Ada", gameFolder: "~/Games/Dunmere 3" }));
    });
    await load(page, "?maintenance&unsupported");
    found.push(...(await faults(page, "maintenance play")));
    await page.click('.nav-item[data-view="install"]');
    await page.waitForSelector("#edition-report:not([hidden])");
    found.push(...(await faults(page, "unsupported install")));
    await page.click('.nav-item[data-view="achievements"]');
    found.push(...(await faults(page, "achievements locked")));
  } finally {
    await context.close();
  }
  assert.deepEqual(found, []);
});

// The update window lives only inside the launcher: the shell's bridge, answered here.
const BRIDGE = readFileSync(join(ROOT, "../shell/scripts/core.js"), "utf8");

test("the update window while it checks and while it updates", { skip }, async () => {
  const { context, page } = await openBrowser("en-US", { viewport: { width: 560, height: 400 } });
  const found = [];
  try {
    await context.addInitScript(() => {
      globalThis.__answers = { "app.version": "0.6.14", load_settings: null, update_state: { from: "0.6.14", to: "", notes: [], phase: "check" } };
      const postMessage = async ({ name }) => ({ ok: true, value: globalThis.__answers[name] ?? null });
      globalThis.webkit = { messageHandlers: { tolva: { postMessage } } };
    });
    await context.addInitScript(BRIDGE);
    await page.goto(`${origin}/update.html`);
    await page.waitForSelector("html[data-ready=true]");
    found.push(...(await faults(page, "update window checking")));
    await page.evaluate(() => {
      globalThis.__answers.update_state = { from: "0.6.14", to: "0.6.15", notes: ["Faster builds"], phase: "download" };
      globalThis.__tolvaShellDeliver("update-phase", "download");
    });
    await page.waitForSelector("#update-notes:not([hidden])");
    found.push(...(await faults(page, "update window updating")));
    assert.deepEqual(found, []);
  } finally {
    await context.close();
  }
});
