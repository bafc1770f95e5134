// The Installation view's game panel in headless Chromium, in browser mode.
import { test } from "node:test";
import assert from "node:assert/strict";
import { artifact, load, messages, openBrowser, skip, text } from "./harness.js";

const en = messages("en");
const STORED = { gameFolder: "~/Games/Dunmere 3", seenReleaseNotes: "0.1.0", account: "local", userName: "Ada" };

async function openInstall(query = "", stored = STORED) {
  const opened = await openBrowser("en-US");
  await opened.context.addInitScript((value) => {
    if (localStorage.getItem("tolva.settings") === null) localStorage.setItem("tolva.settings", JSON.stringify(value));
  }, stored);
  await load(opened.page, query);
  await opened.page.click('.nav-item[data-view="install"]');
  return opened;
}

const options = (page) =>
  page.locator("#game-language option").evaluateAll((list) => list.map((option) => [option.value, option.textContent]));

test("the stored folder is checked, its languages offered and the content listed", { skip }, async () => {
  const { context, page, problems } = await openInstall();
  try {
    assert.equal(await page.inputValue("#game-path"), "~/Games/Dunmere 3");
    assert.equal(await page.getAttribute("#game-path", "title"), "~/Games/Dunmere 3");
    assert.equal(await page.getAttribute("#game-check", "data-state"), "ok");
    assert.equal(await text(page, "#game-check"), "World edition found (media 2B7C41A9).");
    assert.equal(await page.isVisible("#edition-report"), false);
    assert.equal(await page.inputValue("#game-language"), "INT");
    assert.equal((await options(page)).length, 9);
    const rows = await page.locator("#dlc-list > .status").evaluateAll((list) =>
      list.map((row) => [row.dataset.state, row.querySelector("strong").textContent, row.querySelector(".status-detail").textContent, row.querySelectorAll("button").length]),
    );
    assert.deepEqual(
      rows.map((row) => row[2]),
      rows.map(() => en.install.dlcStatus.notInstalled),
    );
    assert.ok(rows.length > 0 && rows.every(([state, , , buttons]) => state === "warn" && buttons === 0));
    assert.equal(rows[0][1], en.install.dlcNames[Object.keys(en.install.dlcNames)[0]]);

    await page.selectOption("#game-language", "FRA");
    await page.click("#pick-game-image");
    await page.waitForFunction(() => document.querySelector("#game-path").value.endsWith(".iso"));
    assert.equal(await text(page, "#toast"), en.toast.pick);
    assert.equal(await page.inputValue("#game-language"), "FRA");
    await page.screenshot({ path: artifact("install.png") });
    assert.deepEqual(problems, []);
  } finally {
    await context.close();
  }
});

test("an unsupported edition shows the report, copies it and keeps the saved folder", { skip }, async () => {
  const { context, page, problems } = await openInstall("?unsupported");
  try {
    await context.grantPermissions(["clipboard-read", "clipboard-write"]);
    assert.equal(await page.getAttribute("#game-check", "data-state"), "error");
    assert.equal(await text(page, "#game-check"), "This edition of Dunmere 3 (media 2B7C41A9) is not supported yet.");
    assert.equal(await page.isVisible("#edition-report"), true);
    const report = await text(page, "#edition-report-details");
    const lines = report.split("\n");
    assert.equal(lines.length, 5);
    assert.equal(lines[3], "Languages: DEU, INT");
    assert.match(lines[4], /^Launcher: \S+/);
    await page.click("#edition-report-copy");
    await page.waitForFunction((label) => document.querySelector("#edition-report-copy").textContent === label, en.install.editionReportCopied);
    assert.equal(await page.evaluate(() => navigator.clipboard.readText()), report);
    const saved = await page.evaluate(() => JSON.parse(localStorage.getItem("tolva.settings")).gameFolder);
    assert.equal(saved, "~/Games/Dunmere 3");
    assert.deepEqual(problems, []);
  } finally {
    await context.close();
  }
});

test("the runtime panel installs the runtime and then says it is up to date", { skip }, async () => {
  const { context, page, problems } = await openInstall();
  try {
    assert.equal(await text(page, "#runtime-check"), en.install.runtimeNotInstalled);
    assert.equal(await page.getAttribute("#runtime-check", "data-state"), "warn");
    assert.equal(await text(page, "#install-runtime"), en.install.installRuntime);
    assert.equal(await page.isDisabled("#install-runtime"), false);
    assert.equal(await page.isVisible("#install-runtime-log"), false);
    await page.click("#install-runtime");
    await page.waitForFunction((label) => document.querySelector("#runtime-check").textContent === label, en.install.runtimeInstalled);
    assert.equal(await page.getAttribute("#runtime-check", "data-state"), "ok");
    assert.equal(await text(page, "#install-runtime"), en.install.updateRuntime);
    assert.equal(await page.isDisabled("#install-runtime"), true);
    assert.deepEqual(problems, []);
  } finally {
    await context.close();
  }
});
