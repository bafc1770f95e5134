import { test } from "node:test";
import assert from "node:assert/strict";
import { JSDOM } from "jsdom";
import { mirrorSelects, syncMirrors } from "../selectMirror.js";

const dom = new JSDOM(`<!doctype html><body><div id="view">
  <select id="mode" data-mirror="segmented" aria-label="Display mode">
    <option value="windowed">Window</option>
    <option value="fullscreen">Full screen</option>
  </select>
  <select id="scale" data-mirror="list">
    <option value="auto">Automatic</option>
    <option value="1280x720">1280 × 720</option>
    <option value="3840x2160" disabled>3840 × 2160</option>
  </select>
  <select id="plain"><option>unmirrored</option></select>
</div></body>`);
const { document } = dom.window;
const $ = (id) => document.getElementById(id);
// Mutation observers report in a microtask.
const settle = () => new Promise((resolve) => setImmediate(resolve));
const box = (id) => $(id).nextElementSibling;
const drawn = (id) =>
  [...box(id).children].map((b) => ({
    text: b.textContent,
    on: b.classList.contains("is-on"),
    pressed: b.getAttribute("aria-pressed"),
    disabled: b.disabled,
    className: b.className,
  }));

mirrorSelects(document.getElementById("view"));

test("each marked select gets one box of buttons right after it, however often it is mirrored", () => {
  mirrorSelects(document);
  mirrorSelects(document.getElementById("view"));
  assert.equal(document.querySelectorAll("[role=group]").length, 2);
  assert.equal(box("mode").className, "segmented");
  assert.equal(box("mode").getAttribute("aria-label"), "Display mode");
  assert.equal(box("scale").className, "pick-list");
  assert.equal(box("scale").hasAttribute("aria-label"), false);
  assert.equal(box("plain"), null);
  assert.deepEqual(drawn("scale"), [
    { text: "Automatic", on: true, pressed: "true", disabled: false, className: "pick is-on" },
    { text: "1280 × 720", on: false, pressed: "false", disabled: false, className: "pick" },
    { text: "3840 × 2160", on: false, pressed: "false", disabled: true, className: "pick" },
  ]);
  for (const button of box("mode").children) assert.equal(button.type, "button");
});

test("a click chooses like the drop-down does: value, one bubbling change event, redraw", () => {
  const events = [];
  document.getElementById("view").addEventListener("change", (e) => events.push(e.target.id));
  box("mode").children[1].click();
  assert.equal($("mode").value, "fullscreen");
  assert.deepEqual(events, ["mode"]);
  assert.deepEqual(drawn("mode").map((b) => b.on), [false, true]);
  box("mode").children[1].click(); // already chosen: nothing happens
  assert.deepEqual(events, ["mode"]);
});

test("translated or replaced options redraw the buttons", async () => {
  $("mode").options[0].textContent = "Fenster";
  await settle();
  assert.equal(box("mode").children[0].textContent, "Fenster");
  const option = document.createElement("option");
  option.value = "borderless";
  option.textContent = "Borderless";
  $("mode").append(option);
  $("mode").setAttribute("aria-label", "Anzeigemodus");
  await settle();
  assert.deepEqual(drawn("mode").map((b) => b.text), ["Fenster", "Full screen", "Borderless"]);
  assert.equal(box("mode").getAttribute("aria-label"), "Anzeigemodus");
});

test("a value set in code stays stale on the buttons until syncMirrors", async () => {
  $("scale").value = "1280x720";
  await settle();
  assert.deepEqual(drawn("scale").map((b) => b.on), [true, false, false]);
  syncMirrors();
  assert.deepEqual(drawn("scale").map((b) => b.on), [false, true, false]);
});

test("the focus stays on the entry it was on when the buttons are drawn again", async () => {
  const entries = () => [...box("scale").children];
  $("scale").value = "auto";
  syncMirrors();
  // A click focuses the button it lands on, as in the window.
  entries()[1].focus();
  entries()[1].click();
  // A pick: the next Tab goes on from the picked entry, not from the list's start.
  assert.equal(document.activeElement, entries()[1]);
  assert.equal(entries()[1].classList.contains("is-on"), true);
  // Retranslated while the focus rests on an entry that is not picked.
  $("scale").value = "auto";
  syncMirrors();
  entries()[1].focus();
  $("scale").options[1].textContent = "1280 x 720";
  await settle();
  assert.equal(document.activeElement, entries()[1]);
  // Without the focus in the box, a redraw takes it nowhere.
  $("mode").focus();
  syncMirrors();
  assert.equal(document.activeElement, $("mode"));
});
