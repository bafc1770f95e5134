// The update window in headless Chromium, checked by axe-core: no critical
// or serious fault.
import { test } from "node:test";
import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import { join } from "node:path";
import { ROOT, openBrowser, origin, skip } from "./harness.js";
import { faults } from "./axe.js";

// The update window lives only inside the launcher: the shell's bridge, answered here.
const BRIDGE = readFileSync(join(ROOT, "../shell/scripts/core.js"), "utf8");

test("the update window while it checks and while it updates", { skip }, async () => {
  const { context, page } = await openBrowser("en-US", { viewport: { width: 560, height: 400 } });
  const found = [];
  try {
    await context.addInitScript(() => {
      globalThis.__answers = { "app.version": "0.6.14", load_settings: null, update_state: { from: "0.6.14", to: "", notes: [], phase: "check" } };
      const postMessage = async ({ name }) => ({ ok: true, value: globalThis.__answers[name] ?? null });
      globalThis.webkit = { messageHandlers: { tolva: { postMessage } } };
    });
    await context.addInitScript(BRIDGE);
    await page.goto(`${origin}/update.html`);
    await page.waitForSelector("html[data-ready=true]");
    found.push(...(await faults(page, "update window checking")));
    await page.evaluate(() => {
      globalThis.__answers.update_state = { from: "0.6.14", to: "0.6.15", notes: ["Faster builds"], phase: "download" };
      globalThis.__tolvaShellDeliver("update-phase", "download");
    });
    await page.waitForSelector("#update-notes:not([hidden])");
    found.push(...(await faults(page, "update window updating")));
    assert.deepEqual(found, []);
  } finally {
    await context.close();
  }
});
