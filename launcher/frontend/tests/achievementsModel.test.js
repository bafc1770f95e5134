// The achievements model: views, filters, sections by act, next in the story,
// the gamerscore share, the card placement and merged reads.
import { test } from "node:test";
import assert from "node:assert/strict";
import {
  achievementSections,
  achievementState,
  achievementView,
  filterCounts,
  gamerscorePercent,
  nextStoryAchievements,
  starPoints,
  tooltipPlacement,
} from "../achievements.js";
import { achievementsRequest, eyebrowKey, mergedReader } from "../achievementsView.js";

// 50 achievements, 1 to 3 unlocked, 19 hidden and locked.
const sample = (extra = {}) =>
  Array.from({ length: 50 }, (_, i) => ({ id: i + 1, unlocked: i < 3, hidden: i + 1 === 19, ...extra[i + 1] }));

test("stored views and achievement states", () => {
  for (const [stored, view] of [["list", "list"], ["badges", "badges"], ["acts", "acts"], ["grid", "list"], [undefined, "list"], [3, "list"]]) {
    assert.equal(achievementView(stored), view, String(stored));
  }
  const states = [
    [{ unlocked: true, hidden: true }, "unlocked"],
    [{ unlocked: false, hidden: true }, "hidden"],
    [{ unlocked: false, hidden: false }, "locked"],
  ];
  for (const [achievement, state] of states) assert.equal(achievementState(achievement), state);
  assert.deepEqual(filterCounts(sample()), { all: 50, unlocked: 3, locked: 46, hidden: 1 });
});

test("gamerscore share never shows 100 before everything is earned", () => {
  const cases = [[0, 0, 0], [5, undefined, 0], [995, 1000, 99], [999, 1000, 99], [1000, 1000, 100], [1200, 1000, 100], [333, 1000, 33]];
  for (const [earned, total, percent] of cases) assert.equal(gamerscorePercent(earned, total), percent, `${earned}/${total}`);
});

test("sections by act leave nothing out and keep counts whatever the filter", () => {
  const withPack = [...sample(), { id: 70, unlocked: false, hidden: false }];
  const sections = achievementSections(withPack);
  assert.equal(sections.some((section) => section.key === "ashenVeil"), false);
  const modes = sections.at(-1);
  assert.equal(modes.key, "modes");
  assert.deepEqual(modes.achievements.map((a) => a.id), [...Array.from({ length: 22 }, (_, i) => 29 + i), 70]);
  const act4 = sections.find((section) => section.key === "act4");
  assert.deepEqual(act4.achievements.map((a) => a.id), [19, 13, 14, 15]);
  assert.equal(sections.reduce((sum, section) => sum + section.total, 0), withPack.length);

  const hidden = achievementSections(withPack, "hidden");
  assert.deepEqual(hidden.map((s) => [s.key, s.unlocked, s.total, s.achievements.map((a) => a.id)]), [["act4", 0, 4, [19]]]);
  const prologue = achievementSections(sample(), "unlocked")[0];
  assert.deepEqual([prologue.key, prologue.unlocked, prologue.total], ["prologue", 1, 1]);
});

test("next in the story skips the unlocked and the hidden", () => {
  const cases = [
    [sample(), 2, [4, 5]],
    [sample({ 4: { unlocked: true }, 5: { unlocked: true } }), 1, [6]],
    // All of acts I-III unlocked: 19 is hidden, so 13 comes next.
    [sample(Object.fromEntries(Array.from({ length: 12 }, (_, i) => [i + 1, { unlocked: true }]))), 2, [13, 14]],
    [sample(Object.fromEntries(Array.from({ length: 19 }, (_, i) => [i + 1, { unlocked: true }]))), 2, []],
  ];
  for (const [achievements, count, ids] of cases) {
    assert.deepEqual(nextStoryAchievements(achievements, count).map((a) => a.id), ids);
  }
});

test("star points and badge card placement", () => {
  assert.equal(starPoints(0, 0, 2, 10, 5), "0.0,-10.0 5.0,0.0 0.0,10.0 -5.0,0.0");
  const card = { width: 200, height: 80 };
  const cases = [
    // Room above: centred over the tile.
    [{ left: 500, width: 64, top: 300, bottom: 364 }, 1200, { left: 432, top: 210, below: false, arrowX: 100 }],
    // Near the top: below the tile.
    [{ left: 500, width: 64, top: 40, bottom: 104 }, 1200, { left: 432, top: 114, below: true, arrowX: 100 }],
    // Near the right edge: moved left, arrow still at the tile's middle.
    [{ left: 1150, width: 40, top: 300, bottom: 340 }, 1200, { left: 992, top: 210, below: false, arrowX: 178 }],
    // Near the left edge.
    [{ left: 0, width: 40, top: 300, bottom: 340 }, 1200, { left: 8, top: 210, below: false, arrowX: 12 }],
  ];
  for (const [tile, width, expected] of cases) assert.deepEqual(tooltipPlacement(tile, card, width), expected);
});

test("eyebrow and the read's arguments", () => {
  assert.equal(eyebrowKey(true, "badges"), "achievements.viewBadges");
  assert.equal(eyebrowKey(true, "acts"), "achievements.viewActs");
  assert.equal(eyebrowKey(false, "acts"), "achievements.locked");
  const base = { gameLanguage: "de", savedGameFolder: "/g" };
  assert.deepEqual(achievementsRequest({ ...base, gameCheck: { status: "ok" } }, "en"), { gameFolder: "/g", gameLanguage: "de", uiLocale: "en" });
  assert.deepEqual(achievementsRequest({ ...base, gameCheck: null }, "en"), { gameFolder: null, gameLanguage: "de", uiLocale: "en" });
});

test("five requests during one read cause exactly one more read", async () => {
  const releases = [];
  let reads = 0;
  const read = mergedReader(() => {
    reads += 1;
    return new Promise((resolve) => releases.push(resolve));
  });
  const first = read();
  for (let i = 0; i < 5; i += 1) assert.equal(read(), first);
  releases.shift()();
  await new Promise((resolve) => setImmediate(resolve));
  assert.equal(reads, 2);
  releases.shift()();
  await first;
  assert.equal(reads, 2);
  // A failing pass frees the reader for the next request.
  const failing = mergedReader(() => Promise.reject(new Error("x")));
  await assert.rejects(failing());
  await assert.rejects(failing());
});
