// The Saves view in headless Chromium, in browser mode.
import { test } from "node:test";
import assert from "node:assert/strict";
import { artifact, load, messages, openBrowser, skip, text } from "./harness.js";

const en = messages("en");
const STORED = { gameFolder: "~/Games/Dunmere 3", seenReleaseNotes: "0.1.0", account: "local", userName: "Ada", savesFolder: "~/saves" };

test("the Saves view shows the status and backups, asks before restoring and moves the folder", { skip }, async () => {
  const { context, page, problems } = await openBrowser("en-US");
  try {
    await context.addInitScript((stored) => {
      if (localStorage.getItem("tolva.settings") === null) localStorage.setItem("tolva.settings", JSON.stringify(stored));
    }, STORED);
    await load(page);
    await page.click('.nav-item[data-view="saves"]');
    assert.equal(await text(page, "#save-status-text"), en.saves.stateOk);
    assert.equal(await page.getAttribute("#save-status-badge", "data-state"), "ok");
    assert.equal(await text(page, "#save-checkpoints-count"), "3");
    assert.equal(await page.inputValue("#save-path"), "~/.local/share/tolva/saves");
    assert.equal(await page.inputValue("#saves-path"), "~/saves");
    const titles = await page.locator("#backups-list .backup-item strong").allTextContents();
    assert.deepEqual(titles, [en.saves.kindManual, en.saves.kindBeforeRepair]);

    // Restoring asks first, with the safe answer focused; No drops the question.
    await page.click('#backups-list .btn-restore-backup[data-id="backup_preview_manual"]');
    assert.equal(await page.isVisible("#saves-confirm"), true);
    assert.match(await text(page, "#saves-confirm-text"), /^Replace your saves with the backup of /);
    assert.equal(await page.evaluate(() => document.activeElement.id), "saves-confirm-no");
    await page.click("#saves-confirm-no");
    assert.equal(await page.isVisible("#saves-confirm"), false);

    await page.click("#btn-reset-saves");
    assert.equal(await text(page, "#saves-confirm-text"), en.saves.confirmReset);
    await page.click("#saves-confirm-yes");
    await page.waitForFunction((message) => document.getElementById("toast").textContent === message, en.saves.resetToast);

    await page.click("#btn-repair-saves");
    await page.waitForFunction((message) => document.getElementById("toast").textContent === message, en.saves.repairedNone);

    await page.click("#pick-saves");
    await page.waitForFunction(() => document.getElementById("saves-path").value === "~/Documents/Games Saves/Dunmere3-Tolva");
    assert.equal(await text(page, "#toast"), en.toast.savesMoved);
    await page.screenshot({ path: artifact("frontend-saves-1200x760.png"), animations: "disabled" });
    assert.deepEqual(problems, []);
  } finally {
    await context.close();
  }
});
