import { test } from "node:test";
import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import { SUPPORTED_LOCALES, flattenKeys, lookup, placeholders } from "../locale.js";

const load = (code) => JSON.parse(readFileSync(new URL(`../locales/${code}.json`, import.meta.url), "utf8"));
const files = new Map(SUPPORTED_LOCALES.map(({ code }) => [code, load(code)]));
const english = files.get("en");
const englishKeys = flattenKeys(english);
const placeholderSet = (text) => [...new Set(placeholders(text))].sort().join(",");

test("English holds 587 keys, each a non-empty text", () => {
  assert.equal(englishKeys.length, 587);
  assert.equal(new Set(englishKeys).size, 587);
  for (const key of englishKeys) {
    const text = lookup(english, key);
    assert.equal(typeof text, "string", key);
    assert.notEqual(text.trim(), "", key);
  }
});

test("every locale file has exactly the English keys, each a non-empty text", () => {
  for (const [code, messages] of files) {
    const keys = flattenKeys(messages);
    const missing = englishKeys.filter((key) => typeof lookup(messages, key) !== "string");
    const extra = keys.filter((key) => typeof lookup(english, key) !== "string");
    assert.deepEqual({ missing, extra }, { missing: [], extra: [] }, code);
    for (const key of keys) assert.notEqual(lookup(messages, key).trim(), "", `${code} ${key}`);
  }
});

test("every key carries the same placeholders in every language", () => {
  for (const [code, messages] of files) {
    const differing = englishKeys.filter(
      (key) => placeholderSet(lookup(messages, key) ?? "") !== placeholderSet(lookup(english, key)),
    );
    assert.deepEqual(differing, [], code);
  }
});

// Texts always go into the page as text, so markup in a translation would show as such.
test("no text carries markup", () => {
  for (const [code, messages] of files) {
    const marked = flattenKeys(messages).filter((key) => /<\/?[a-z]|&[a-z#0-9]+;/i.test(lookup(messages, key)));
    assert.deepEqual(marked, [], code);
  }
});

test("English keeps the texts the pages quote", () => {
  const quoted = {
    "meta.title": "Tolva Launcher",
    "rail.systemLanguage": "System ({name})",
    "rail.launcherVersion": "Launcher {version}",
    "rail.runtimeVersion": "Runtime ReXGlue {version}",
    "install.gameFolderHelp":
      "The folder of your Dunmere 3 dump (the one that contains {file}) or its disc image (.iso). You can also drop either here.",
    "welcome.title": "Set up your {player}",
    "welcome.titlePlayer": "player",
    "releaseNotes.title": "What's new in {version}",
    "graphics.gpuDiscrete": "dedicated",
    "graphics.gpuIntegrated": "integrated",
  };
  for (const [key, text] of Object.entries(quoted)) assert.equal(lookup(english, key), text, key);
});
