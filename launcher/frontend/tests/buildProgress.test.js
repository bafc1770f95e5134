import { test } from "node:test";
import assert from "node:assert/strict";
import { createBuildTracker } from "../buildProgress.js";

test("the bar moves through the phases' shares", () => {
  const tracker = createBuildTracker();
  assert.equal(tracker.phase, "preparing");
  assert.equal(tracker.percent(0), 0);
  assert.equal(tracker.remainingMs(0), null);
  tracker.update({ phase: "translating" }, 1000);
  assert.equal(tracker.percent(16_000), 11);
  assert.equal(tracker.percent(61_000), 19);
  assert.equal(tracker.percent(600_000), 19);
  tracker.update({ phase: "compiling", done: 0, total: 0 }, 70_000);
  assert.equal(tracker.percent(70_000), 20);
  assert.equal(tracker.remainingMs(70_000), null);
  tracker.update({ phase: "compiling", done: 300, total: 1200 }, 80_000);
  assert.equal(tracker.percent(80_000), 39);
  tracker.update({ phase: "linking" }, 90_000);
  assert.deepEqual([tracker.percent(90_000), tracker.remainingMs(90_000)], [95, 2000]);
  tracker.update({ phase: "installing" }, 91_000);
  assert.deepEqual([tracker.percent(91_000), tracker.remainingMs(91_000)], [98, 2000]);
  tracker.update({ phase: "somethingNew" }, 92_000);
  assert.equal(tracker.percent(92_000), 0);
});

test("the time left counts only the files compiled in this build", () => {
  const tracker = createBuildTracker();
  tracker.update({ phase: "compiling", done: 800, total: 1000 }, 5_000);
  tracker.update({ phase: "compiling", done: 804, total: 1000 }, 9_000);
  assert.equal(tracker.remainingMs(9_000), null);
  tracker.update({ phase: "compiling", done: 805, total: 1000 }, 15_000);
  assert.equal(tracker.remainingMs(15_000), 392_000);
  // Reports without counts read as none.
  tracker.update({ phase: "compiling" }, 16_000);
  assert.equal(tracker.percent(16_000), 20);
});
