// A launcher settings file the player broke by hand: the page says so once,
// at start, with the file and the line the launcher names.
import { test } from "node:test";
import assert from "node:assert/strict";
import { messages, openNativePage, skip } from "./harness.js";

const en = messages("en");
const PROBLEM = "/home/ann/.local/share/com.dunmere3tolva.launcher/launcher.toml line 3: expected a value";

// Every text the toast shows, kept: a loaded machine may take longer than the
// toast stands to hand the page over.
function keepToasts() {
  globalThis.__toasts = [];
  document.addEventListener("DOMContentLoaded", () => {
    const toast = document.getElementById("toast");
    new MutationObserver(() => {
      if (toast.classList.contains("is-visible")) globalThis.__toasts.push(toast.textContent);
    }).observe(toast, { attributes: true, childList: true, subtree: true, characterData: true });
  });
}

const open = (stored) =>
  openNativePage({
    "app.version": "0.6.14",
    get_system_info: { os: "linux", arch: "x86_64", chip: "AMD Ryzen 7 7840U", memoryGb: 32, gpus: [] },
    get_runtime_status: { installed: false, buildFound: false, updateAvailable: false, path: null, source: null, updateKind: null },
    get_compiler_status: { status: "ready", version: "clang 19.1.7" },
    load_settings: stored,
    get_release_notes: { version: "0.6.14", items: [] },
    shader_storage_bytes: 0,
  }, { init: keepToasts });

test("a broken launcher settings file is named once, with its line", { skip }, async () => {
  const { context, page } = await open({ gameFolder: null, seenReleaseNotes: "0.6.14", launcherFileProblem: PROBLEM });
  try {
    await page.waitForFunction(() => globalThis.__toasts.length > 0);
    assert.deepEqual([...new Set(await page.evaluate(() => globalThis.__toasts))], [
      en.toast.settingsFileBroken.replace("{detail}", PROBLEM),
    ]);
  } finally {
    await context.close();
  }
});

test("a settings file that reads says nothing", { skip }, async () => {
  const { context, page } = await open({ gameFolder: null, seenReleaseNotes: "0.6.14" });
  try {
    await page.waitForFunction(() => globalThis.__calls.some(([n]) => n === "load_settings"));
    assert.equal(await page.evaluate(() => document.getElementById("toast").classList.contains("is-visible")), false);
    assert.deepEqual(await page.evaluate(() => globalThis.__toasts), []);
  } finally {
    await context.close();
  }
});
