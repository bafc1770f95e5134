// The on-screen keyboard in jsdom: keys a field's rule allows, the working
// text and its limit, shift, pages and the focus, and what reaches the field.
import { test } from "node:test";
import assert from "node:assert/strict";
import { JSDOM } from "jsdom";
import { TEXT_RULES } from "../textRules.js";
import { PAGES, PAGE_ORDER, applyKey, isKeyboardOpen, openKeyboard, pressKeyboardKey, shifted, turnKeyboardPage } from "../virtualKeyboard.js";

const dom = new JSDOM(`<!doctype html><body>
  <label class="field"><span>Gamertag</span><input id="tag" type="text" maxlength="15"></label>
  <label class="field"><span>Name</span><input id="name" type="text" maxlength="5"></label>
  <input id="free" type="text">
</body>`);
const { document } = dom.window;
const $ = (id) => document.getElementById(id);
const t = (key) => ({ "gamepad.space": "Space", "gamepad.cancel": "Cancel", "gamepad.done": "Done" })[key] ?? key;

const keyOf = (id) => [...document.querySelectorAll(".vkbd-key")].find((k) => k.dataset.vk === id);
const display = () => document.querySelector(".vkbd-display");
const focused = () => document.activeElement?.dataset?.vk ?? document.activeElement?.id;
const charKeys = () => [...document.querySelectorAll(".vkbd-row.is-chars .vkbd-key")];
const labels = () => charKeys().map((k) => k.textContent).join("");
const enabledChars = () => charKeys().filter((k) => !k.disabled).map((k) => k.dataset.vk).join("");
const click = (id) => keyOf(id).click();
const type = (...ids) => ids.forEach(click);

// Opens on a field with the given value; every test closes what it opened.
function open(id, value, options = {}) {
  const input = $(id);
  input.value = value;
  const seen = { inputs: 0, changes: 0 };
  input.oninput = () => (seen.inputs += 1);
  openKeyboard(input, { t, onChange: () => (seen.changes += 1), ...options });
  return seen;
}

test("shifted types one character in the shift state's case", () => {
  const cases = [["a", false, "a"], ["a", true, "A"], ["é", true, "É"], ["ß", true, "ß"], ["¿", true, "¿"], ["1", true, "1"], ["œ", true, "Œ"]];
  for (const [ch, shift, want] of cases) assert.equal(shifted(ch, shift), want, `${ch} ${shift}`);
});

test("applyKey adds within the limit and the rule, and delete removes one character", () => {
  const { gamertag, code } = TEXT_RULES;
  const cases = [
    ["", "a", {}, "a"],
    ["", "a", { shift: true }, "A"],
    ["ab", "space", {}, "ab "],
    ["abc", "d", { maxLength: 3 }, "abc"],
    ["ab", "d", { maxLength: 3 }, "abd"],
    ["", "1", { rule: gamertag, maxLength: 15 }, ""],
    ["A", "1", { rule: gamertag, maxLength: 15 }, "A1"],
    ["A ", "space", { rule: gamertag, maxLength: 15 }, "A "],
    ["A", "é", { rule: gamertag, maxLength: 15 }, "A"],
    ["12", "a", { rule: code, maxLength: 6 }, "12"],
    ["abc", "delete", { maxLength: 1, rule: code }, "ab"],
    ["", "delete", {}, ""],
    ["a😀", "delete", {}, "a"],
    ["😀😀", "x", { maxLength: 3 }, "😀😀x"],
    ["😀😀😀", "x", { maxLength: 3 }, "😀😀😀"],
  ];
  for (const [text, key, options, want] of cases) assert.equal(applyKey(text, key, options), want, `${text} + ${key}`);
  assert.deepEqual(PAGE_ORDER, ["letters", "symbols", "accents"]);
  assert.equal(PAGES.symbols[3], "&%$+=*'\"~|");
});

test("an empty field opens with shift on, capitals until shift goes off, and a count of 0/64", () => {
  const seen = open("free", "");
  assert.equal(isKeyboardOpen(), true);
  const root = document.querySelector(".vkbd");
  assert.equal(root.getAttribute("role"), "dialog");
  assert.equal(root.getAttribute("aria-modal"), "true");
  assert.equal(document.querySelector(".vkbd-title").textContent, "");
  assert.equal(display().dataset.count, "0/64");
  assert.equal(keyOf("shift").classList.contains("is-on"), true);
  assert.equal(labels().slice(10, 20), "QWERTYUIOP");
  assert.equal(focused(), "q"); // first key past the digits
  assert.equal(seen.changes, 1);
  type("h", "i", "space", "j");
  assert.equal(display().textContent, "HI J");
  click("shift");
  assert.equal(keyOf("shift").classList.contains("is-on"), false);
  assert.equal(labels().slice(10, 20), "qwertyuiop");
  type("k", "delete", "delete");
  assert.equal(display().textContent, "HI ");
  assert.equal(display().dataset.count, "3/64");
  click("cancel");
  assert.equal(isKeyboardOpen(), false);
  assert.equal(document.querySelector(".vkbd"), null);
  assert.equal($("free").value, "");
  assert.equal(seen.inputs, 0);
  assert.equal(seen.changes, 2);
  assert.equal(document.activeElement, $("free"));
});

test("the bottom row is in its order with its labels, and Cancel is the pad's back", () => {
  open("tag", "Ada", { rule: TEXT_RULES.gamertag });
  const bottom = [...document.querySelectorAll(".vkbd-row:not(.is-chars) .vkbd-key")];
  assert.deepEqual(bottom.map((k) => [k.dataset.vk, k.textContent, k.classList.contains("is-wide")]), [
    ["shift", "⇧", false],
    ["symbols", "#+=", false],
    ["accents", "áé", false],
    ["space", "Space", true],
    ["delete", "⌫", false],
    ["cancel", "Cancel", true],
    ["done", "Done", true],
  ]);
  assert.equal(keyOf("cancel").hasAttribute("data-pad-back"), true);
  assert.equal(document.querySelector(".vkbd-title").textContent, "Gamertag");
  assert.equal(keyOf("shift").classList.contains("is-on"), false); // the field has text
  assert.ok(bottom.every((k) => k.type === "button" && k.classList.contains("vkbd-key")));
  pressKeyboardKey("cancel");
  assert.equal(isKeyboardOpen(), false);
});

test("a field's rule disables the keys it never accepts, and with them whole pages", () => {
  const cases = [
    // rule, enabled letters-page keys, symbols open, accents open, space open, first focus
    [TEXT_RULES.code, "1234567890", false, false, false, "shift"],
    [TEXT_RULES.email, PAGES.letters.join(""), true, false, false, "q"],
    [TEXT_RULES.gamertag, PAGES.letters.join(""), false, false, true, "q"],
    [null, PAGES.letters.join(""), true, true, true, "q"],
  ];
  for (const [rule, letters, symbols, accents, space, first] of cases) {
    open("free", "", { rule });
    assert.equal(enabledChars(), letters);
    assert.equal(keyOf("symbols").disabled, !symbols);
    assert.equal(keyOf("accents").disabled, !accents);
    assert.equal(keyOf("space").disabled, !space);
    assert.equal(focused(), first);
    // A disabled key does nothing, however it is reached.
    keyOf("a").click();
    if (!space) pressKeyboardKey("space");
    if (!accents) pressKeyboardKey("accents");
    assert.equal(display().textContent, rule === TEXT_RULES.code ? "" : "A");
    assert.equal(charKeys()[10].dataset.vk, "q");
    click("cancel");
  }
});

test("the shoulders turn through the pages that can open, wrapping at both ends", () => {
  open("free", "x", { rule: TEXT_RULES.email });
  const pages = [];
  for (let i = 0; i < 3; i += 1) {
    turnKeyboardPage(1);
    pages.push(charKeys()[10].dataset.vk);
  }
  assert.deepEqual(pages, ["-", "q", "-"]);
  assert.equal(keyOf("symbols").textContent, "ABC");
  turnKeyboardPage(-1);
  assert.equal(keyOf("symbols").textContent, "#+=");
  click("cancel");

  open("free", "x");
  const all = [];
  for (let i = 0; i < 4; i += 1) {
    turnKeyboardPage(-1);
    all.push(charKeys()[0].dataset.vk);
  }
  assert.deepEqual(all, ["á", "1", "1", "á"]);
  assert.equal(keyOf("accents").textContent, "ABC");
  // The page keys go to their page and back.
  click("accents");
  assert.equal(charKeys()[0].dataset.vk, "1");
  click("symbols");
  assert.equal(charKeys()[10].dataset.vk, "-");
  click("symbols");
  assert.equal(charKeys()[10].dataset.vk, "q");
  click("cancel");
});

test("a page change keeps the focus at its position, or the nearest enabled key", () => {
  open("free", "x");
  charKeys()[26].focus(); // third row, seventh key: "j"
  assert.equal(focused(), "j");
  keyOf("symbols").focus();
  click("symbols");
  assert.equal(focused(), "symbols"); // the focus was on the page key
  click("symbols");
  charKeys()[26].focus();
  turnKeyboardPage(1);
  assert.equal(focused(), "{");
  turnKeyboardPage(1);
  assert.equal(focused(), "æ"); // the third row is shorter on this page
  charKeys()[36].focus(); // the last accents key
  turnKeyboardPage(1); // letters have 36 keys: clamped to the last, "m"
  assert.equal(focused(), "m");
  // Shift redraws the keys; the focus stays on the same one.
  click("shift");
  assert.equal(focused(), "m");
  assert.equal(document.activeElement.textContent, "M");
  charKeys()[12].focus();
  click("shift");
  assert.equal(focused(), "e");
  assert.equal(document.activeElement.textContent, "e");
  click("cancel");

  // Digits only: from "j" the nearest enabled key is "0", the earlier of equals.
  open("free", "1", { rule: TEXT_RULES.code });
  charKeys()[26].disabled = false; // standing for a focus left on a key
  charKeys()[26].focus();
  turnKeyboardPage(1); // no other page opens: letters again
  assert.equal(focused(), "0");
  click("cancel");
});

test("shift stays on while typing, and characters without a capital type themselves", () => {
  open("free", "");
  turnKeyboardPage(-1); // accents
  type("ß", "é", "¿");
  assert.equal(display().textContent, "ßÉ¿");
  assert.equal(keyOf("shift").classList.contains("is-on"), true);
  click("cancel");
});

test("the limit is the rule's, else the field's maximum length", () => {
  const cases = [
    ["name", null, "a", "AAAAA", "5/5"],
    ["tag", TEXT_RULES.gamertag, "a", "A".repeat(15), "15/15"],
    ["tag", TEXT_RULES.code, "1", "111111", "6/6"],
  ];
  for (const [id, rule, key, want, count] of cases) {
    open(id, "", { rule });
    for (let i = 0; i < 20; i += 1) click(key);
    assert.equal(display().textContent, want, id);
    assert.equal(display().dataset.count, count);
    click("cancel");
  }
  // A gamertag cannot start with a digit or hold two spaces in a row.
  open("tag", "", { rule: TEXT_RULES.gamertag });
  type("1", "a", "space", "space", "2");
  assert.equal(display().textContent, "A 2");
  click("cancel");
});

test("Done writes a changed text and fires input once; an unchanged one fires nothing", () => {
  let seen = open("tag", "Ada", { rule: TEXT_RULES.gamertag });
  click("done");
  assert.equal(seen.inputs, 0);
  assert.equal($("tag").value, "Ada");

  seen = open("tag", "Ada", { rule: TEXT_RULES.gamertag });
  type("m", "delete", "delete", "m");
  assert.equal($("tag").value, "Ada"); // the field waits for Done
  pressKeyboardKey("done");
  assert.equal($("tag").value, "Adm");
  assert.equal(seen.inputs, 1);
  assert.equal(document.activeElement, $("tag"));
});

test("Escape closes without saving, and a second keyboard is not opened", () => {
  const seen = open("free", "abc");
  type("d");
  openKeyboard($("name"), { t });
  assert.equal(document.querySelectorAll(".vkbd").length, 1);
  assert.equal(document.querySelector(".vkbd-display").textContent, "abcd");
  const behind = [];
  document.addEventListener("keydown", (e) => behind.push(e.key), { once: true });
  document.activeElement.dispatchEvent(new dom.window.KeyboardEvent("keydown", { key: "Escape", bubbles: true }));
  assert.equal(isKeyboardOpen(), false);
  assert.deepEqual(behind, []); // the dialogs behind do not answer it too
  assert.equal($("free").value, "abc");
  assert.equal(seen.inputs, 0);
  // With nothing open the calls do nothing.
  pressKeyboardKey("done");
  turnKeyboardPage(1);
});
