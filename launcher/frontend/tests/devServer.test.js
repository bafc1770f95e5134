// The development server panel in headless Chromium, in browser mode, and the
// address rule it applies.
import { test } from "node:test";
import assert from "node:assert/strict";
import { serverAddressOk } from "../devServerPanel.js";
import { load, messages, openBrowser, skip, text } from "./harness.js";

const en = messages("en");
const fr = messages("fr");

test("only http and https addresses without white space are servers", () => {
  const cases = [
    ["http://127.0.0.1:8787", true],
    ["HTTPS://vastrel.test/api", true],
    ["ftp://vastrel.test", false],
    ["https://", false],
    ["https://vastrel test", false],
    ["vastrel.test", false],
    ["javascript:alert(1)", false],
  ];
  for (const [address, ok] of cases) assert.equal(serverAddressOk(address), ok, address);
});

test("the published launcher never shows the panel", { skip }, async () => {
  const { context, page } = await openBrowser("en-US");
  try {
    await load(page);
    assert.equal(await page.isHidden("#dev-server-panel"), true);
  } finally {
    await context.close();
  }
});

test("a development launcher chooses its server, refuses a bad address and reloads on a good one", { skip }, async () => {
  const { context, page, problems } = await openBrowser("en-US");
  try {
    await load(page, "?dev");
    await page.waitForSelector("#dev-server-panel:not([hidden])");
    assert.equal(await page.inputValue("#dev-server-choice"), "local");
    assert.equal(await page.isHidden("#dev-server-url"), true);
    assert.equal(await text(page, "#dev-server-now"), en.devServer.now.replace("{url}", "http://127.0.0.1:8787"));

    await page.selectOption("#ui-language", "fr");
    await page.waitForFunction(
      (wanted) => document.getElementById("dev-server-now").textContent === wanted,
      fr.devServer.now.replace("{url}", "http://127.0.0.1:8787"),
    );
    await page.selectOption("#ui-language", "en");

    await page.selectOption("#dev-server-choice", "other");
    assert.equal(await page.isVisible("#dev-server-url"), true);
    assert.equal(await page.evaluate(() => document.activeElement.id), "dev-server-url");
    await page.evaluate(() => (globalThis.stillHere = true));
    for (const bad of ["ftp://vastrel.test", "https://vastrel test"]) {
      await page.fill("#dev-server-url", bad);
      await page.click("#dev-server-apply");
      await page.waitForFunction((wanted) => document.getElementById("toast").textContent === wanted, en.devServer.badUrl);
      await page.evaluate(() => (document.getElementById("toast").textContent = ""));
    }
    assert.equal(await page.evaluate(() => globalThis.stillHere), true, "a bad address changed nothing");

    await page.fill("#dev-server-url", "  https://vastrel.test:9000  ");
    await page.click("#dev-server-apply");
    await page.waitForFunction(() => !globalThis.stillHere && document.documentElement.dataset.ready === "true");
    assert.deepEqual(problems, []);
  } finally {
    await context.close();
  }
});
