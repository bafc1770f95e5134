import { test } from "node:test";
import assert from "node:assert/strict";
import { achievementView, applySettings, createState, settingsRecord } from "../controllerState.js";
import { formatSize } from "../format.js";

test("stored settings apply with every odd value read as its initial one", () => {
  const state = createState();
  applySettings(state, {
    savesFolder: "/saves",
    fullscreen: false,
    graphics: { renderResolution: "2560x1440" },
    userName: "9Ada/../Lovelace and more",
    gameLanguage: "FRA",
    gameLanguageChosen: 1,
    achievementsView: "grid",
    seenReleaseNotes: "0.1.0",
    account: "admin",
    minimizeWhilePlaying: false,
    gpu: "10de:2684",
    overlayKey: "F2",
  });
  assert.equal(state.savesFolder, "/saves");
  assert.equal(state.fullscreen, false);
  assert.equal(state.renderResolution, "2560x1440");
  assert.equal(state.userName, "AdaLovelace and");
  assert.equal(state.gameLanguage, "FRA");
  assert.equal(state.gameLanguageChosen, true);
  assert.equal(state.achievementsView, "list");
  assert.equal(state.seenReleaseNotes, "0.1.0");
  assert.equal(state.account, null);
  assert.equal(state.minimizeWhilePlaying, false);
  assert.equal(state.gpu, "10de:2684");
  assert.equal(state.overlayKey, "F2");

  const empty = createState();
  applySettings(empty, {});
  assert.deepEqual(settingsRecord(empty, "auto"), settingsRecord(createState(), "auto"));
  for (const view of ["list", "badges", "acts"]) assert.equal(achievementView(view), view);
  assert.equal(achievementView(undefined), "list");
});

test("a stored size or key the game does not offer reads as its default, and is stored so", () => {
  const cases = [
    [{ graphics: { renderResolution: "1600x900" }, overlayKey: "F3" }, "auto", "F1"],
    [{ graphics: { renderResolution: "auto" }, overlayKey: "F7" }, "auto", "F1"],
    [{ graphics: { renderResolution: "3840x2160" }, overlayKey: "F12" }, "3840x2160", "F12"],
    [{ graphics: "2560x1440" }, "auto", "F1"],
  ];
  for (const [stored, resolution, key] of cases) {
    const state = Object.assign(createState(), { renderResolution: "1920x1080", overlayKey: "F9" });
    applySettings(state, stored);
    const record = settingsRecord(state, "auto");
    assert.deepEqual([record.graphics.renderResolution, record.overlayKey], [resolution, key], JSON.stringify(stored));
  }
});

test("the settings record keeps its key order and trims the name", () => {
  const state = Object.assign(createState(), { userName: "Ada  ", savedGameFolder: "/games/d3", account: "local" });
  const record = settingsRecord(state, "de");
  assert.deepEqual(Object.keys(record), [
    "gameFolder", "userName", "fullscreen", "graphics", "uiLanguage", "gameLanguage", "gameLanguageChosen",
    "achievementsView", "seenReleaseNotes", "gpu", "savesFolder", "minimizeWhilePlaying", "account", "overlayKey",
  ]);
  assert.equal(record.userName, "Ada");
  assert.equal(record.uiLanguage, "de");
  assert.equal(settingsRecord(Object.assign(createState(), { userName: "   " }), "auto").userName, null);
});

test("sizes step up by 1024 to gigabytes, with one fraction digit at most", () => {
  const cases = [
    [0, "0 byte"],
    [1023, "1,023 byte"],
    [1024, "1 kB"],
    [1536, "1.5 kB"],
    [5 * 1024 * 1024, "5 MB"],
    [3.25 * 1024 ** 3, "3.3 GB"],
    [2048 * 1024 ** 3, "2,048 GB"],
  ];
  for (const [bytes, expected] of cases) assert.equal(formatSize(bytes, "en"), expected, String(bytes));
  assert.equal(formatSize(1536, "de"), "1,5 kB");
});
