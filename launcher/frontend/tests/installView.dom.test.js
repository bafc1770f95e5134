// The game panel's wiring in jsdom, with a bridge whose answers the test holds.
import { test } from "node:test";
import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import { JSDOM } from "jsdom";
import { createState } from "../controllerState.js";
import { lookup } from "../locale.js";

const html = readFileSync(new URL("../index.html", import.meta.url), "utf8");
const en = JSON.parse(readFileSync(new URL("../locales/en.json", import.meta.url), "utf8"));
const t = (key, vars = {}) => (lookup(en, key) ?? key).replace(/\{(\w+)\}/g, (_, name) => String(vars[name] ?? ""));
const settle = () => new Promise((resolve) => setImmediate(resolve));

// Each wired view gets a page of its own, so no test sees another's listeners.
function freshPage() {
  const dom = new JSDOM(html.replace(/<script[^>]*><\/script>/g, ""));
  globalThis.document = dom.window.document;
  globalThis.window = dom.window;
}
freshPage();
const { setupInstall } = await import("../installView.js");
const $ = (id) => document.getElementById(id);

const OK = { status: "ok", folder: "/games/d3", mediaId: "2B7C41A9", versionName: "World", languages: ["INT", "FRA"] };

function deferred() {
  let resolve, reject;
  const promise = new Promise((yes, no) => ((resolve = yes), (reject = no)));
  return { promise, resolve, reject };
}

function wireView(overrides = {}) {
  freshPage();
  const calls = { persist: 0, toasts: [], drop: null, removed: [], installed: [] };
  const bridge = {
    isNativeApp: true,
    checkGameFolder: async (path) => ({ ...OK, folder: path }),
    pickGameFolder: async () => OK,
    pickGameImage: async () => null,
    onPathDropped: (listener) => (calls.drop = listener),
    openVastrelChat: async () => {},
    pickDlcPackage: async () => null,
    installDlc: async (path) => (calls.installed.push(path), "Ashen Veil"),
    removeDlc: async (id) => calls.removed.push(id),
    dlcState: async () => ({ entries: [{ id: "ashenVeil", status: "ready" }, { id: "emberCrown", status: "notInstalled" }], otherPackages: 0 }),
    ...overrides,
  };
  const state = createState();
  const view = setupInstall({
    state,
    t,
    getLocale: () => "fr",
    toast: (message) => calls.toasts.push(message),
    persist: () => (calls.persist += 1),
    renderPlay: () => {},
    refreshAchievements: () => {},
    bridge,
  });
  view.wire();
  return { view, state, calls };
}

const showView = (name) => {
  for (const section of document.querySelectorAll("section.view[data-view]")) {
    section.classList.toggle("is-active", section.dataset.view === name);
  }
};

test("a pick of another game shows its title and keeps the saved folder", async () => {
  const { state, calls } = wireView({ pickGameFolder: async () => ({ status: "wrongGame", folder: "/other", titleId: "4D5307E6" }) });
  await settle();
  state.savedGameFolder = "/games/d3";
  $("pick-game").click();
  assert.equal($("pick-game").disabled, true);
  await settle();
  assert.equal($("pick-game").disabled, false);
  assert.equal($("game-check").dataset.state, "error");
  assert.equal($("game-check").textContent, "This is not Dunmere 3 (title 4D5307E6).");
  assert.equal($("game-path").value, "/other");
  assert.equal(state.savedGameFolder, "/games/d3");
  assert.equal(calls.persist, 0);
  assert.equal($("edition-report").hidden, true);
});

test("a good pick saves the folder and preselects the launcher's language", async () => {
  const { state, calls } = wireView();
  await settle();
  $("pick-game").click();
  await settle();
  assert.equal(state.savedGameFolder, "/games/d3");
  assert.equal(calls.persist, 1);
  assert.equal($("game-check").dataset.state, "ok");
  assert.deepEqual([...$("game-language").options].map((o) => o.textContent), ["English", "Français"]);
  assert.equal($("game-language").value, "FRA");
  assert.equal(state.gameLanguageChosen, false);
});

test("a rejected or cancelled pick changes nothing and frees the buttons", async () => {
  for (const pickGameImage of [async () => null, async () => Promise.reject(new Error("dialog"))]) {
    const { state } = wireView({ pickGameImage });
    await settle();
    const before = state.gameCheck;
    const logged = console.error;
    console.error = () => {};
    try {
      $("pick-game-image").click();
      await settle();
    } finally {
      console.error = logged;
    }
    assert.equal(state.gameCheck, before);
    assert.equal($("pick-game-image").disabled, false);
  }
});

test("a drop is checked only while the Installation view is shown", async () => {
  const { state, calls } = wireView();
  await settle();
  showView("saves");
  calls.drop("/dropped");
  await settle();
  assert.equal(state.gameCheck, null);
  showView("install");
  calls.drop("/dropped");
  await settle();
  assert.equal(state.gameCheck.folder, "/dropped");
});

test("while a package installs, the add and every remove button are disabled and its row comes first", async () => {
  const install = deferred();
  const { calls } = wireView({ pickDlcPackage: async () => "C:\\dlc\\tide.pkg", installDlc: () => install.promise });
  await settle();
  const rowsNow = () => [...$("dlc-list").children].map((row) => [row.dataset.state, row.querySelector("strong").textContent]);
  assert.deepEqual(rowsNow(), [["ok", "Ashen Veil"], ["warn", "Cinderfall"]]);
  assert.equal($("dlc-list").querySelectorAll("button").length, 1);
  $("add-dlc").click();
  await settle();
  assert.deepEqual(rowsNow()[0], ["progress", "tide.pkg"]);
  assert.equal($("add-dlc").disabled, true);
  assert.ok([...$("dlc-list").querySelectorAll("button")].every((button) => button.disabled));
  install.reject({ kind: "io", detail: "disk full" });
  await settle();
  await settle();
  assert.equal($("add-dlc").disabled, false);
  assert.deepEqual(rowsNow(), [["ok", "Ashen Veil"], ["warn", "Cinderfall"]]);
  assert.ok(calls.toasts.at(-1).startsWith(t("install.dlcFailed", { detail: "" })), calls.toasts.at(-1));
  assert.ok(calls.toasts.at(-1).includes("disk full"), calls.toasts.at(-1));
  $("dlc-list").querySelector("button").click();
  await settle();
  await settle();
  assert.deepEqual(calls.removed, ["ashenVeil"]);
  assert.equal(calls.toasts.at(-1), t("install.dlcRemoved", { name: "Ashen Veil" }));
});

test("an unreadable content state leaves the list hidden", async () => {
  const logged = console.error;
  console.error = () => {};
  try {
    wireView({ dlcState: async () => Promise.reject(new Error("no")) });
    await settle();
  } finally {
    console.error = logged;
  }
  assert.equal($("dlc-list").hidden, true);
  assert.equal($("dlc-list").children.length, 0);
});
