// Every view and dialog of a local player in headless Chromium, in browser
// mode, checked by axe-core: no critical or serious fault anywhere.
import { test } from "node:test";
import assert from "node:assert/strict";
import { load, openBrowser, skip } from "./harness.js";
import { eachView, faults } from "./axe.js";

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
