import { test } from "node:test";
import assert from "node:assert/strict";
import {
  canStartUpdate,
  downloadPercent,
  playsOffline,
  shouldAskUpdate,
  shouldForceUpdate,
  updateBlocksPlay,
  updateButtonState,
} from "../update.js";
import { UPDATE_STEPS, stepIndex, updateBarValue } from "../updateSteps.js";

const found = { version: "0.6.15", currentVersion: "0.6.14", notes: null, items: [] };

test("the update button follows the update, the download and the game", () => {
  const cases = [
    [null, null, "idle", { hidden: true, disabled: true, key: null, vars: {}, hint: null }],
    [found, null, "idle", { hidden: false, disabled: false, key: "update.available", vars: { version: "0.6.15" }, hint: null }],
    [found, null, "running", { hidden: false, disabled: true, key: "update.available", vars: { version: "0.6.15" }, hint: "update.closeGame" }],
    [found, null, "building", { hidden: false, disabled: true, key: "update.available", vars: { version: "0.6.15" }, hint: "update.closeGame" }],
    [found, -1, "idle", { hidden: false, disabled: true, key: "update.downloading", vars: { percent: -1 }, hint: null }],
    [found, 42, "running", { hidden: false, disabled: true, key: "update.downloading", vars: { percent: 42 }, hint: null }],
  ];
  for (const [update, progress, game, want] of cases) {
    assert.deepEqual(updateButtonState(update, progress, game), want, `${update?.version} ${progress} ${game}`);
    assert.equal(canStartUpdate(update, progress, game), !want.disabled);
  }
});

test("an update found at start installs without asking; one found while open asks once", () => {
  // update, progress, game, failed, atStart, deferred → force, ask
  const cases = [
    [found, null, "idle", false, true, false, true, false],
    [found, null, "idle", true, true, false, false, false],
    [found, null, "running", false, true, false, false, false],
    [found, -1, "idle", false, true, false, false, false],
    [found, null, "idle", false, false, false, false, true],
    [found, null, "idle", false, false, true, false, false],
    [found, null, "idle", true, false, false, false, false],
    [found, null, "starting", false, false, false, false, false],
    [null, null, "idle", false, true, false, false, false],
  ];
  for (const [update, progress, game, failed, atStart, deferred, force, ask] of cases) {
    const label = JSON.stringify({ update: Boolean(update), progress, game, failed, atStart, deferred });
    assert.equal(shouldForceUpdate(update, progress, game, failed, atStart), force, label);
    assert.equal(shouldAskUpdate(update, progress, game, failed, atStart, deferred), ask, label);
  }
});

test("a known update holds back Play until it fails or is put off, and always online play", () => {
  assert.equal(updateBlocksPlay(null, false, false), false);
  assert.equal(updateBlocksPlay(found, false, false), true);
  assert.equal(updateBlocksPlay(found, true, false), false);
  assert.equal(updateBlocksPlay(found, false, true), false);
  assert.equal(playsOffline(null), false);
  assert.equal(playsOffline(found), true);
});

test("download progress is a rounded percentage at most 100, or open without a size", () => {
  const cases = [
    [{ downloaded: 0, total: 1000 }, 0],
    [{ downloaded: 125, total: 1000 }, 13],
    [{ downloaded: 1000, total: 1000 }, 100],
    [{ downloaded: 2000, total: 1000 }, 100],
    [{ downloaded: 50, total: null }, -1],
    [{ downloaded: 50, total: 0 }, -1],
    [{ downloaded: 50 }, -1],
  ];
  for (const [progress, want] of cases) assert.equal(downloadPercent(progress), want, JSON.stringify(progress));
});

test("the window's bar gives each step a fifth; only download and game move within theirs", () => {
  assert.deepEqual(UPDATE_STEPS, ["download", "verify", "install", "restart", "game"]);
  assert.equal(stepIndex("check"), 0);
  assert.equal(stepIndex("restart"), 3);
  assert.equal(stepIndex("anything"), 0);
  const cases = [
    ["check", 50, 50, null],
    ["download", null, null, null],
    ["download", 0, null, 0],
    ["download", 50, null, 10],
    ["download", 100, null, 20],
    ["verify", null, null, 40],
    ["install", 10, null, 60],
    ["restart", null, null, 80],
    ["game", null, null, null],
    ["game", null, 0, 80],
    ["game", null, 50, 90],
    ["game", null, 100, 100],
  ];
  for (const [phase, download, build, want] of cases) {
    assert.equal(updateBarValue(phase, download, build), want, `${phase} ${download} ${build}`);
  }
});
