// A signed-in player's views and the account's dialogs in headless Chromium,
// in browser mode, checked by axe-core: no critical or serious fault anywhere.
import { test } from "node:test";
import assert from "node:assert/strict";
import { load, openBrowser, signedIn, skip } from "./harness.js";
import { eachView, faults } from "./axe.js";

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
