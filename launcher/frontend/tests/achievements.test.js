// The Achievements view in headless Chromium, in browser mode.
import { test } from "node:test";
import assert from "node:assert/strict";
import { artifact, load, messages, openBrowser, skip, text } from "./harness.js";

const en = messages("en");
const LOCALES = ["en", "es", "fr", "de", "it", "pt", "pl", "cs", "hu", "ru", "ja", "ko", "zh-Hant"];
const STORED = { gameFolder: "~/Games/Dunmere 3", seenReleaseNotes: "0.1.0", account: "local", userName: "Ada" };

async function open(stored) {
  const opened = await openBrowser("en-US");
  await opened.context.addInitScript((value) => {
    if (localStorage.getItem("tolva.settings") === null) localStorage.setItem("tolva.settings", JSON.stringify(value));
  }, stored);
  await load(opened.page);
  return opened;
}

test("with the game the view lists, filters, shows badges and acts, and keeps the chosen view", { skip }, async () => {
  const { context, page, problems } = await open(STORED);
  try {
    await page.click("#nav-achievements");
    await page.waitForSelector("#achievements-body .ach-list .ach");
    assert.equal(await text(page, "#achievements-eyebrow"), en.achievements.viewList);
    assert.equal(await page.isVisible("#achievements-views"), true);
    assert.equal(await page.locator("#nav-achievements svg.lock").count(), 0);
    assert.equal(await page.locator("#achievements-body .ach").count(), 50);
    assert.equal(await text(page, ".ostrand-count"), "3 of 50 achievements");
    assert.equal(await text(page, ".ach.is-hidden .ach-name"), en.achievements.hiddenName);

    await page.click('.ach-filters button[data-filter="hidden"]');
    assert.equal(await page.locator("#achievements-body .ach").count(), 1);
    assert.equal(await page.getAttribute('.ach-filters button[data-filter="hidden"]', "aria-pressed"), "true");
    await page.click('.ach-filters button[data-filter="all"]');

    await page.click('#achievements-views button[data-mode="badges"]');
    assert.equal(await page.locator(".ach-grid .tile").count(), 50);
    await page.hover(".ach-grid .tile >> nth=0");
    await page.waitForSelector("#achievement-tooltip:not([hidden])");
    assert.equal(await text(page, "#achievement-tooltip .ach-tooltip-name"), "Achievement 1");

    await page.click('#achievements-views button[data-mode="acts"]');
    assert.equal(await text(page, "#achievements-eyebrow"), en.achievements.viewActs);
    const heads = await page.locator(".ach-section-head .panel-title").allTextContents();
    assert.equal(heads[0], en.achievements.section.prologue);
    assert.equal(heads.includes(en.achievements.section.ashenVeil), false);
    assert.deepEqual(await page.locator(".ach-next .ach-name").allTextContents(), ["Achievement 4", "Achievement 5"]);
    await page.screenshot({ path: artifact("frontend-achievements-1200x760.png"), animations: "disabled" });

    await page.waitForFunction(() => JSON.parse(localStorage.getItem("tolva.settings")).achievementsView === "acts");
    assert.deepEqual(problems, []);
  } finally {
    await context.close();
  }
});

test("without the game the view shows the locked page and the rail its lock", { skip }, async () => {
  const { context, page, problems } = await open({ ...STORED, gameFolder: "" });
  try {
    await page.click("#nav-achievements");
    await page.waitForSelector(".ach-gate");
    assert.equal(await text(page, ".ach-gate .panel-title"), en.achievements.lockedTitle);
    assert.equal(await text(page, ".ach-gate .help"), en.achievements.lockedNoGame);
    assert.equal(await text(page, "#achievements-eyebrow"), en.achievements.locked);
    assert.equal(await page.isVisible("#achievements-views"), false);
    assert.equal(await page.locator("#nav-achievements svg.lock").count(), 1);
    // The drawing is the one lock mark: no text glyph beside it that a font may lack.
    const marks = await page.$eval("#nav-achievements", (nav) =>
      [nav, ...nav.querySelectorAll("*")].map((el) => getComputedStyle(el, "::after").content).filter((c) => c !== "none"),
    );
    assert.deepEqual(marks, []);
    // At the window's first size, in every language, the entries and the lock stay inside the rail.
    for (const code of LOCALES) {
      await page.selectOption("#ui-language", code);
      await page.waitForFunction((lang) => document.documentElement.lang === lang, code);
      const outside = await page.$$eval(".nav-item", (items) => {
        const rail = items[0].closest(".nav").getBoundingClientRect();
        return items.flatMap((item) =>
          [item, ...item.children]
            .filter((part) => {
              const box = part.getBoundingClientRect();
              return box.left < rail.left - 0.5 || box.right > rail.right + 0.5;
            })
            .map((part) => `${item.dataset.view} ${part.tagName.toLowerCase()}`),
        );
      });
      assert.deepEqual(outside, [], code);
    }
    await page.selectOption("#ui-language", "en");
    await page.locator(".rail").screenshot({ path: artifact("frontend-rail-locked.png"), animations: "disabled" });
    await page.click(".ach-gate .btn-primary");
    assert.equal(await page.locator('section.view[data-view="install"].is-active').count(), 1);
    assert.deepEqual(problems, []);
  } finally {
    await context.close();
  }
});
