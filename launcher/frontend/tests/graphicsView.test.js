// The Graphics view and the overlay key in headless Chromium: in native mode
// through the shell's own bridge script, and in browser mode.
import { test } from "node:test";
import assert from "node:assert/strict";
import { SAVE_DELAY_MS } from "../controllerState.js";
import { artifact, deliver, load, messages, nativeCalls, openBrowser, openNativePage, skip, text } from "./harness.js";

const en = messages("en");
const de = messages("de");
const INSTALLED = { installed: true, buildFound: true, updateAvailable: false, path: "/rt", source: "kit", updateKind: null };
const GPUS = {
  devices: [
    { name: "llvmpipe", type: "cpu", vendorId: 65541 },
    { name: "AMD Radeon 780M", uuid: "a1", type: "integrated", vendorId: 4098 },
    { name: "NVIDIA GeForce RTX 4060", uuid: "b2", type: "discrete", vendorId: 4318 },
  ],
  automatic: "b2",
};
const STORED = { gameFolder: null, seenReleaseNotes: "0.6.14", account: "local", userName: "Ada", graphics: { renderResolution: "1600x900" }, gpu: "gone", overlayKey: "F2" };

const open = (answers = {}, options = {}) =>
  openNativePage(
    {
      "app.version": "0.6.14",
      get_system_info: { os: "linux", arch: "x86_64", chip: "AMD Ryzen 7 7840U", memoryGb: 32, gpus: [] },
      get_runtime_status: INSTALLED,
      get_compiler_status: { status: "ready", version: "clang 19.1.7" },
      load_settings: STORED,
      get_release_notes: { version: "0.6.14", items: ["Faster builds."] },
      shader_storage_bytes: 0,
      list_gpus: GPUS,
      ...answers,
    },
    options,
  );

const options = (page, selector) =>
  page.locator(`${selector} option`).evaluateAll((list) => list.map((o) => [o.value, o.textContent]));
const lastSaved = async (page) => (await nativeCalls(page, "save_settings")).at(-1)?.settings;

test("the Graphics view offers the render sizes and the cards, and stores what the player picks", { skip }, async () => {
  const { context, page, problems } = await open();
  try {
    await page.click('.nav-item[data-view="graphics"]');
    await page.waitForFunction(() => !document.getElementById("gpu-field").hidden);
    assert.deepEqual(await options(page, "#resolution-scale"), [
      ["auto", "Automatic (1280 × 720 · original)"],
      ["1280x720", "1280 × 720 · original"],
      ["1920x1080", "1920 × 1080 (1.5×)"],
      ["2560x1440", "2560 × 1440 (2×)"],
      ["3840x2160", "3840 × 2160 (3×)"],
    ]);
    // A size the game does not offer reads as automatic; a card that is gone as automatic too.
    assert.equal(await page.inputValue("#resolution-scale"), "auto");
    assert.deepEqual(await options(page, "#gpu-choice"), [
      ["auto", "Automatic (NVIDIA GeForce RTX 4060 (dedicated))"],
      ["a1", "AMD Radeon 780M (integrated)"],
      ["b2", "NVIDIA GeForce RTX 4060 (dedicated)"],
    ]);
    assert.equal(await page.inputValue("#gpu-choice"), "auto");
    assert.deepEqual((await options(page, "#overlay-key")).map(([value]) => value), ["F1", "F2", "F5", "F6", "F8", "F9", "F10", "F11", "F12"]);
    assert.equal(await page.inputValue("#overlay-key"), "F2");
    await page.screenshot({ path: artifact("frontend-graphics-gpus.png"), animations: "disabled" });

    // The page's own clock from here: the three picks fall inside one save
    // delay however slowly a loaded machine makes them.
    await page.clock.install();
    await page.clock.pauseAt(Date.now() + 1000);
    await page.click("#resolution-scale + .pick-list > button:nth-child(4)");
    await page.selectOption("#gpu-choice", "a1");
    // The key sits in the Account view, shown with a service account only.
    await page.locator("#overlay-key").selectOption("F9", { force: true });
    await page.clock.runFor(SAVE_DELAY_MS);
    await page.waitForFunction(() => globalThis.__calls.some(([n]) => n === "save_settings"));
    const saved = await lastSaved(page);
    assert.deepEqual([saved.graphics, saved.gpu, saved.overlayKey], [{ renderResolution: "2560x1440" }, "a1", "F9"]);
    assert.equal((await nativeCalls(page, "save_settings")).length, 1);

    await page.selectOption("#gpu-choice", "auto");
    await page.clock.runFor(SAVE_DELAY_MS);
    await page.waitForFunction(() => globalThis.__calls.filter(([n]) => n === "save_settings").length === 2);
    assert.equal((await lastSaved(page)).gpu, null);

    await deliver(page, "gpu-missing");
    assert.equal(await text(page, "#toast"), en.toast.gpuMissing);
    assert.deepEqual(problems, []);
  } finally {
    await context.close();
  }
});

test("before the runtime is in place no card list is read, and the choice stays hidden", { skip }, async () => {
  const { context, page, problems } = await open(
    { get_runtime_status: { ...INSTALLED, installed: false }, get_system_info: { os: "macos", arch: "aarch64", chip: "Apple M3 Pro", memoryGb: 18 } },
    { locale: "de-DE" },
  );
  try {
    await page.click('.nav-item[data-view="graphics"]');
    assert.equal(await page.isVisible("#gpu-field"), false);
    assert.deepEqual(await nativeCalls(page, "list_gpus"), []);
    // The automatic size on a big Apple chip, in the reader's number format.
    const labels = (await options(page, "#resolution-scale")).map(([, label]) => label);
    assert.equal(labels[0], de.graphics.resolutionAuto.replace("{size}", "2560 × 1440 (2×)"));
    assert.equal(labels[2], "1920 × 1080 (1,5×)");
    assert.deepEqual(problems, []);
  } finally {
    await context.close();
  }
});

test("in a browser the Graphics view keeps its picks in local storage", { skip }, async () => {
  const { context, page, problems } = await openBrowser("en-US");
  try {
    await load(page);
    await page.click('.nav-item[data-view="graphics"]');
    assert.equal(await page.isVisible("#gpu-field"), false);
    await page.click("#resolution-scale + .pick-list > button:nth-child(3)");
    await page.waitForFunction(() => JSON.parse(localStorage.getItem("tolva.settings") ?? "{}").graphics?.renderResolution === "1920x1080");
    await load(page);
    assert.equal(await page.inputValue("#resolution-scale"), "1920x1080");
    await page.click('.nav-item[data-view="install"]');
    assert.equal(await text(page, "#compiler-check"), "Ready: Apple clang 21.0.0");
    assert.deepEqual(problems, []);
  } finally {
    await context.close();
  }
});
