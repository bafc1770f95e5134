// The welcome screen and the Account view in headless Chromium, in browser mode.
import { test } from "node:test";
import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import { join } from "node:path";
import { ROOT, artifact, load, messages, nativeCalls, openBrowser, openNativePage, skip, text } from "./harness.js";

const en = messages("en");
const CODE = "424242";

async function withPage(stored, body) {
  const { context, page, problems } = await openBrowser("en-US");
  try {
    await context.addInitScript((record) => {
      if (record && localStorage.getItem("tolva.settings") === null) {
        localStorage.setItem("tolva.settings", JSON.stringify(record));
      }
      // Links open in the system's browser: here they are only recorded.
      globalThis.opened = [];
      globalThis.open = (url) => globalThis.opened.push(url);
    }, stored);
    await body(page, problems);
  } finally {
    await context.close();
  }
}

const toastSays = (page, message) =>
  page.waitForFunction((m) => document.getElementById("toast").textContent === m, message);
// What the welcome's side shows: the bubble's line and the figure.
const side = (page) =>
  page.$$eval(".welcome-side [data-bubble], .welcome-side [data-who]", (parts) =>
    parts.filter((part) => part.checkVisibility()).map((part) => part.dataset.bubble ?? part.dataset.who),
  );
// Settings are written a moment after the last change.
const storedAccount = (page, account) =>
  page.waitForFunction((a) => JSON.parse(localStorage.getItem("tolva.settings") ?? "{}").account === a, account);

test("a first start asks how to play, and the welcome cannot close until a choice is made", { skip }, async () => {
  await withPage({ seenReleaseNotes: "0.1.0" }, async (page, problems) => {
    await load(page, "", { keepWelcome: true });
    assert.equal(await page.isVisible("#welcome"), true);
    assert.equal(await page.getAttribute("#welcome", "data-at-step"), "choose");
    assert.equal(await text(page, '[data-step="choose"] .panel-title'), en.welcome.chooseTitle);
    assert.deepEqual(await side(page), ["greet", "greeter"]);
    assert.equal(await text(page, '.welcome-side [data-bubble="greet"]'), en.welcome.bubbleGreet);
    await page.screenshot({ path: artifact("frontend-welcome.png"), animations: "disabled" });
    for (const step of ["create", "signin", "local"]) {
      await page.click(`[data-welcome-go="${step}"]`);
      assert.equal(await page.getAttribute("#welcome", "data-at-step"), step);
      await page.click(`[data-step="${step}"] [data-welcome-back]`);
      assert.equal(await page.getAttribute("#welcome", "data-at-step"), "choose");
    }
    // Playing locally keeps the name as typed and closes the welcome.
    await page.click('[data-welcome-go="local"]');
    await page.fill("#welcome-local-gamertag", "Ada 7");
    await page.click('[data-step="local"] [type=submit]');
    assert.equal(await page.isVisible("#welcome"), false);
    await storedAccount(page, "local");
    assert.equal(await text(page, "#player-line-text"), "Ada 7 · Local account");
    assert.deepEqual(problems, []);
  });
});

test("a first start's release notes wait until the welcome has its answer", { skip }, async () => {
  await withPage({}, async (page, problems) => {
    await load(page, "", { keepWelcome: true, keepNotes: true });
    assert.equal(await page.isVisible("#welcome"), true);
    assert.equal(await page.isVisible("#release-notes"), false);
    await page.click('[data-welcome-go="local"]');
    await page.click('[data-step="local"] [type=submit]');
    assert.equal(await page.isVisible("#welcome"), false);
    await page.waitForSelector("#release-notes", { state: "visible" });
    assert.deepEqual(problems, []);
  });
});

test("creating an account checks the form, sends a code and shows the identity", { skip }, async () => {
  await withPage({ seenReleaseNotes: "0.1.0" }, async (page) => {
    await load(page, "", { keepWelcome: true });
    await page.click('[data-welcome-go="create"]');
    await page.fill("#create-gamertag", "Nimbus");
    await page.fill("#create-email", "nimbus@example.com");
    await page.click("#create-submit");
    assert.equal(await text(page, '[data-step="create"] [data-step-error]'), en.accountErrors.consent);
    await page.check("#create-consent");
    await page.click("#create-submit");
    await page.waitForSelector('#welcome[data-at-step="code"]');
    assert.equal(await text(page, "#code-text"), en.welcome.codeText.replace("{email}", "nimbus@example.com"));
    assert.match(await text(page, "#code-resend"), /^Resend code \(\d+ s\)$/);
    assert.deepEqual(await side(page), ["code", "courier"]);
    // The typed digits show in six cells in a row, the next one marked; the field's own text stays unseen.
    await page.locator("#code-input").pressSequentially("42");
    const cells = await page.$$eval(".code-boxes > span", (spans) =>
      spans.map((span) => {
        const box = span.getBoundingClientRect();
        return { text: span.textContent, next: span.classList.contains("is-next"), x: box.x, y: box.y, width: box.width };
      }),
    );
    assert.deepEqual(cells.map((cell) => cell.text), ["4", "2", "", "", "", ""]);
    assert.deepEqual(cells.map((cell) => cell.next), [false, false, true, false, false, false]);
    assert.ok(cells.every((cell, i) => cell.width >= 30 && cell.y === cells[0].y && (i === 0 || cell.x > cells[i - 1].x + cell.width)));
    assert.equal(await page.$eval("#code-input", (input) => getComputedStyle(input).color), "rgba(0, 0, 0, 0)");
    await page.screenshot({ path: artifact("frontend-welcome-code.png"), animations: "disabled" });
    // A wrong code empties the field and marks it; the sixth digit confirms by itself.
    await page.fill("#code-input", "111111");
    await page.waitForSelector(".code-field.is-error");
    assert.equal(await page.inputValue("#code-input"), "");
    assert.equal(await text(page, '[data-step="code"] [data-step-error]'), en.accountErrors.bad_code.replace("{attempts}", "4"));
    await page.fill("#code-input", CODE);
    await page.waitForSelector('#welcome[data-at-step="done"]');
    assert.equal(await text(page, "#done-title"), en.welcome.createdTitle);
    assert.equal(await text(page, "#done-name"), "Nimbus");
    assert.equal(await text(page, "#done-tag"), "#3290");
    assert.deepEqual(await side(page), ["done", "greeter"]);
    await page.screenshot({ path: artifact("frontend-welcome-done.png"), animations: "disabled" });
    await page.click('[data-step="done"] [data-welcome-close]');
    assert.equal(await page.isVisible("#welcome"), false);
    await storedAccount(page, "vastrel");
  });
});

test("the Account view shows the account, asks before acting and opens the service's links", { skip }, async () => {
  await withPage({ seenReleaseNotes: "0.1.0" }, async (page, problems) => {
    // Browser mode's service knows an account once one is linked in this page.
    await load(page, "", { keepWelcome: true });
    await page.click('[data-welcome-go="signin"]');
    await page.fill("#signin-email", "taken@example.com");
    await page.click('[data-step="signin"] [type=submit]');
    await page.waitForSelector('#welcome[data-at-step="code"]');
    await page.fill("#code-input", CODE);
    await page.waitForSelector('#welcome[data-at-step="done"]');
    assert.equal(await text(page, "#done-title"), en.welcome.linkedTitle);
    await page.click('[data-step="done"] [data-welcome-close]');

    await page.click('.nav-item[data-view="account"]');
    await page.waitForFunction(() => document.getElementById("account-email").value !== "");
    assert.equal(await page.getAttribute("#account-badge", "data-state"), "ok");
    assert.equal(await text(page, "#account-badge-text"), en.account.connected);
    assert.equal(await text(page, "#account-tag"), "#97");
    assert.equal(await page.inputValue("#account-email"), "taken@example.com");
    assert.equal(await page.locator("#account-devices .device-current").count(), 1);
    await page.screenshot({ path: artifact("frontend-account.png"), animations: "disabled" });

    // Editing the gamertag offers to save it and tells what happens to the tag.
    await page.fill("#account-gamertag", "Quill");
    assert.equal(await page.isVisible("#account-save"), true);
    assert.equal(await text(page, "#account-tag"), "#—");
    assert.equal(await text(page, "#account-detail"), en.account.gamertagHint.replace("{name}", "Quill").replace("{tag}", "97"));
    await page.click("#account-save");
    await page.waitForFunction(() => document.getElementById("account-save").hidden);
    assert.equal(await text(page, "#account-name"), "Quill");

    // A new e-mail is only taken with the code sent to it.
    await page.click("#account-change-email");
    assert.equal(await page.getAttribute("#welcome", "data-at-step"), "email");
    await page.fill("#new-email", "quill@example.com");
    await page.click('[data-step="email"] [type=submit]');
    await page.waitForSelector('#welcome[data-at-step="code"]');
    assert.equal(await text(page, "#code-text"), en.welcome.codeText.replace("{email}", "quill@example.com"));
    await page.fill("#code-input", CODE);
    await toastSays(page, en.account.emailChanged);
    assert.equal(await page.isVisible("#welcome"), false);
    await page.waitForFunction(() => document.getElementById("account-email").value === "quill@example.com");

    // Deleting asks first, then wants a code; cancelling changes nothing.
    await page.click("#account-delete");
    assert.equal(await page.getAttribute("#welcome", "data-at-step"), "delete");
    assert.equal(await text(page, "#delete-text"), en.account.deleteText.replace("{email}", "quill@example.com"));
    await page.screenshot({ path: artifact("frontend-account-delete.png"), animations: "disabled" });
    await page.click('[data-step="delete"] [data-welcome-close]');
    assert.equal(await page.isVisible("#welcome"), false);
    await storedAccount(page, "vastrel");

    await page.click("#account-export");
    await toastSays(page, en.account.exported);

    for (const selector of ["[data-view=account] [data-vastrel-site]", "[data-vastrel-blog]", "[data-vastrel-chat]", ".rail [data-vastrel-site]"]) {
      await page.click(selector);
    }
    assert.deepEqual(await page.evaluate(() => globalThis.opened), [
      "https://vastrel.dunmere3tolva.com",
      "https://vastrel.dunmere3tolva.com/en/blog/",
      "https://vastrel.dunmere3tolva.com/discord",
      "https://vastrel.dunmere3tolva.com",
    ]);
    // The site button names the site that the launcher itself opens.
    const launcherSite = /kSite = "([^"]+)"/.exec(readFileSync(join(ROOT, "../src/vastrel/links.h"), "utf8"))[1];
    assert.equal(await text(page, "[data-view=account] [data-vastrel-site] span"), new URL(launcherSite).host);

    await page.click("#account-delete");
    await page.click('[data-step="delete"] [type=submit]');
    await page.waitForSelector('#welcome[data-at-step="code"]');
    await page.fill("#code-input", CODE);
    await toastSays(page, en.account.deleted);
    assert.equal(await page.getAttribute("#welcome", "data-at-step"), "choose");
    await storedAccount(page, null);
    assert.deepEqual(problems, []);
  });
});

test("service errors are worded by their code, and text from the service stays text", { skip }, async () => {
  await withPage({ seenReleaseNotes: "0.1.0" }, async (page) => {
    await load(page, "", { keepWelcome: true });
    const worded = await page.evaluate(async () => {
      const { errorMessage, formatBrowserCode } = await import("./account.js");
      const { t } = await import("./i18n.js");
      return {
        badCode: errorMessage(t, { error: "bad_code" }),
        slow: errorMessage(t, { error: "too_many_requests" }),
        quota: errorMessage(t, { error: "quota" }),
        none: errorMessage(t, {}),
        browser: formatBrowserCode("abcd efghi"),
      };
    });
    assert.deepEqual(worded, {
      badCode: en.accountErrors.bad_code.replace("{attempts}", "0"),
      slow: en.accountErrors.too_many_requests.replace("{seconds}", "60"),
      quota: en.accountErrors.generic.replace("{code}", "quota"),
      none: en.accountErrors.generic.replace("{code}", "?"),
      browser: "ABCD-EFGH",
    });
    // A gamertag from the service with markup in it is shown as it is, not made into elements.
    await page.click('[data-welcome-go="create"]');
    await page.fill("#create-email", "a@example.com");
    await page.evaluate(() => {
      document.getElementById("create-gamertag").value = "<b>x</b>";
    });
    await page.check("#create-consent");
    await page.click("#create-submit");
    await page.waitForSelector('#welcome[data-at-step="code"]');
    await page.fill("#code-input", CODE);
    await page.waitForSelector('#welcome[data-at-step="done"]');
    assert.equal(await text(page, "#done-name"), "<b>x</b>");
    assert.equal(await page.locator("#done-name b").count(), 0);
  });
});

test("inside the launcher the game's title id is the launcher's: devices are named by it and the service is asked about it", { skip }, async () => {
  const when = "2026-03-04T05:06:07Z";
  const { context, page, problems } = await openNativePage({
    "app.version": "0.6.14",
    get_system_info: { chip: "CPU", gpus: [], memoryGb: 16, arch: "x86_64", os: "linux", titleId: "5A10C0DE" },
    load_settings: { seenReleaseNotes: "0.6.14", account: "vastrel", userName: "Ada" },
    get_runtime_status: { installed: true, buildFound: true, updateAvailable: false, path: "/r/tolva", source: "build", updateKind: null },
    get_compiler_status: { status: "ready", version: "clang 19" },
    get_release_notes: { version: "0.6.14", items: ["Title."] },
    shader_storage_bytes: 0,
    vastrel_sign_in: { gamertag: "Ada", tag: 7, emailVerified: true, verifyBy: null },
    vastrel_account: {
      email: "ada@example.com",
      gamertag: "Ada",
      tag: 7,
      email_verified: true,
      verify_by: null,
      devices: [
        // The service may write the id in lower case; another game's id shows as it is.
        { public_key: "this", title_id: "5a10c0de", platform: "Linux", created_at: when, last_seen_at: when, current: true },
        { public_key: "old", title_id: "4D5309D4", platform: "Windows", created_at: when, last_seen_at: when, current: false },
      ],
    },
    vastrel_status: { emailCodes: true, maintenance: false, maintenanceUntil: null, motd: null, game: null, warnings: [] },
    vastrel_friends: { friends: [], incoming: [], outgoing: [], blocked: [], me: { availability: "online" }, invitations: [] },
  });
  try {
    // No game folder yet: the service is asked about the launcher's game.
    await page.waitForFunction(() => globalThis.__calls.some(([name]) => name === "vastrel_status"));
    assert.deepEqual((await nativeCalls(page, "vastrel_status"))[0], { titleId: "5A10C0DE" });
    await page.click('.nav-item[data-view="account"]');
    await page.waitForFunction(() => document.querySelectorAll("#account-devices .device").length === 2);
    assert.deepEqual(await page.locator("#account-devices .device-info strong").allTextContents(), [
      "Linux · Dunmere 3",
      "Windows · 4D5309D4",
    ]);
    assert.deepEqual(problems, []);
  } finally {
    await context.close();
  }
});
