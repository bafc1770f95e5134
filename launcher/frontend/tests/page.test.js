// The main page in headless Chromium, in browser mode, served from loopback.
import { test } from "node:test";
import assert from "node:assert/strict";
import { artifact, load, messages, openBrowser, skip, text } from "./harness.js";

const de = messages("de");

test("switching the interface language retranslates the page", { skip }, async () => {
  const { context, page, problems } = await openBrowser("en-US");
  try {
    await load(page);
    assert.equal(await page.title(), "Tolva Launcher");
    assert.equal(await page.getAttribute("html", "lang"), "en");
    assert.equal(await text(page, "[data-view=play] .page-title"), "Play");
    assert.equal(await text(page, "#ui-language option[value=auto]"), "System (English)");
    assert.equal(await text(page, "#launcher-version"), "Launcher 0.1.0");
    assert.equal(await text(page, "#runtime-version"), "Runtime ReXGlue 0.10.0");

    await page.click(".nav-item[data-view=install]");
    await page.selectOption("#ui-language", "de");
    await page.waitForSelector("html[lang=de]");
    assert.equal(await page.title(), de.meta.title);
    assert.equal(await text(page, ".nav-item[data-view=saves] span"), de.nav.saves);
    assert.equal(await text(page, "[data-view=install] .page-title"), de.install.title);
    assert.equal(await page.locator("#game-folder-help code").count(), 1);
    assert.equal(await text(page, "#game-folder-help code"), "default.xex");
    assert.equal(await text(page, "#game-folder-help"), de.install.gameFolderHelp.replace("{file}", "default.xex"));
    assert.equal(await page.getAttribute("#game-path", "placeholder"), de.install.noFolder);
    assert.equal(await text(page, "#ui-language option[value=auto]"), de.rail.systemLanguage.replace("{name}", "English"));
    assert.equal(await text(page, "#launcher-version"), de.rail.launcherVersion.replace("{version}", "0.1.0"));
    assert.deepEqual(
      await page.locator("#display-mode + .segmented > button").allTextContents(),
      [de.graphics.windowed, de.graphics.fullscreen],
    );
    await page.screenshot({ path: artifact("frontend-install-de.png"), animations: "disabled" });

    await page.click(".nav-item[data-view=graphics]");
    await page.click("#display-mode + .segmented > button:nth-child(2)");
    assert.equal(await page.inputValue("#display-mode"), "fullscreen");
    await page.screenshot({ path: artifact("frontend-graphics-de.png"), animations: "disabled" });

    // The choice is kept in browser mode's local storage and applies on the next load.
    await load(page);
    assert.equal(await page.getAttribute("html", "lang"), "de");
    assert.equal(await page.inputValue("#ui-language"), "de");

    await page.selectOption("#ui-language", "auto");
    await page.waitForSelector("html[lang=en]");
    assert.equal(await text(page, ".nav-item[data-view=saves] span"), "Saves");
    assert.deepEqual(problems, []);
  } finally {
    await context.close();
  }
});

test("the system's languages choose the locale while the preference is auto", { skip }, async () => {
  const { context, page, problems } = await openBrowser("zh-TW");
  try {
    await load(page);
    const zh = messages("zh-Hant");
    assert.equal(await page.getAttribute("html", "lang"), "zh-Hant");
    assert.equal(await text(page, ".nav-item[data-view=play] span"), zh.nav.play);
    assert.equal(await text(page, "#ui-language option[value=auto]"), zh.rail.systemLanguage.replace("{name}", "繁體中文"));
    assert.equal(await text(page, "#welcome-heading em"), zh.welcome.titlePlayer);
    await page.click(".nav-item[data-view=install]");
    await page.screenshot({ path: artifact("frontend-install-zh-Hant.png"), animations: "disabled" });
    assert.deepEqual(problems, []);
  } finally {
    await context.close();
  }
});

test("the browser simulation answers inside the page, query flags included", { skip }, async () => {
  const { context, page } = await openBrowser("en-US");
  try {
    await load(page, "?codesoff&maintenance&unsupported");
    const answers = await page.evaluate(async () => {
      const bridge = await import("./platform.js");
      const lines = [];
      const exited = new Promise((resolve) => bridge.onGameExit(resolve));
      bridge.onGameOutput(({ stream, line }) => lines.push(`${stream}: ${line}`));
      await bridge.launchGame();
      const exit = await exited;
      const status = await bridge.vastrelStatus();
      return {
        native: bridge.isNativeApp,
        folder: (await bridge.checkGameFolder("~/x")).status,
        codeNeeded: (await bridge.vastrelRequestCode({ purpose: "create", email: "a@b.example", language: "en" })).codeNeeded,
        emailCodes: status.emailCodes,
        maintenanceInMinutes: Math.round((Date.parse(status.maintenanceUntil) - Date.now()) / 60_000),
        lines,
        exit,
      };
    });
    assert.deepEqual(answers, {
      native: false,
      folder: "unsupportedVersion",
      codeNeeded: false,
      emailCodes: false,
      maintenanceInMinutes: 120,
      lines: [
        "stdout: tolva: loading tolva.toml",
        "stdout: tolva: GPU plugin xenos (Vulkan on Metal)",
        "stderr: tolva: simulated run, no game started",
      ],
      exit: { code: 0, success: true },
    });
  } finally {
    await context.close();
  }
});
