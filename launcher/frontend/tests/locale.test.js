import { test } from "node:test";
import assert from "node:assert/strict";
import {
  FALLBACK_LOCALE,
  SUPPORTED_LOCALES,
  flattenKeys,
  interpolate,
  isSupportedLocale,
  lookup,
  matchLocale,
  resolveLocale,
} from "../locale.js";

test("matchLocale maps a tag to a supported code through its likely subtags", () => {
  const cases = [
    ["en-US", "en"],
    ["es-MX", "es"],
    ["es-419", "es"],
    ["pt-BR", "pt"],
    ["pt-PT", "pt"],
    ["zh-TW", "zh-Hant"],
    ["zh-HK", "zh-Hant"],
    ["zh-Hant", "zh-Hant"],
    ["zh-Hant-CN", "zh-Hant"],
    ["zh-CN", null], // Simplified: the game only had Traditional Chinese
    ["zh", null],
    ["zh-SG", null],
    ["ja-JP", "ja"],
    ["cs", "cs"],
    ["CS-cz", "cs"],
    ["nl-NL", null],
    ["sv", null],
    ["", null],
    ["not a tag", null],
    ["en_US", null],
    [null, null],
    [42, null],
  ];
  for (const [tag, want] of cases) assert.equal(matchLocale(tag), want, `tag ${JSON.stringify(tag)}`);
});

test("resolveLocale takes the first tag that matches and falls back to English", () => {
  const cases = [
    [["zh-CN", "ja-JP"], "ja"],
    [["zh-TW"], "zh-Hant"],
    [["zh"], "en"],
    [["es-419"], "es"],
    [["pt-BR"], "pt"],
    [["nl", "x-bad tag", "de-AT", "fr"], "de"],
    [["@@"], "en"],
    [[], "en"],
    [undefined, "en"],
    [null, "en"],
    [["sv", "nb"], "en"],
  ];
  for (const [tags, want] of cases) assert.equal(resolveLocale(tags), want, `tags ${JSON.stringify(tags)}`);
  assert.equal(FALLBACK_LOCALE, "en");
});

test("the thirteen locales are listed in selector order with their own names", () => {
  assert.deepEqual(
    SUPPORTED_LOCALES.map((l) => l.code),
    ["en", "cs", "de", "es", "fr", "hu", "it", "ja", "ko", "pl", "pt", "ru", "zh-Hant"],
  );
  assert.equal(SUPPORTED_LOCALES.find((l) => l.code === "zh-Hant").name, "繁體中文");
  for (const [code, want] of [["de", true], ["zh-Hant", true], ["fr-FR", false], ["DE", false], ["zh-hant", false], ["auto", false], [undefined, false]]) {
    assert.equal(isSupportedLocale(code), want, `code ${code}`);
  }
});

test("lookup steps through nested groups and gives undefined for any missing step", () => {
  const messages = { nav: { play: "Play" }, diagnostic: { kind: { gameLog: "Game log" } }, gap: null };
  const cases = [
    ["nav.play", "Play"],
    ["diagnostic.kind.gameLog", "Game log"],
    ["nav", messages.nav],
    ["nav.missing", undefined],
    ["nav.play.deeper", undefined],
    ["gap.inside", undefined],
    ["missing.key", undefined],
    ["nav.toString", undefined],
    ["constructor", undefined],
  ];
  for (const [key, want] of cases) assert.equal(lookup(messages, key), want, `key ${key}`);
  assert.equal(lookup(null, "nav.play"), undefined);
});

test("interpolate fills known placeholders and leaves the others as they are", () => {
  const cases = [
    ["{browser} · {place}", { browser: "Chrome" }, "Chrome · {place}"],
    ["Saved: {path} ({size})", { path: "/tmp/x.zip", size: "12 kB" }, "Saved: /tmp/x.zip (12 kB)"],
    ["{count} online", { count: 0 }, "0 online"],
    ["{a}{a}", { a: "x" }, "xx"],
    ["{not-a-name} {ok}", { ok: 1 }, "{not-a-name} 1"],
    ["{ spaced }", { spaced: "no" }, "{ spaced }"],
    ["{toString}", {}, "{toString}"],
    ["{name}", { name: "$& and $1" }, "$& and $1"],
    ["plain", undefined, "plain"],
    ["{x}", undefined, "{x}"],
    ["{x}", null, "{x}"],
  ];
  for (const [text, vars, want] of cases) assert.equal(interpolate(text, vars), want, `text ${text}`);
  assert.equal(interpolate("{a} and {b}"), "{a} and {b}");
});

test("flattenKeys lists every leaf as a dotted key in the object's own order", () => {
  const messages = { b: "1", a: { y: "2", x: { deep: "3" } }, c: null };
  assert.deepEqual(flattenKeys(messages), ["b", "a.y", "a.x.deep", "c"]);
  assert.deepEqual(flattenKeys({ k: "v" }, "root."), ["root.k"]);
});
