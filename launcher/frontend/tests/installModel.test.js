import { test } from "node:test";
import assert from "node:assert/strict";
import { checkLine, chooseGameLanguage, dlcRows, editionReport, fileName, isInstalled } from "../installModel.js";
import { defaultGameLanguage, gameLanguageName } from "../gameLanguages.js";
import { createState } from "../controllerState.js";

test("the game language preselected for a folder and a launcher locale", () => {
  const cases = [
    [["ESM", "INT"], "es", "ESM"],
    [["ESN", "ESM"], "es", "ESN"],
    [["DEU", "INT"], "fr", "INT"],
    [["DEU", "FRA"], "ja", "DEU"],
    [["CHN", "INT"], "zh-Hant", "CHN"],
    [["INT"], "xx", "INT"],
    [[], "en", null],
    [undefined, "en", null],
  ];
  for (const [available, locale, expected] of cases) {
    assert.equal(defaultGameLanguage(available, locale), expected, `${available} ${locale}`);
  }
  assert.equal(gameLanguageName("PTB"), "Português (Brasil)");
  assert.equal(gameLanguageName("XYZ"), "XYZ");
  assert.equal(gameLanguageName("toString"), "toString");
});

test("only the player's own pick survives a change of folder", () => {
  const cases = [
    // chosen, previous, chosen by the player, folder languages, locale -> language, still chosen
    ["pick kept", "FRA", true, ["INT", "FRA"], "en", "FRA", true],
    ["pick gone", "FRA", true, ["INT", "DEU"], "de", "DEU", false],
    ["default follows locale", "INT", false, ["INT", "DEU"], "de", "DEU", false],
    ["no languages", "FRA", true, [], "en", "FRA", true],
  ];
  for (const [name, language, chosen, languages, locale, expected, stillChosen] of cases) {
    const state = { ...createState(), gameLanguage: language, gameLanguageChosen: chosen, gameCheck: { status: "ok", languages } };
    assert.deepEqual(chooseGameLanguage(state, locale), languages, name);
    assert.equal(state.gameLanguage, expected, name);
    assert.equal(state.gameLanguageChosen, stillChosen, name);
  }
});

test("the check line: hidden without a check, ok only for a supported edition", () => {
  assert.equal(checkLine(null), null);
  assert.equal(checkLine({}), null);
  const wrong = { status: "wrongGame", titleId: "41560817" };
  assert.deepEqual(checkLine(wrong), { state: "error", key: "install.wrongGame", vars: wrong });
  assert.equal(checkLine({ status: "ok", mediaId: "1" }).state, "ok");
  assert.equal(isInstalled({ gameCheck: { status: "ok" } }), true);
  assert.equal(isInstalled({ gameCheck: wrong }), false);
  assert.equal(isInstalled({ gameCheck: null }), false);
});

test("the edition report is five English lines", () => {
  const check = { status: "unsupportedVersion", mediaId: "2B7C41A9", xexSha256: "ab", imageSha256: "cd", languages: ["DEU", "INT"] };
  assert.equal(
    editionReport(check, "0.3.1"),
    "Media ID: 2B7C41A9\ndefault.xex SHA-256: ab\nImage SHA-256 (after the header): cd\nLanguages: DEU, INT\nLauncher: 0.3.1",
  );
  for (const languages of [[], undefined]) {
    assert.match(editionReport({ ...check, languages }, "0.3.1"), /^Languages: none found$/m);
  }
});

test("the file name of a content package path", () => {
  const cases = [
    ["/home/ada/Ashen Veil.pkg", "Ashen Veil.pkg"],
    ["C:\\Games\\dlc\\tide.bin", "tide.bin"],
    ["mixed/dir\\file", "file"],
    ["plain", "plain"],
  ];
  for (const [path, expected] of cases) assert.equal(fileName(path), expected, path);
});

test("content rows: installing first, states per entry, others last", () => {
  const content = {
    entries: [
      { id: "ashenVeil", status: "ready" },
      { id: "ironBastion", status: "installed" },
      { id: "emberCrown", status: "needsRuntime" },
      { id: "tempestFields", status: "unsupported" },
      { id: "arenaSurge", status: "notInstalled" },
    ],
    otherPackages: 2,
  };
  const rows = dlcRows(content, "tide.pkg");
  assert.deepEqual(
    rows.map((row) => [row.state, row.name.key ?? row.name.text, row.detail.key, row.removeId]),
    [
      ["progress", "tide.pkg", "install.dlcStatus.installing", null],
      ["ok", "install.dlcNames.ashenVeil", "install.dlcStatus.ready", "ashenVeil"],
      ["ok", "install.dlcNames.ironBastion", "install.dlcStatus.installed", "ironBastion"],
      ["pending", "install.dlcNames.emberCrown", "install.dlcStatus.needsRuntime", "emberCrown"],
      ["warn", "install.dlcNames.tempestFields", "install.dlcStatus.unsupported", "tempestFields"],
      ["warn", "install.dlcNames.arenaSurge", "install.dlcStatus.notInstalled", null],
      ["ok", "install.dlcOthers", "install.dlcOthersCount", null],
    ],
  );
  assert.deepEqual(rows.at(-1).detail.vars, { count: 2 });
  const cases = [
    ["unreadable state", null, null, []],
    ["unreadable state while installing", null, "a.pkg", ["progress"]],
    ["no others", { entries: [], otherPackages: 0 }, null, []],
    ["bad entries", { entries: [null, { status: "ready" }], otherPackages: "x" }, null, []],
  ];
  for (const [name, value, installing, states] of cases) {
    assert.deepEqual(dlcRows(value, installing).map((row) => row.state), states, name);
  }
});
