// The service's state line, strip and Play panel in headless Chromium, in browser mode.
import { test } from "node:test";
import assert from "node:assert/strict";
import { artifact, load, messages, openBrowser, signedIn, skip, text } from "./harness.js";

const en = messages("en");

test("a local account shows nothing of the service", { skip }, async () => {
  const { context, page } = await openBrowser("en-US");
  try {
    await load(page, "?notices&maintenance");
    assert.equal(await page.isVisible("#vastrel-state"), false);
    assert.equal(await page.isVisible("#vastrel-notices"), false);
    assert.equal(await page.isVisible("#service-panel"), false);
  } finally {
    await context.close();
  }
});

test("notices show as safe markup, their links open outside, and a closed one stays closed", { skip }, async () => {
  await signedIn("?notices&warn", async (page, problems) => {
    assert.equal(await text(page, "#vastrel-state-text"), en.vastrelService.stateOnline);
    assert.equal(await page.getAttribute("#vastrel-state", "data-state"), "ok");
    assert.equal(await page.isVisible("#service-panel"), false);
    // Two countdowns, soonest first, then the two notices.
    const headings = await page.locator("#vastrel-notices .vastrel-notice.is-warning strong").allTextContents();
    assert.deepEqual(headings, [
      `${en.vastrelService.warnCloseRooms.replace("{game}", "Dunmere 3")} in 2 min`,
      `${en.vastrelService.warnRestart} in 12 min`,
    ]);
    assert.equal(await page.locator("#vastrel-notices .vastrel-notice:not(.is-warning)").count(), 2);
    // Only text, a link and one colour survive; the colour passes the pages' policy.
    assert.equal(await page.locator(".vastrel-notice-body script, .vastrel-notice-body img").count(), 0);
    assert.equal(
      await page.evaluate(() => getComputedStyle(document.querySelector(".vastrel-notice-body span")).color),
      "rgb(47, 94, 168)",
    );
    await page.screenshot({ path: artifact("frontend-service-notices.png"), animations: "disabled" });

    const url = page.url();
    await page.click(".vastrel-notice-body a");
    assert.equal(page.url(), url);
    assert.deepEqual(await page.evaluate(() => globalThis.opened), ["https://vastrel.dunmere3tolva.com/tournament"]);

    await page.click(".vastrel-notice:not(.is-warning) .vastrel-notice-close");
    assert.equal(await page.locator("#vastrel-notices .vastrel-notice:not(.is-warning)").count(), 1);
    const kept = JSON.parse(await page.evaluate(() => localStorage.getItem("tolva.dismissedNotices")));
    assert.equal(kept.length, 1);
    assert.match(kept[0], /^all:<h3>Winter tournament<\/h3>/);
    assert.deepEqual(problems, []);
  });
});

test("maintenance, a switched-off game and an old launcher each have their line and panel", { skip }, async () => {
  await signedIn("?maintenance", async (page) => {
    assert.match(await text(page, "#vastrel-state-text"), /^Maintenance until \d/);
    assert.equal(await page.isVisible("#service-panel"), true);
    assert.equal(await text(page, "#service-panel-title"), en.vastrelService.maintenanceTitle);
    assert.equal(await page.isVisible("#service-panel-retry"), false);
    await page.screenshot({ path: artifact("frontend-service-maintenance.png"), animations: "disabled" });
  });
  await signedIn("?gameoff", async (page) => {
    assert.equal(await text(page, "#vastrel-state-text"), en.vastrelService.stateGameOff);
    assert.equal(await text(page, "#service-panel-title"), en.vastrelService.gameOffTitle.replace("{game}", "Dunmere 3"));
  });
  await signedIn("?outdated", async (page) => {
    assert.equal(await text(page, "#vastrel-state-text"), en.vastrelService.stateOutdated);
    assert.equal(
      await text(page, "#service-panel-text"),
      en.vastrelService.outdatedText.replace("{game}", "Dunmere 3").replace("{min}", "9.0.0").replace("{version}", "0.1.0"),
    );
    assert.equal(await page.getAttribute("#service-panel-art", "src"), "world/greeter.webp");
    assert.equal(await page.isVisible("#service-panel-update"), false);
  });
});
