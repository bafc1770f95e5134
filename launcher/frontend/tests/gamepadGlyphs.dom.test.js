// The button pictures: each family's marks and colours, by position.
import { test } from "node:test";
import assert from "node:assert/strict";
import { JSDOM } from "jsdom";
import { glyph } from "../gamepadGlyphs.js";

const { document } = new JSDOM("<!doctype html><body></body>").window;

function parse(markup) {
  const holder = document.createElement("span");
  holder.innerHTML = markup;
  assert.equal(holder.children.length, 1, markup);
  return holder.firstElementChild;
}

const letterOf = (svg) => svg.querySelector("text")?.textContent ?? null;
const ringColour = (svg) => svg.querySelector("circle").getAttribute("stroke");

test("face buttons carry each family's letter or symbol in its colour", () => {
  const cases = [
    ["xbox", "south", "A", "#6cbf3b"],
    ["xbox", "east", "B", "#e2473b"],
    ["xbox", "west", "X", "#3d8ee8"],
    ["xbox", "north", "Y", "#f2c230"],
    ["nintendo", "south", "B", "#ece6da"],
    ["nintendo", "east", "A", "#ece6da"],
    ["nintendo", "west", "Y", "#ece6da"],
    ["nintendo", "north", "X", "#ece6da"],
    ["playstation", "south", null, "#7aa7e8"],
    ["playstation", "east", null, "#e8707a"],
    ["playstation", "west", null, "#d08bd8"],
    ["playstation", "north", null, "#4fc7a0"],
  ];
  for (const [family, button, letter, colour] of cases) {
    const svg = parse(glyph(family, button));
    assert.equal(svg.getAttribute("viewBox"), "0 0 24 24");
    assert.equal(svg.getAttribute("aria-hidden"), "true");
    assert.equal(svg.querySelector("circle").getAttribute("fill"), "#16181b");
    assert.equal(letterOf(svg), letter, `${family} ${button}`);
    assert.equal(ringColour(svg), colour, `${family} ${button}`);
    if (letter) assert.equal(svg.querySelector("text").getAttribute("fill"), colour);
  }
});

test("PlayStation symbols are a cross, a ring, a square and a triangle", () => {
  const shape = (button) => {
    const svg = parse(glyph("playstation", button));
    return [...svg.children].slice(1).map((e) => e.tagName.toLowerCase() + (e.getAttribute("d") ?? e.getAttribute("r") ?? e.getAttribute("width")));
  };
  assert.deepEqual(shape("south"), ["pathM8 8L16 16M16 8L8 16"]);
  assert.deepEqual(shape("east"), ["circle4.6"]);
  assert.deepEqual(shape("west"), ["rect8"]);
  assert.deepEqual(shape("north"), ["pathM12 7.2L17 15.8L7 15.8Z"]);
});

test("generic face buttons fill the dot at their own position", () => {
  const at = { north: "12,6.5", east: "17.5,12", south: "12,17.5", west: "6.5,12" };
  for (const button of Object.keys(at)) {
    const svg = parse(glyph("generic", button));
    const dots = [...svg.querySelectorAll("circle")].slice(1);
    assert.equal(dots.length, 4);
    const filled = dots.filter((d) => d.getAttribute("fill") === "#ece6da").map((d) => `${d.getAttribute("cx")},${d.getAttribute("cy")}`);
    assert.deepEqual(filled, [at[button]], button);
    assert.equal(ringColour(svg), "#a29c90");
  }
});

test("shoulders and the menu button follow the family; unknown ones fall back", () => {
  const cases = [
    ["xbox", "previous", "LB"],
    ["xbox", "next", "RB"],
    ["playstation", "previous", "L1"],
    ["playstation", "next", "R1"],
    ["nintendo", "previous", "L"],
    ["nintendo", "next", "R"],
    ["generic", "previous", "L1"],
    ["steam", "next", "R1"],
  ];
  for (const [family, button, label] of cases) {
    const svg = parse(glyph(family, button));
    assert.equal(svg.getAttribute("viewBox"), "0 0 34 20");
    assert.equal(letterOf(svg), label, `${family} ${button}`);
  }
  const lines = (family) => parse(glyph(family, "start")).querySelector("path").getAttribute("d");
  assert.equal(lines("xbox"), "M7.5 8.5H16.5M7.5 12H16.5M7.5 15.5H16.5");
  assert.equal(lines("nintendo"), "M12 7.5V16.5M7.5 12H16.5");
  assert.equal(glyph("unknown", "south"), glyph("generic", "south"));
  assert.equal(glyph("xbox", "select"), "");
  assert.equal(glyph("xbox", "guide"), "");
});
