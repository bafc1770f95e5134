// The main document, its style sheets, fonts and pictures as shipped files.
import { test } from "node:test";
import assert from "node:assert/strict";
import { existsSync, readFileSync } from "node:fs";
import { join } from "node:path";
import { JSDOM } from "jsdom";
import { flattenKeys, lookup } from "../locale.js";
import { ROOT, assetPath } from "./harness.js";

const html = readFileSync(join(ROOT, "index.html"), "utf8");
const { document } = new JSDOM(html).window;
const english = JSON.parse(readFileSync(join(ROOT, "locales/en.json"), "utf8"));
const $ = (selector) => document.querySelector(selector);

test("the document loads its three style sheets in order and one module script at the end", () => {
  assert.deepEqual(
    [...document.querySelectorAll("link[rel=stylesheet]")].map((link) => link.getAttribute("href")),
    ["fonts/fonts.css", "styles.css", "runes.css"],
  );
  const scripts = [...document.querySelectorAll("script")];
  assert.deepEqual(scripts.map((s) => [s.type, s.getAttribute("src")]), [["module", "main.js"]]);
  assert.equal(document.body.lastElementChild, scripts[0]);
  assert.equal(/\son[a-z]+=/i.test(html), false, "no inline handlers");
  assert.equal(document.title, "Tolva Launcher");
});

// Every module a page's script imports is asked for at once, not one level of imports after another.
for (const [page, script] of [["index.html", "main.js"], ["update.html", "updateWindow.js"]]) {
  test(`${page} preloads every module ${script} imports, and no other`, () => {
    const modules = new Set();
    const walk = (file) => {
      for (const found of readFileSync(join(ROOT, file), "utf8").matchAll(/(?:^|\s)(?:import|export)\s[^;]*?from\s+"\.\/([^"]+)"|import\s+"\.\/([^"]+)"/g)) {
        const name = found[1] ?? found[2];
        if (!modules.has(name)) modules.add(name), walk(name);
      }
    };
    walk(script);
    const shown = new JSDOM(readFileSync(join(ROOT, page), "utf8")).window.document;
    const preloaded = [...shown.querySelectorAll("link[rel=modulepreload]")].map((link) => link.getAttribute("href"));
    assert.equal(new Set(preloaded).size, preloaded.length, "each once");
    assert.deepEqual([...preloaded].sort(), [...modules].filter((name) => name !== script).sort());
  });
}

test("every text key of the markup exists, and ids are unique", () => {
  const keys = new Set(flattenKeys(english));
  const used = [...document.querySelectorAll("[data-i18n]")].map((e) => e.getAttribute("data-i18n"));
  for (const element of document.querySelectorAll("[data-i18n-attr]")) {
    for (const pair of element.getAttribute("data-i18n-attr").split(",")) used.push(pair.split(":")[1].trim());
  }
  assert.deepEqual(used.filter((key) => !keys.has(key)), []);
  assert.ok(used.every((key) => typeof lookup(english, key) === "string"));
  const ids = [...document.querySelectorAll("[id]")].map((e) => e.id);
  assert.deepEqual(ids.filter((id, i) => ids.indexOf(id) !== i), []);
});

test("the body holds backdrop, shell, overlays in order, toast and script", () => {
  const order = [...document.body.children].map((e) => e.id || e.className || e.tagName.toLowerCase());
  assert.deepEqual(order, ["backdrop", "shell", "update-confirm", "release-notes", "welcome", "pad-hints", "toast", "script"]);
  assert.deepEqual(
    [...document.querySelectorAll("[data-modal]")].map((e) => e.id),
    ["update-confirm", "release-notes", "welcome"],
  );
  assert.equal(document.querySelectorAll(".vein-layer").length, 4);
  assert.equal(document.querySelectorAll(".vein-layer.is-hot").length, 3);
  assert.equal(document.querySelectorAll(".vein-group.is-dim .vein path").length, 6);
  // Each hot layer has its own copy of the glow.
  for (const layer of document.querySelectorAll(".vein-layer")) assert.equal(layer.querySelectorAll("filter feGaussianBlur[stdDeviation='6']").length, 1);
});

test("only Play is shown at load, and the parts that may not apply start hidden", () => {
  assert.deepEqual([...document.querySelectorAll(".is-active")].map((e) => e.dataset.view), ["play", "play"]);
  assert.deepEqual(
    [...document.querySelectorAll(".nav-item")].map((e) => e.dataset.view),
    ["play", "install", "graphics", "saves", "achievements", "account"],
  );
  assert.deepEqual(
    [...document.querySelectorAll("section.view")].map((e) => e.dataset.view),
    ["play", "install", "graphics", "saves", "achievements", "account"],
  );
  const hidden = [
    "vastrel-state", "update-button", "update-waiting", "release-notes-show", "player-line", "vastrel-notices",
    "play-verify", "status-cpu", "build-card", "build-card-actions", "shader-card", "shader-card-bar-track", "game-log",
    "dev-server-panel", "dev-server-url", "service-panel", "service-panel-update", "service-panel-retry", "friends-panel",
    "game-check", "edition-report", "install-runtime-log", "install-build-bar", "install-compiler", "compiler-manual",
    "compiler-manual-note", "diagnostic-plan", "diagnostic-result", "diagnostic-show", "gpu-field", "saves-confirm",
    "saves-conflict", "account-vastrel", "account-local", "account-verify", "account-verify-email", "account-save",
    "account-retry", "update-confirm", "release-notes", "welcome", "pad-hints",
  ];
  assert.deepEqual(hidden.filter((id) => !document.getElementById(id)?.hasAttribute("hidden")), []);
  assert.equal($("#launch .btn-launch-label").textContent, "");
  const tiles = [...document.querySelectorAll(".status-tiles > .status")].map((e) => [e.id, e.dataset.state]);
  assert.deepEqual(tiles, [
    ["status-game", "warn"], ["status-player", "ok"], ["status-compiler", "warn"],
    ["status-runtime", "warn"], ["status-cpu", "ok"], ["", "ok"],
  ]);
  const steps = [...document.querySelectorAll("[data-step]")];
  assert.deepEqual(steps.map((e) => e.dataset.step), ["choose", "create", "signin", "email", "delete", "approve", "approve-confirm", "code", "done", "local"]);
  assert.deepEqual(steps.filter((e) => !e.hidden).map((e) => e.dataset.step), ["choose"]);
  assert.ok(steps.every((e) => e.querySelector("[data-step-error][hidden]")));
});

test("fields carry their rules and limits", () => {
  const fields = {
    "account-gamertag": [15, "gamertag"], "local-gamertag": [15, "gamertag"], "create-gamertag": [15, "gamertag"],
    "welcome-local-gamertag": [15, "gamertag"], "create-email": [254, "email"], "signin-email": [254, "email"],
    "new-email": [254, "email"], "code-input": [6, "code"], "approve-code": [9, null], "friends-add-name": [20, null],
    "dev-server-url": [200, null],
  };
  for (const [id, [max, rule]] of Object.entries(fields)) {
    const field = document.getElementById(id);
    assert.deepEqual([field.maxLength, field.getAttribute("data-text-rule")], [max, rule], id);
  }
  const runes = new Set(["door", "key", "bud", "bond", "block", "shield", "quill", "star", "orbit", "pod", "rooms", "hands", "lock", "more", "back"]);
  const used = [...document.querySelectorAll("[data-rune]")].map((e) => e.dataset.rune);
  assert.deepEqual(used.filter((rune) => !runes.has(rune)), []);
  const runesCss = readFileSync(join(ROOT, "runes.css"), "utf8");
  for (const rune of runes) assert.ok(runesCss.includes(`[data-rune="${rune}"]`), rune);
});

// Width and height from a WebP file's header (lossy, lossless or extended).
function webpSize(bytes) {
  assert.equal(bytes.toString("latin1", 0, 4), "RIFF");
  assert.equal(bytes.toString("latin1", 8, 12), "WEBP");
  const chunk = bytes.toString("latin1", 12, 16);
  if (chunk === "VP8X") return [1 + bytes.readUIntLE(24, 3), 1 + bytes.readUIntLE(27, 3)];
  if (chunk === "VP8L") {
    const bits = bytes.readUInt32LE(21);
    return [1 + (bits & 0x3fff), 1 + ((bits >> 14) & 0x3fff)];
  }
  assert.equal(chunk, "VP8 ");
  return [bytes.readUInt16LE(26) & 0x3fff, bytes.readUInt16LE(28) & 0x3fff];
}

test("the pictures of the service's world have their sizes", () => {
  const sizes = {
    "llegada-1280.webp": [1280, 719], "plaza-1280.webp": [1280, 719], "archivo-1280.webp": [1280, 719],
    "portal.webp": [660, 888], "boveda.webp": [660, 888], "observatorio.webp": [660, 888],
    "greeter.webp": [620, 640], "keeper.webp": [551, 640], "courier.webp": [627, 640], "night-owl.webp": [606, 640],
  };
  for (const [file, size] of Object.entries(sizes)) {
    assert.deepEqual(webpSize(readFileSync(join(ROOT, "world", file))), size, file);
  }
  const referenced = [...html.matchAll(/world\/[a-z0-9-]+\.webp/g), ...readFileSync(join(ROOT, "styles.css"), "utf8").matchAll(/world\/[a-z0-9-]+\.webp/g)];
  for (const [path] of referenced) assert.ok(Object.hasOwn(sizes, path.slice(6)), path);
});

test("one face rule per font file, each file found in its package", () => {
  const css = readFileSync(join(ROOT, "fonts/fonts.css"), "utf8");
  const faces = [...css.matchAll(/@font-face\s*{([^}]*)}/g)].map(([, body]) => ({
    family: /font-family:\s*"([^"]+)"/.exec(body)[1],
    weight: Number(/font-weight:\s*(\d+)/.exec(body)[1]),
    url: /url\("([^"]+)"\)/.exec(body)[1],
    swap: /font-display:\s*swap/.test(body),
    range: /unicode-range:\s*([^;]+);/.exec(body)[1],
  }));
  const expected = [];
  const table = [["Barlow", [400, 500, 600], false], ["Barlow Condensed", [500, 600, 700], false], ["Teko", [500, 600], false], ["Saira Stencil One", [400], false], ["Oswald", [500, 600], true]];
  for (const [family, weights, cyrillic] of table) {
    const slug = family.toLowerCase().replaceAll(" ", "-");
    for (const weight of weights) {
      for (const subset of cyrillic ? ["cyrillic", "cyrillic-ext"] : ["latin", "latin-ext"]) {
        expected.push(`${family} ${weight} ${slug}-${weight}-${subset}.woff2`);
      }
    }
  }
  assert.deepEqual(faces.map((f) => `${f.family} ${f.weight} ${f.url}`), expected);
  const ranges = {
    "latin.woff2": "U+0000-00FF,", "latin-ext.woff2": "U+0100-02BA,", "cyrillic.woff2": "U+0301,", "cyrillic-ext.woff2": "U+0460-052F,",
  };
  for (const face of faces) {
    assert.ok(face.swap, face.url);
    const subset = Object.keys(ranges).find((end) => face.url.endsWith(`-${end}`));
    assert.ok(face.range.startsWith(ranges[subset]), face.url);
    assert.ok(existsSync(assetPath(`fonts/${face.url}`)), face.url);
  }
  for (const family of ["barlow", "barlow-condensed", "oswald", "saira-stencil-one", "teko"]) {
    assert.match(readFileSync(join(ROOT, "../../node_modules/@fontsource", family, "LICENSE"), "utf8"), /SIL Open Font License/);
  }
});
