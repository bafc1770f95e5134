// The rules of controller navigation: direction search, option stepping and
// the repeat of held directions on a test clock.
import { test } from "node:test";
import assert from "node:assert/strict";
import { REPEAT_DELAY_MS, REPEAT_INTERVAL_MS, createRepeater, nextInDirection, stepOption } from "../gamepad.js";

const box = (left, top, width = 100, height = 40) => ({ left, top, width, height });

test("nextInDirection picks the nearest control that way, preferring its row or column", () => {
  const origin = box(200, 200);
  const cases = [
    ["right: nearest in the row", [box(500, 200), box(320, 200)], "right", 1],
    ["left: nearest in the row", [box(0, 200), box(60, 200)], "left", 1],
    ["down: the column beats a nearer diagonal", [box(330, 260), box(200, 330)], "down", 1],
    ["up: straight above", [box(200, 100), box(200, 20)], "up", 0],
    ["a centre on the edge is never that way", [box(250, 200)], "right", -1],
    ["a centre just past the edge is", [box(251, 200)], "right", 0],
    ["beside is not below", [box(320, 205)], "down", -1],
    ["left and right stay in the row", [box(320, 240)], "right", -1],
    ["an overlap of the row is enough", [box(320, 239)], "right", 0],
    ["nothing behind", [box(0, 200)], "right", -1],
    ["equal scores: the earlier wins", [box(200, 300), box(200, 300)], "down", 0],
    ["equal scores either side of the column", [box(100, 300), box(300, 300)], "down", 0],
    ["an unknown direction", [box(320, 200)], "forward", -1],
    ["no candidates", [], "down", -1],
  ];
  for (const [what, candidates, direction, want] of cases) {
    assert.equal(nextInDirection(origin, candidates, direction), want, what);
  }
});

test("nextInDirection with anyRow reaches a column whose controls start lower down", () => {
  const origin = box(0, 0, 200, 40);
  const column = [box(400, 120), box(400, 180), box(-300, 100)];
  assert.equal(nextInDirection(origin, column, "right"), -1);
  assert.equal(nextInDirection(origin, column, "right", { anyRow: true }), 0);
  assert.equal(nextInDirection(origin, column, "left", { anyRow: true }), 2);
  // anyRow does not let up and down cross over.
  assert.equal(nextInDirection(origin, [box(0, -10, 200, 40)], "up", { anyRow: true }), -1);
});

test("nextInDirection weighs distance across 2.5 times distance along", () => {
  const origin = box(0, 0, 20, 20); // centre (10, 10), bottom edge 20
  const far = box(0, 60, 20, 20); // along 50, across 0: 50
  // along 10; across 15 gives 47.5, across 17 gives 52.5.
  assert.equal(nextInDirection(origin, [box(25, 20, 20, 20), far], "down"), 0);
  assert.equal(nextInDirection(origin, [box(27, 20, 20, 20), far], "down"), 1);
  // Across a horizontal move counts from the origin's centre line to the box.
  assert.equal(nextInDirection(origin, [box(30, 17, 20, 20), box(60, 0, 20, 20)], "right"), 0);
  assert.equal(nextInDirection(origin, [box(30, 19, 20, 20), box(45, 0, 20, 20)], "right"), 1);
});

test("stepOption goes to the next enabled option and stops at the ends", () => {
  const o = (...disabled) => disabled.map((d) => ({ disabled: d }));
  const cases = [
    [o(false, false, false), 0, 1, 1],
    [o(false, false, false), 2, 1, 2],
    [o(false, false, false), 0, -1, 0],
    [o(false, true, false), 0, 1, 2],
    [o(false, true, false), 2, -1, 0],
    [o(false, true, true), 0, 1, 0],
    [o(true, false), 1, -1, 1],
    [o(true, true), 0, 1, 0],
    [o(false, false), -1, 1, 0],
    [[], 0, 1, 0],
  ];
  for (const [options, selected, delta, want] of cases) {
    assert.equal(stepOption(options, selected, delta), want, JSON.stringify([options, selected, delta]));
  }
});

// A clock that runs only when told.
function testClock() {
  let now = 0;
  let nextId = 1;
  const pending = new Map();
  return {
    timers: {
      setTimeout(fn, ms) {
        const id = nextId++;
        pending.set(id, { at: now + ms, fn });
        return id;
      },
      clearTimeout(id) {
        pending.delete(id);
      },
    },
    advance(ms) {
      const end = now + ms;
      for (;;) {
        const due = [...pending.entries()].filter(([, t]) => t.at <= end).sort((a, b) => a[1].at - b[1].at || a[0] - b[0])[0];
        if (!due) break;
        pending.delete(due[0]);
        now = due[1].at;
        due[1].fn();
      }
      now = end;
    },
    get pending() {
      return pending.size;
    },
  };
}

test("a held direction acts at once, after 380 ms, then every 110 ms until released", () => {
  assert.equal(REPEAT_DELAY_MS, 380);
  assert.equal(REPEAT_INTERVAL_MS, 110);
  const clock = testClock();
  const acts = [];
  const repeater = createRepeater((d) => acts.push(d), clock.timers);
  repeater.press("down");
  assert.deepEqual(acts, ["down"]);
  clock.advance(379);
  assert.equal(acts.length, 1);
  clock.advance(1);
  assert.equal(acts.length, 2);
  clock.advance(109);
  assert.equal(acts.length, 2);
  clock.advance(1);
  assert.equal(acts.length, 3);
  clock.advance(330);
  assert.equal(acts.length, 6);
  repeater.release("down");
  clock.advance(1000);
  assert.equal(acts.length, 6);
  assert.equal(clock.pending, 0);
});

test("pressing again restarts the wait, and two directions repeat on their own", () => {
  const clock = testClock();
  const acts = [];
  const repeater = createRepeater((d) => acts.push(d), clock.timers);
  repeater.press("left");
  clock.advance(300);
  repeater.press("left");
  assert.deepEqual(acts, ["left", "left"]);
  clock.advance(300);
  assert.equal(acts.length, 2);
  clock.advance(80);
  assert.equal(acts.length, 3);

  repeater.press("up");
  clock.advance(380);
  // Left keeps its own 110 ms beat (790, 900, 1010); up waits 380 ms from its press.
  assert.deepEqual(acts.slice(3), ["up", "left", "left", "left", "up"]);
  repeater.release("left");
  const before = acts.length;
  clock.advance(110);
  assert.deepEqual(acts.slice(before), ["up"]);
  repeater.releaseAll();
  clock.advance(1000);
  assert.equal(acts.length, before + 1);
  assert.equal(clock.pending, 0);
  // Releasing what is not held is harmless.
  repeater.release("right");
});
