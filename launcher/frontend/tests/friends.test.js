// The friends panel in headless Chromium, in browser mode: its lists, actions,
// Join, and the service's events in front and behind.
import { test } from "node:test";
import assert from "node:assert/strict";
import { artifact, deliver, load, messages, nativeCalls, openBrowser, openNativePage, setAnswer, signedIn, skip, text } from "./harness.js";

const en = messages("en");
const f = en.friends;
const say = (key, vars = {}) => key.replace(/\{(\w+)\}/g, (_, name) => String(vars[name]));

const toast = (page) => page.locator("#toast").textContent();
const waitToast = (page, wanted) =>
  page.waitForFunction((wanted) => document.getElementById("toast").textContent === wanted, wanted);
// Sends an event as the service would, through the page's own bridge.
const serviceEvent = (page, event, data) =>
  page.evaluate(async ([event, data]) => (await import("/platform.js")).simulateVastrelEvent(event, data), [event, data]);
const rowOf = (page, name) => page.locator(".friend", { hasText: name });
const names = (page) => page.locator("#friends-body .friend .friend-text b").allTextContents();

test("with a local account the panel stays hidden", { skip }, async () => {
  const { context, page } = await openBrowser("en-US");
  try {
    await load(page);
    assert.equal(await page.isHidden("#friends-panel"), true);
  } finally {
    await context.close();
  }
});

test("the lists show in their sections and order, each friend with what they do", { skip }, async () => {
  await signedIn("?invite", async (page, problems) => {
    await page.waitForSelector("#friends-panel:not([hidden])");
    assert.equal(await text(page, "#friends-count"), say(f.onlineCount, { count: 3 }));
    assert.deepEqual(await page.locator("#friends-body .friends-section").allTextContents(), [
      f.invitations,
      f.requests,
      f.sent,
      f.yourFriends,
    ]);
    assert.deepEqual(await names(page), ["★ Nimbus#4827", "Quillon#0311", "Marrow#7150", "Tessaly#2209"]);
    const details = await page.locator("#friends-body .friend small").allTextContents();
    assert.equal(details[0], say(f.playingOpen, { game: "Dunmere 3" }));
    assert.equal(details[1], say(f.playing, { game: "Dunmere 3" }));
    assert.equal(details[2], f.online);
    assert.match(details[3], /^Last seen /);
    assert.deepEqual(await page.locator(".friend .friend-avatar").evaluateAll((all) => all.map((a) => a.dataset.light)), [
      "online",
      "online",
      "online",
      "off",
    ]);
    // Join for the open room, the pill for the closed one, no Invite while the game is closed.
    assert.equal(await rowOf(page, "Nimbus#4827").locator("button[data-rune=rooms]").textContent(), f.join);
    assert.equal(await rowOf(page, "Quillon#0311").locator(".friend-pill").textContent(), f.inviteOnly);
    assert.equal(await page.locator(".friend button[data-rune=bond]").count(), 0);
    assert.equal(await text(page, "#friends-body .friend-row:has-text('invites you')  b"), say(f.invitation, { name: "Quillon#0311" }));
    await page.locator("#friends-panel").screenshot({ path: artifact("frontend-friends-panel.png"), animations: "disabled" });
    assert.deepEqual(problems, []);
  });
});

test("requests, the menu, favourites and the report form act on the lists", { skip }, async () => {
  await signedIn("", async (page) => {
    await page.waitForSelector("#friends-panel:not([hidden])");
    await page.fill("#friends-add-name", "no tag here");
    await page.click("#friends-add [type=submit]");
    await waitToast(page, f.badName);
    assert.equal(await page.inputValue("#friends-add-name"), "no tag here");

    await page.fill("#friends-add-name", "  Wren #0042 ");
    await page.click("#friends-add [type=submit]");
    await waitToast(page, say(f.requestSent, { name: "Wren#42" }));
    assert.equal(await page.inputValue("#friends-add-name"), "");
    await page.waitForSelector(".friend-row:has-text('Wren#42')");

    await page.click(".friend-row:has-text('Corvin#5583') button[data-rune=bond]");
    await waitToast(page, say(f.nowFriends, { name: "Corvin#5583" }));
    await page.waitForSelector(".friend:has-text('Corvin#5583')");

    // The menu: one open at a time, its button folds, and Favourite moves the friend up.
    const more = rowOf(page, "Marrow#7150").locator(".friend-more");
    assert.equal(await more.textContent(), "⋯");
    await more.click();
    assert.equal(await rowOf(page, "Marrow#7150").locator(".friend-more").getAttribute("aria-expanded"), "true");
    assert.equal(await rowOf(page, "Marrow#7150").locator(".friend-more svg.fold-arrow").count(), 1);
    await rowOf(page, "Tessaly#2209").locator(".friend-more").click();
    assert.equal(await page.locator(".friend-menu").count(), 1);
    await rowOf(page, "Tessaly#2209").locator(".friend-more").click();
    await rowOf(page, "Marrow#7150").locator(".friend-more").click();
    await page.click(`.friend-menu button:has-text("${f.favourite}")`);
    await page.waitForFunction(() => document.querySelectorAll("#friends-body .friend b")[1]?.textContent === "★ Marrow#7150");
    assert.equal(await page.locator(".friend-menu").count(), 0);

    // Report: only spaces send nothing; a text sends and thanks.
    await rowOf(page, "Tessaly#2209").locator(".friend-more").click();
    await page.click(`.friend-menu button:has-text("${f.report}")`);
    await page.fill(".friend-report textarea", "   ");
    await page.click(`.friend-report button:has-text("${f.reportSend}")`);
    assert.equal(await page.locator(".friend-report").count(), 1);
    assert.equal(await page.evaluate(() => document.activeElement.tagName), "TEXTAREA");
    await page.selectOption(".friend-report select", "gamertag");
    await page.fill(".friend-report textarea", "A name that is not for here");
    await page.click(`.friend-report button:has-text("${f.reportSend}")`);
    await waitToast(page, f.reported);
    assert.equal(await page.locator(".friend-report").count(), 0);

    await rowOf(page, "Quillon#0311").locator(".friend-more").click();
    await page.click(`.friend-menu button:has-text("${f.block}")`);
    await waitToast(page, say(f.blocked, { name: "Quillon#0311" }));
    await page.waitForFunction(() => !document.getElementById("friends-body").textContent.includes("Quillon"));

    await page.selectOption("#friends-availability", "busy");
    assert.equal(await page.getAttribute("#friends-availability", "data-state"), "busy");
    await waitToast(page, f.availabilityChanged.busy);
  });
});

test("Join asks for the room and starts the game with it", { skip }, async () => {
  await signedIn("", async (page) => {
    await page.waitForSelector("#friends-panel:not([hidden])");
    await page.click(".nav-item[data-view=install]");
    await page.click("#pick-game");
    await page.click(".nav-item[data-view=play]");
    await page.evaluate(() => {
      const toast = document.getElementById("toast");
      globalThis.toasts = [];
      new MutationObserver(() => globalThis.toasts.push(toast.textContent)).observe(toast, { childList: true });
    });
    await rowOf(page, "Nimbus#4827").locator("button[data-rune=rooms]").click();
    await page.waitForFunction(() => document.getElementById("game-log-body").textContent.includes("tolva: loading"));
    assert.equal((await page.evaluate(() => globalThis.toasts))[0], say(f.joining, { name: "Nimbus#4827" }));
  });
});

test("service events show in front, stay quiet when busy, and wait while the launcher is behind", { skip }, async () => {
  await signedIn("", async (page) => {
    await page.waitForSelector("#friends-panel:not([hidden])");
    // Online to playing is no "is online"; offline to online is.
    await serviceEvent(page, "presence", { id: 4, presence: { status: "playing", party: "joinable" } });
    await page.waitForFunction(() =>
      [...document.querySelectorAll(".friend")].some((row) => row.textContent.includes("Marrow") && row.querySelector("button[data-rune=rooms]")),
    );
    assert.notEqual(await toast(page), say(f.cameOnline, { name: "Marrow#7150" }));
    await serviceEvent(page, "presence", { id: 5, presence: { status: "online" } });
    await waitToast(page, say(f.cameOnline, { name: "Tessaly#2209" }));
    await serviceEvent(page, "friend_request", { id: 6, name: "Corvin#5583" });
    await waitToast(page, say(f.requestToast, { name: "Corvin#5583" }));

    // Behind another window: nothing shows; on return only what still holds does.
    await page.evaluate(() => window.dispatchEvent(new Event("blur")));
    await page.evaluate(() => (document.getElementById("toast").textContent = ""));
    await serviceEvent(page, "friend_request", { id: 99, name: "Gone#1" });
    await serviceEvent(page, "friend_request", { id: 6, name: "Corvin#5583" });
    await serviceEvent(page, "presence", { id: 2, presence: { status: "offline" } });
    await page.waitForFunction(() => document.querySelector(".friend .friend-avatar")?.dataset.light === "off" ||
      [...document.querySelectorAll(".friend")].find((r) => r.textContent.includes("Nimbus"))?.querySelector(".friend-avatar").dataset.light === "off");
    assert.equal(await toast(page), "");
    await page.evaluate(() => window.dispatchEvent(new Event("focus")));
    await waitToast(page, say(f.requestToast, { name: "Corvin#5583" }));

    // Busy: the lists still change, but no toast.
    await page.selectOption("#friends-availability", "busy");
    await waitToast(page, f.availabilityChanged.busy);
    await serviceEvent(page, "presence", { id: 2, presence: { status: "online" } });
    await page.waitForFunction(() =>
      [...document.querySelectorAll(".friend")].find((r) => r.textContent.includes("Nimbus"))?.querySelector(".friend-avatar").dataset.light === "online",
    );
    assert.equal(await toast(page), f.availabilityChanged.busy);

    await serviceEvent(page, "invitation_gone", { id: "none" });
    await serviceEvent(page, "something_new", {});
    assert.equal(await page.isVisible("#friends-panel"), true);
  });
});

// Inside the launcher: the page's calls reach the commands and the launcher's events reach the page.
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

test("a switched-off game or an unreachable service turns Join into the pill; maintenance does not", { skip }, async () => {
  for (const [query, join] of [["?gameoff", false], ["?maintenance", true]]) {
    await signedIn(query, async (page) => {
      await page.waitForSelector("#friends-panel:not([hidden])");
      await page.waitForFunction(() => !document.getElementById("service-panel").hidden);
      const row = rowOf(page, "Nimbus#4827");
      assert.equal(await row.locator("button[data-rune=rooms]").count(), join ? 1 : 0, query);
      assert.equal(await row.locator(".friend-pill").count(), join ? 0 : 1, query);
    });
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
      incoming: "none",
      me: null,
    });
    await deliver(page, "vastrel-events-state", { connected: true });
    await page.waitForSelector('.friend[data-friend="2"] button[data-rune=rooms]');
    await page.click('.friend[data-friend="2"] button[data-rune=rooms]');
    await waitToast(page, f.roomGone);
    assert.equal((await nativeCalls(page, "launch_game")).length, 0);
    await deliver(page, "vastrel-event", { event: "presence", data: { id: 2, presence: "gone" } });
    await deliver(page, "vastrel-event", "not an event");
    assert.equal(await page.locator('.friend[data-friend="2"] button[data-rune=rooms]').count(), 1);
    assert.deepEqual(problems.filter((line) => !line.includes("could not")), []);
  } finally {
    await context.close();
  }
});
