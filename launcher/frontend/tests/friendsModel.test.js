// The friends list's logic on its own: order, activity, who can be joined,
// typed names, and the queue of events that waits while the launcher is behind.
import { test } from "node:test";
import assert from "node:assert/strict";
import {
  cameOnline,
  canJoin,
  createEventQueue,
  friendActivity,
  listsFrom,
  noticesAllowed,
  onlineCount,
  ownAvailability,
  requestName,
  sortFriends,
  stillValid,
} from "../friends.js";

const friend = (name, status, { favourite = false, ...presence } = {}) => ({
  id: name,
  name,
  favourite,
  presence: status ? { status, ...presence } : undefined,
});

test("favourites come first, then playing, online, offline, then names", () => {
  const list = [
    friend("Zed#1", "online"),
    friend("Amber#2", "offline"),
    friend("Orrin#3", "offline", { favourite: true }),
    friend("Bram#4", "playing"),
    friend("Cato#5", null),
    friend("Ansel#6", "online"),
    friend("Dusk#7", "lurking"),
  ];
  assert.deepEqual(
    sortFriends(list).map((f) => f.name),
    ["Orrin#3", "Bram#4", "Ansel#6", "Zed#1", "Amber#2", "Cato#5", "Dusk#7"],
  );
  assert.equal(list[0].name, "Zed#1", "the list given stays as it was");
  assert.equal(onlineCount(list), 4);
  assert.equal(onlineCount([friend("A#1", "offline"), friend("B#2", null), friend("C#3", "playing")]), 1);
});

test("what each friend is doing", () => {
  const cases = [
    [{ status: "playing", busy: true, party: "joinable" }, "playingBusy"],
    [{ status: "playing", party: "joinable" }, "playingOpen"],
    [{ status: "playing", party: "invite_only" }, "playing"],
    [{ status: "online", busy: true }, "busy"],
    [{ status: "online" }, "online"],
    [{ status: "offline", last_seen: "2026-12-30T10:00:00Z" }, "lastSeen"],
    [{ status: "offline", last_seen: "yesterday-ish" }, "offline"],
    [{ status: "offline" }, "offline"],
    [undefined, "offline"],
  ];
  for (const [presence, key] of cases) assert.equal(friendActivity({ presence }).key, key, JSON.stringify(presence));
  assert.equal(friendActivity({ presence: cases[5][0] }).vars.at, Date.parse("2026-12-30T10:00:00Z"));
});

test("a joinable room can be joined through maintenance and an old launcher, not while online play is off or down", () => {
  const open = friend("Nimbus#4827", "playing", { party: "joinable" });
  const cases = [
    [null, true],
    [{ kind: "maintenance", scope: "all", until: null }, true],
    [{ kind: "outdated", min: "9.0.0" }, true],
    [{ kind: "gameOff" }, false],
    [{ kind: "down" }, false],
  ];
  for (const [block, expected] of cases) assert.equal(canJoin(open, block), expected, JSON.stringify(block));
  assert.equal(canJoin(friend("Q#1", "playing", { party: "invite_only" }), null), false);
  assert.equal(canJoin(friend("Q#1", "online", { party: "joinable" }), null), false);
});

test("typed request names", () => {
  const cases = [
    ["  Nimbus#4827  ", "Nimbus#4827"],
    ["Nimbus#0042", "Nimbus#42"],
    ["Nimbus #12", "Nimbus#12"],
    ["A#B#12", "A#B#12"],
    ["Ünïcödé名前#7", "Ünïcödé名前#7"],
    ["abcdefghijklmnop#1", null],
    ["abcdefghijklmno#1", "abcdefghijklmno#1"],
    ["Nimbus#12345", null],
    ["Nimbus", null],
    ["   #12", null],
    ["Nimbus#", null],
    ["Nimbus#12a", null],
    [undefined, null],
  ];
  for (const [typed, expected] of cases) assert.equal(requestName(typed), expected, String(typed));
});

test("own availability and quiet notices", () => {
  assert.equal(ownAvailability(null), "online");
  assert.equal(ownAvailability({ me: { availability: "busy" } }), "busy");
  assert.equal(noticesAllowed({ me: { availability: "online" } }), true);
  assert.equal(noticesAllowed({ me: { availability: "busy" } }), false);
  assert.equal(noticesAllowed({ me: { availability: "invisible" } }), false);
});

test("coming online is judged against the presence before", () => {
  assert.equal(cameOnline(undefined, { status: "online" }), true);
  assert.equal(cameOnline({ status: "offline" }, { status: "playing" }), true);
  assert.equal(cameOnline({ status: "online" }, { status: "playing" }), false);
  assert.equal(cameOnline({ status: "offline" }, { status: "offline" }), false);
  assert.equal(cameOnline({ status: "offline" }, {}), false);
});

test("the queue runs events in front and keeps them in order while behind", () => {
  let front = false;
  const ran = [];
  const queue = createEventQueue(() => front);
  queue.offer({ n: 1 }, (event) => ran.push(event.n));
  queue.offer({ n: 2 }, (event) => ran.push(event.n));
  assert.equal(queue.size, 2);
  assert.deepEqual(queue.take(), [], "nothing is taken while behind");
  assert.equal(queue.size, 2);
  front = true;
  queue.offer({ n: 3 }, (event) => ran.push(event.n));
  assert.deepEqual(ran, [3]);
  assert.deepEqual(queue.take().map((event) => event.n), [1, 2]);
  assert.equal(queue.size, 0);
});

test("a waited request or invitation holds only while the lists still have it", () => {
  const lists = { incoming: [{ id: 6, name: "Corvin#5583" }], invitations: [{ id: "inv1" }] };
  assert.equal(stillValid({ event: "friend_request", data: { id: 6 } }, lists), true);
  assert.equal(stillValid({ event: "friend_request", data: { id: 7 } }, lists), false);
  assert.equal(stillValid({ event: "invitation", data: { id: "inv1" } }, lists), true);
  assert.equal(stillValid({ event: "invitation", data: { id: "inv2" } }, lists), false);
  assert.equal(stillValid({ event: "presence", data: { id: 6 } }, lists), false);
});

test("lists that are not what the service should send change nothing or read as empty", () => {
  const unreadable = [null, "lists", 42, [1, 2], { friends: "all" }, { friends: {} }, { invitations: 3 }, { blocked: true }, { me: "online" }, { me: [] }];
  for (const answer of unreadable) assert.equal(listsFrom(answer), null, JSON.stringify(answer));
  const lists = listsFrom({ friends: null, incoming: [null, 3, [], { id: 1, name: "A#1" }], me: { availability: "<b>" } });
  assert.deepEqual(lists, {
    friends: [],
    incoming: [{ id: 1, name: "A#1" }],
    outgoing: [],
    blocked: [],
    invitations: [],
    me: { availability: "online" },
  });
});
