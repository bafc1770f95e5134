// The diagnostics panel in headless Chromium, in browser mode.
import { test } from "node:test";
import assert from "node:assert/strict";
import { load, messages, openBrowser, skip, text } from "./harness.js";

const en = messages("en");

test("the diagnostics panel lists entries, follows the ticks and saves the file", { skip }, async () => {
  const { context, page, problems } = await openBrowser("en-US");
  try {
    await load(page);
    await page.evaluate(() => document.querySelector('.nav-item[data-view="install"]').click());
    await page.click("#diagnostic-open");
    await page.waitForSelector("#diagnostic-plan:not([hidden])");
    assert.equal(await page.isVisible("#diagnostic-open"), false);
    const boxes = page.locator("#diagnostic-list input[type=checkbox]");
    assert.equal(await boxes.count(), 3);
    assert.deepEqual(await boxes.evaluateAll((all) => all.map((box) => box.checked)), [true, true, false]);
    assert.equal(await page.evaluate(() => document.activeElement === document.querySelector("#diagnostic-list input")), true);
    assert.match(await text(page, "#diagnostic-list li:nth-child(3) small"), new RegExp(`^${en.diagnostic.kind.crashReport} · `));

    // Nothing ticked: Save is disabled; ticking one enables it again.
    await boxes.nth(0).uncheck();
    await boxes.nth(1).uncheck();
    assert.equal(await page.isDisabled("#diagnostic-save"), true);
    await boxes.nth(1).check();
    assert.equal(await page.isDisabled("#diagnostic-save"), false);

    await page.click("#diagnostic-save");
    await page.waitForSelector("#diagnostic-result:not([hidden])");
    assert.match(await text(page, "#diagnostic-result"), /^Saved: ~\/Desktop\/tolva-diagnostic\.zip \(/);
    assert.equal(await page.getAttribute("#diagnostic-result", "data-state"), "ok");
    assert.equal(await page.isVisible("#diagnostic-plan"), false);
    assert.equal(await page.evaluate(() => document.activeElement.id), "diagnostic-show");
    assert.deepEqual(problems, []);
  } finally {
    await context.close();
  }
});
