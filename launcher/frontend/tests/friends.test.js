// The friends panel in headless Chromium, in browser mode: its lists, actions,
// Join, and the service's events in front and behind.
import { test } from "node:test";
import assert from "node:assert/strict";
import { artifact, load, openBrowser, signedIn, skip, text } from "./harness.js";
import { f, names, rowOf, say, serviceEvent, toast, waitToast } from "./friendsPage.js";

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
    await page.locator("#friends-panel").screenshot({ path: artifact("frontend-friends-report.png"), animations: "disabled" });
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
    await page.waitForSelector('.friend[data-friend="4"] button[data-rune=rooms]');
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
    await page.waitForSelector('.friend[data-friend="2"] .friend-avatar[data-light="off"]');
    assert.equal(await toast(page), "");
    await page.evaluate(() => window.dispatchEvent(new Event("focus")));
    await waitToast(page, say(f.requestToast, { name: "Corvin#5583" }));

    // Busy: the lists still change, but no toast.
    await page.selectOption("#friends-availability", "busy");
    await waitToast(page, f.availabilityChanged.busy);
    await serviceEvent(page, "presence", { id: 2, presence: { status: "online" } });
    await page.waitForSelector('.friend[data-friend="2"] .friend-avatar[data-light="online"]');
    assert.equal(await toast(page), f.availabilityChanged.busy);

    await serviceEvent(page, "invitation_gone", { id: "none" });
    await serviceEvent(page, "something_new", {});
    assert.equal(await page.isVisible("#friends-panel"), true);
  });
});

// Inside the launcher: the page's calls reach the commands and the launcher's events reach the page.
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
