// The page by keyboard alone, in headless Chromium: every dialog keeps the
// focus while it is open and hands it back when it closes, and a field that
// refuses a character says what it takes.
import { test } from "node:test";
import assert from "node:assert/strict";
import { load, messages, openBrowser, skip } from "./harness.js";

const en = messages("en");
// Where the focus is, and whether it is inside `within`.
const focusIn = (page, within) =>
  page.evaluate((within) => {
    const active = document.activeElement;
    return { inside: Boolean(active?.closest(within)), at: active?.id || active?.textContent?.trim().slice(0, 30) || active?.tagName };
  }, within);

async function tabsStayIn(page, within, count = 30) {
  for (const key of ["Tab", "Shift+Tab"]) {
    for (let i = 0; i < count; i += 1) {
      await page.keyboard.press(key);
      const where = await focusIn(page, within);
      assert.equal(where.inside, true, `${key} ${i + 1} left ${within} for ${where.at}`);
    }
  }
}

test("tabs go round inside every dialog, and Escape gives the focus back to what opened it", { skip }, async () => {
  const { context, page, problems } = await openBrowser("en-US");
  try {
    await load(page, "", { keepWelcome: true, keepNotes: true });
    await tabsStayIn(page, "#welcome");
    // The first choice has nothing to cancel; a step goes back to it with Escape.
    await page.keyboard.press("Escape");
    assert.equal(await page.getAttribute("#welcome", "data-at-step"), "choose");
    await page.focus('[data-welcome-go="local"]');
    await page.keyboard.press("Enter");
    assert.equal(await page.getAttribute("#welcome", "data-at-step"), "local");
    await tabsStayIn(page, '#welcome [data-step="local"]');
    await page.keyboard.press("Escape");
    assert.equal(await page.getAttribute("#welcome", "data-at-step"), "choose");
    await page.focus('[data-welcome-go="local"]');
    await page.keyboard.press("Enter");
    await page.keyboard.type("Ada");
    await page.keyboard.press("Enter");

    // The release notes waited behind the welcome; without an opener, Escape leaves the focus on Play.
    await page.waitForSelector("#release-notes:not([hidden])");
    await tabsStayIn(page, "#release-notes");
    await page.keyboard.press("Escape");
    await page.waitForSelector("#release-notes", { state: "hidden" });
    assert.deepEqual(await focusIn(page, "#launch"), { inside: true, at: "launch" });
    // Reopened from the rail, they close back onto the link.
    await page.focus("#release-notes-show");
    await page.keyboard.press("Enter");
    await page.waitForSelector("#release-notes:not([hidden])");
    assert.equal((await focusIn(page, "#release-notes")).inside, true);
    await page.keyboard.press("Escape");
    assert.deepEqual(await focusIn(page, "#release-notes-show"), { inside: true, at: "release-notes-show" });

    // The on-screen keyboard over the Account section returns to its field.
    await page.click('.nav-item[data-view="account"]');
    await page.evaluate(async () => {
      const { openKeyboard } = await import("./virtualKeyboard.js");
      document.getElementById("local-gamertag").focus();
      openKeyboard(document.getElementById("local-gamertag"));
    });
    await tabsStayIn(page, ".vkbd", 10);
    await page.keyboard.press("Escape");
    await page.waitForSelector(".vkbd", { state: "detached" });
    assert.deepEqual(await focusIn(page, "#local-gamertag"), { inside: true, at: "local-gamertag" });
    assert.deepEqual(problems, []);
  } finally {
    await context.close();
  }
});

test("a long list scrolls by keyboard, and a refused character is explained once beside its field", { skip }, async () => {
  const { context, page } = await openBrowser("en-US", { viewport: { width: 960, height: 620 } });
  try {
    await load(page, "", { keepWelcome: true, keepNotes: true });
    await page.click('[data-welcome-go="local"]');
    const field = "#welcome-local-gamertag";
    const note = "#welcome-local-gamertag-takes";
    await page.fill(field, "");
    await page.keyboard.type("Ñoño");
    assert.equal(await page.inputValue(field), "oo");
    assert.equal(await page.textContent(note), en.account.takes.gamertag);
    assert.equal(await page.getAttribute(field, "aria-describedby"), "welcome-local-gamertag-takes");
    await page.keyboard.type("ö 7");
    assert.equal(await page.locator(".field-note").count(), 1);
    // A cut at the length limit is no refusal; an emptied field drops the note.
    await page.fill(field, "");
    assert.equal(await page.isHidden(note), true);
    await page.fill(field, "Abcdefghijklmnopq");
    assert.equal(await page.isHidden(note), true);
    await page.click('[data-step="local"] [type=submit]');

    await page.waitForSelector("#release-notes:not([hidden])");
    await page.evaluate(() => {
      const list = document.getElementById("release-notes-list");
      for (let i = 0; i < 60; i += 1) list.append(Object.assign(document.createElement("li"), { textContent: `Change ${i}` }));
    });
    const list = "#release-notes-list";
    assert.equal(await page.evaluate((l) => document.querySelector(l).scrollHeight > document.querySelector(l).clientHeight, list), true);
    await page.keyboard.press("Shift+Tab");
    assert.equal((await focusIn(page, list)).inside, true);
    await page.keyboard.press("End");
    await page.waitForFunction((l) => {
      const box = document.querySelector(l);
      return box.scrollTop + box.clientHeight >= box.scrollHeight - 1;
    }, list);
  } finally {
    await context.close();
  }
});
