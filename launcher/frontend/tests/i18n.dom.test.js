// The localisation module against a real document (jsdom) and the real locale files.
import { test, beforeEach } from "node:test";
import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import { JSDOM } from "jsdom";

const dom = new JSDOM(`<!doctype html><html lang="en"><head><title>Tolva Launcher</title></head><body>
  <nav data-i18n-attr="aria-label:a11y.sections"><span id="play" data-i18n="nav.play"></span></nav>
  <p id="help" data-i18n="install.gameFolderHelp"></p>
  <h1 id="welcome" data-i18n="welcome.title"></h1>
  <input id="path" data-i18n-attr="placeholder : install.noFolder , aria-label:install.gameFolder,broken">
  <p id="version"></p>
</body></html>`);
globalThis.document = dom.window.document;
const languages = { list: ["en-US"] };
Object.defineProperty(globalThis, "navigator", {
  configurable: true,
  value: { get languages() { return languages.list; }, get language() { return languages.list[0]; } },
});

const fromDisk = (code) => JSON.parse(readFileSync(new URL(`../locales/${code}.json`, import.meta.url), "utf8"));
const served = new Map();
const requests = [];
globalThis.fetch = async (url) => {
  requests.push(url);
  const code = /^locales\/(.+)\.json$/.exec(url)?.[1];
  if (!served.has(code)) return { ok: false, status: 404, json: async () => ({}) };
  return { ok: true, status: 200, json: async () => structuredClone(served.get(code)) };
};

const logged = { warn: [], error: [] };
console.warn = (...args) => logged.warn.push(args.join(" "));
console.error = (...args) => logged.error.push(String(args[0]));

const i18n = await import("../i18n.js");
const $ = (id) => document.getElementById(id);

beforeEach(() => {
  served.clear();
  for (const code of ["en", "de", "ja", "zh-Hant"]) served.set(code, fromDisk(code));
  requests.length = 0;
  logged.warn.length = 0;
  logged.error.length = 0;
  languages.list = ["en-US"];
});

test("t falls back to the key, with a warning, before any messages are loaded", () => {
  assert.equal(i18n.t("nav.play"), "nav.play");
  assert.deepEqual(logged.warn, ["Missing translation key: nav.play"]);
});

test("initI18n loads English first, then translates the page for the system's language", async () => {
  languages.list = ["zh-CN", "ja-JP"];
  await i18n.initI18n("auto");
  assert.deepEqual(requests, ["locales/en.json", "locales/ja.json"]);
  assert.equal(i18n.getPreference(), "auto");
  assert.equal(i18n.getLocale(), "ja");
  assert.equal(i18n.systemLocale(), "ja");
  assert.equal($("play").textContent, fromDisk("ja").nav.play);
  assert.equal(document.documentElement.lang, "ja");
  assert.equal(document.title, fromDisk("ja").meta.title);
});

test("rich placeholders become elements; other text never becomes markup", async () => {
  await i18n.setPreference("en");
  const help = $("help");
  assert.equal(help.querySelectorAll("code").length, 1);
  assert.equal(help.querySelector("code").textContent, "default.xex");
  assert.equal(help.textContent, fromDisk("en").install.gameFolderHelp.replace("{file}", "default.xex"));
  assert.equal($("welcome").innerHTML, "Set up your <em>player</em>");

  served.get("de").install.gameFolderHelp = "<b>Ordner</b> mit {file} und {other}";
  await i18n.setPreference("de");
  assert.equal(help.querySelectorAll("code").length, 1, "the element is cleared before it is filled again");
  assert.equal(help.querySelector("b"), null);
  assert.equal(help.textContent, "<b>Ordner</b> mit default.xex und {other}");
  assert.equal($("welcome").querySelector("em").textContent, fromDisk("de").welcome.titlePlayer);
});

test("data-i18n-attr sets each listed attribute and skips malformed pairs", async () => {
  await i18n.setPreference("en");
  assert.equal($("path").getAttribute("placeholder"), "No folder chosen");
  assert.equal($("path").getAttribute("aria-label"), "Game files");
  assert.equal($("path").hasAttribute("broken"), false);
  assert.equal(document.querySelector("nav").getAttribute("aria-label"), "Sections");
});

test("a preference that is not a supported code counts as auto", async () => {
  languages.list = ["de-AT"];
  await i18n.setPreference("fr-FR");
  assert.equal(i18n.getPreference(), "auto");
  assert.equal(i18n.getLocale(), "de");
  await i18n.setPreference("zh-Hant");
  assert.equal(i18n.getPreference(), "zh-Hant");
  assert.equal(document.documentElement.lang, "zh-Hant");
});

test("a language that fails to load leaves the page in English and keeps the choice", async () => {
  await i18n.setPreference("ko");
  assert.equal(i18n.getPreference(), "ko");
  assert.equal(i18n.getLocale(), "en");
  assert.equal($("play").textContent, "Play");
  assert.match(logged.error[0], /ko.*404/);
});

test("t reads the active language, then English, and names a gap instead of a blank", async () => {
  delete served.get("de").nav.saves;
  served.get("de").nav.install = null;
  await i18n.setPreference("de");
  assert.equal(i18n.t("nav.play"), fromDisk("de").nav.play);
  assert.equal(i18n.t("nav.saves"), "Saves");
  assert.equal(i18n.t("nav.install"), "Installation");
  assert.equal(i18n.t("install.dlcOthersCount", { count: 3 }), fromDisk("de").install.dlcOthersCount.replace("{count}", "3"));
  assert.deepEqual(logged.warn, []);
  assert.equal(i18n.t("nav"), "nav");
  assert.equal(i18n.t("no.such.key"), "no.such.key");
  assert.deepEqual(logged.warn, ["Missing translation key: nav", "Missing translation key: no.such.key"]);
});

test("listeners hear every change in registration order until removed", async () => {
  const heard = [];
  const first = i18n.onLocaleChange((locale) => heard.push(`first ${locale} ${$("play").textContent}`));
  i18n.onLocaleChange(() => {
    throw new Error("a faulty listener");
  });
  const last = i18n.onLocaleChange((locale) => heard.push(`last ${locale}`));
  await i18n.setPreference("de");
  first();
  await i18n.setPreference("en");
  last();
  await i18n.setPreference("ja");
  assert.deepEqual(heard, [`first de ${fromDisk("de").nav.play}`, "last de", "last en"]);
  assert.equal(logged.error.length, 3);
});

test("initI18n rejects when English cannot be loaded", async () => {
  served.delete("en");
  await assert.rejects(i18n.initI18n("de"), /en.*404/);
});
