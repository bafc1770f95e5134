// The friends panel inside the launcher's bridge: Join, the events channel and the
// service's answers as the launcher hands them to the page.
import { test } from "node:test";
import assert from "node:assert/strict";
import { deliver, nativeCalls, openNativePage, setAnswer, skip, text } from "./harness.js";
import { en, f, say, waitToast } from "./friendsPage.js";

const ROOM = "QX7M-4KD2";
const openSignedInNative = (answers = {}) =>
  openNativePage({
    "app.version": "0.6.14",
    load_settings: { gameFolder: "/games/d3", seenReleaseNotes: "0.6.14", account: "vastrel", userName: "Ada" },
    check_game_folder: { status: "ok", folder: "/games/d3", titleId: "4D5309D4", mediaId: "2B7C41A9", versionName: "World", languages: ["INT"] },
    get_runtime_status: { installed: true, buildFound: true, updateAvailable: false, path: "/r/tolva", source: "build", updateKind: null },
    get_compiler_status: { status: "ready", version: "clang 19" },
    get_release_notes: { version: "0.6.14", items: ["Friends."] },
    shader_storage_bytes: 0,
    vastrel_sign_in: { gamertag: "Ada", tag: 7, emailVerified: true, verifyBy: null },
    vastrel_account: { email: "ada@example.com", gamertag: "Ada", tag: 7, devices: [] },
    vastrel_status: { emailCodes: true, maintenance: false, maintenanceUntil: null, motd: null, game: null, warnings: [] },
    // One record serves as the lists and as the room's answer.
    vastrel_friends: {
      friends: [{ id: 2, name: "Brannoc#2210", favourite: false, presence: { status: "playing", party: "joinable" } }],
      incoming: [],
      outgoing: [],
      blocked: [],
      me: { availability: "online" },
      invitations: [],
      code: ROOM,
      title_id: "4D5309D4",
    },
    ...answers,
  });

test("inside the launcher Join starts the game with the room's code, and hands it to a running game", { skip }, async () => {
  const { context, page } = await openSignedInNative();
  try {
    await page.waitForSelector('.friend[data-friend="2"] button[data-rune=rooms]');
    assert.equal((await nativeCalls(page, "vastrel_events_start")).length, 1);
    assert.deepEqual((await nativeCalls(page, "vastrel_friends"))[0], { path: "/v1/friends", body: {} });
    await page.click('.friend[data-friend="2"] button[data-rune=rooms]');
    await page.waitForFunction(() => globalThis.__calls.some(([name]) => name === "launch_game"));
    assert.deepEqual(await nativeCalls(page, "launch_game"), [{ joinCode: ROOM, offline: false }]);
    assert.deepEqual(
      (await nativeCalls(page, "vastrel_friends")).find((call) => call.path === "/v1/friends/room"),
      { path: "/v1/friends/room", body: { id: 2 } },
    );
    // The game runs now: the next Join goes to it, and Invite shows.
    await page.waitForSelector('.friend[data-friend="2"] button[data-rune=bond]');
    await page.click('.friend[data-friend="2"] button[data-rune=rooms]');
    await page.waitForFunction(() => globalThis.__calls.some(([name]) => name === "join_room"));
    assert.deepEqual(await nativeCalls(page, "join_room"), [{ code: ROOM }]);
    assert.equal((await nativeCalls(page, "launch_game")).length, 1);
  } finally {
    await context.close();
  }
});

test("inside the launcher a failed Join says why, and a reopened channel reads the lists again", { skip }, async () => {
  const { context, page } = await openSignedInNative({
    launch_game: { reject: { kind: "startFailed", detail: "the runtime folder is gone" } },
  });
  try {
    await page.waitForSelector('.friend[data-friend="2"] button[data-rune=rooms]');
    await page.click('.friend[data-friend="2"] button[data-rune=rooms]');
    await page.waitForFunction(() => document.getElementById("game-log-state").textContent !== "");
    const reads = async () => (await nativeCalls(page, "vastrel_friends")).filter((call) => call.path === "/v1/friends").length;
    const before = await reads();
    await deliver(page, "vastrel-events-state", { connected: true });
    await page.waitForFunction((before) => globalThis.__calls.filter(([n, a]) => n === "vastrel_friends" && a.path === "/v1/friends").length > before, before);
    assert.equal(await reads(), before + 1);
    await setAnswer(page, "vastrel_friends", { reject: { status: 403, error: "invite_only", message: "no", retryIn: null, attemptsLeft: null } });
    await page.click('.friend[data-friend="2"] button[data-rune=rooms]');
    await waitToast(page, f.roomGone);
  } finally {
    await context.close();
  }
});

test("inside the launcher a room answer goes to the game as the service gave it, and a refused start says why", { skip }, async () => {
  const detail = "not a room code: 4821";
  const { context, page } = await openSignedInNative({
    launch_game: { reject: { kind: "startFailed", detail } },
  });
  try {
    await page.waitForSelector('.friend[data-friend="2"] button[data-rune=rooms]');
    await setAnswer(page, "vastrel_friends", { code: 4821, title_id: "4D5309D4" });
    await page.click('.friend[data-friend="2"] button[data-rune=rooms]');
    await waitToast(page, say(f.joinFailed, { detail }));
    assert.deepEqual(await nativeCalls(page, "launch_game"), [{ joinCode: 4821, offline: false }]);
    assert.equal(await page.locator("#game-log-state").getAttribute("data-state"), "error");
  } finally {
    await context.close();
  }
});

test("inside the launcher a status event reads the service's state again and its notice shows", { skip }, async () => {
  const { context, page } = await openSignedInNative();
  try {
    await page.waitForSelector("#vastrel-state:not([hidden])");
    assert.equal(await page.isHidden("#vastrel-notices"), true);
    await setAnswer(page, "vastrel_status", {
      emailCodes: true,
      maintenance: false,
      maintenanceUntil: null,
      motd: '<p>Spring <a href="https://vastrel.example/spring">rules</a><img src="https://tracker.example/p.gif"></p>',
      game: null,
      warnings: [],
    });
    await deliver(page, "vastrel-event", { event: "status", data: {} });
    await page.waitForSelector("#vastrel-notices .vastrel-notice-body a");
    assert.equal(await page.locator("#vastrel-notices img:not(.vastrelian)").count(), 0);
    await page.click("#vastrel-notices .vastrel-notice-body a");
    await page.waitForFunction(() => globalThis.__calls.some(([name]) => name === "open_notice_link"));
    assert.deepEqual(await nativeCalls(page, "open_notice_link"), [{ url: "https://vastrel.example/spring" }]);
    // The channel dropping says the service may be gone: its state is read again.
    await setAnswer(page, "vastrel_status", { reject: { status: null, error: "network", message: "gone", retryIn: null, attemptsLeft: null } });
    await deliver(page, "vastrel-events-state", { connected: false });
    await page.waitForFunction(() => document.getElementById("vastrel-state").dataset.state === "off");
    assert.equal(await text(page, "#vastrel-state-text"), en.vastrelService.stateDown);
  } finally {
    await context.close();
  }
});

test("inside the launcher empty lists show only the note, a lone request its section and the note", { skip }, async () => {
  const empty = { friends: [], incoming: [], outgoing: [], blocked: [], me: { availability: "online" }, invitations: [] };
  const { context, page } = await openSignedInNative({ vastrel_friends: empty });
  try {
    await page.waitForSelector("#friends-panel:not([hidden])");
    assert.deepEqual(await page.locator("#friends-body > *").evaluateAll((all) => all.map((e) => e.className)), ["help"]);
    assert.equal(await text(page, "#friends-body .help"), f.empty);
    assert.equal(await text(page, "#friends-count"), say(f.onlineCount, { count: 0 }));
    await setAnswer(page, "vastrel_friends", { ...empty, incoming: [{ id: 6, name: "Wenna#4040" }] });
    await deliver(page, "vastrel-event", { event: "friend_request", data: { id: 6, name: "Wenna#4040" } });
    await waitToast(page, say(f.requestToast, { name: "Wenna#4040" }));
    await page.waitForSelector("#friends-body .friend-row");
    assert.deepEqual(await page.locator("#friends-body > *").evaluateAll((all) => all.map((e) => e.className)), [
      "friends-section",
      "friend-row",
      "help",
    ]);
  } finally {
    await context.close();
  }
});

test("inside the launcher answers of the wrong shape change nothing", { skip }, async () => {
  const { context, page, problems } = await openSignedInNative({ vastrel_friends: "<b>not the lists</b>" });
  try {
    await page.waitForSelector("#vastrel-state:not([hidden])");
    await page.waitForFunction(() => globalThis.__calls.some(([name]) => name === "vastrel_friends"));
    assert.equal(await page.isHidden("#friends-panel"), true);
    // Lists at last, then a room answer with no code and a presence that is no record.
    await setAnswer(page, "vastrel_friends", {
      friends: [{ id: 2, name: "Brannoc#2210", favourite: 1, presence: { status: "playing", party: "joinable" } }],
      incoming: null,
      me: null,
    });
    await deliver(page, "vastrel-events-state", { connected: true });
    await page.waitForSelector('.friend[data-friend="2"] button[data-rune=rooms]');
    // No code never starts the game outside the room: the launcher refuses the empty code.
    await setAnswer(page, "launch_game", { reject: { kind: "startFailed", detail: "not a room code: " } });
    await page.click('.friend[data-friend="2"] button[data-rune=rooms]');
    await waitToast(page, say(f.joinFailed, { detail: "not a room code: " }));
    assert.deepEqual(await nativeCalls(page, "launch_game"), [{ joinCode: "", offline: false }]);
    await deliver(page, "vastrel-event", { event: "presence", data: { id: 2, presence: "gone" } });
    await deliver(page, "vastrel-event", "not an event");
    assert.equal(await page.locator('.friend[data-friend="2"] button[data-rune=rooms]').count(), 1);
    // Lists whose members are of the wrong type keep the lists shown.
    const reads = () => page.evaluate(() => globalThis.__calls.filter(([n, a]) => n === "vastrel_friends" && a.path === "/v1/friends").length);
    for (const answer of [{ friends: "all", incoming: [] }, { friends: [], invitations: {} }, { friends: [], me: "busy" }]) {
      const before = await reads();
      await setAnswer(page, "vastrel_friends", answer);
      await deliver(page, "vastrel-events-state", { connected: true });
      await page.waitForFunction((before) => globalThis.__calls.filter(([n, a]) => n === "vastrel_friends" && a.path === "/v1/friends").length > before, before);
      await page.evaluate(() => new Promise((resolve) => setTimeout(resolve, 0)));
      assert.equal(await page.locator('.friend[data-friend="2"]').count(), 1, JSON.stringify(answer));
      assert.equal(await page.isHidden("#friends-panel"), false);
    }
    assert.deepEqual(problems.filter((line) => !line.includes("could not")), []);
  } finally {
    await context.close();
  }
});
