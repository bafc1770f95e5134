// The friends list's logic, with no document code: its order, what each
// friend is doing, who can be joined, typed request names, and the queue of
// service events that waits while the launcher is behind.

export const REPORT_REASONS = Object.freeze(["cheating", "harassment", "gamertag", "impersonation", "other"]);
const PRESENCE_ORDER = Object.freeze({ playing: 0, online: 1, offline: 2 });
const OFFLINE = 2;

const statusOf = (friend) => friend?.presence?.status;
const presenceRank = (friend) => PRESENCE_ORDER[statusOf(friend)] ?? OFFLINE;

export function sortFriends(friends) {
  const names = new Intl.Collator();
  return [...(friends ?? [])].sort(
    (a, b) =>
      Number(Boolean(b.favourite)) - Number(Boolean(a.favourite)) ||
      presenceRank(a) - presenceRank(b) ||
      names.compare(String(a.name ?? ""), String(b.name ?? "")),
  );
}

export function onlineCount(friends) {
  return (friends ?? []).filter((friend) => statusOf(friend) && statusOf(friend) !== "offline").length;
}

// A locale key under `friends` and its values.
export function friendActivity(friend) {
  const presence = friend?.presence ?? {};
  if (presence.status === "playing") {
    if (presence.busy) return { key: "playingBusy", vars: {} };
    return { key: presence.party === "joinable" ? "playingOpen" : "playing", vars: {} };
  }
  if (presence.status === "online") return { key: presence.busy ? "busy" : "online", vars: {} };
  // A last-seen time that does not read as a date says only "Offline".
  const seen = Date.parse(presence.last_seen ?? "");
  if (Number.isFinite(seen)) return { key: "lastSeen", vars: { at: seen } };
  return { key: "offline", vars: {} };
}

export function ownAvailability(lists) {
  return lists?.me?.availability ?? "online";
}

// Busy and invisible keep notices quiet.
export function noticesAllowed(lists) {
  return ownAvailability(lists) === "online";
}

export function cameOnline(before, after) {
  const wasOffline = !before?.status || before.status === "offline";
  return wasOffline && Boolean(after?.status) && after.status !== "offline";
}

// Maintenance and an outdated launcher only stop new rooms: a friend's open room can still be joined.
export function canJoin(friend, block) {
  const presence = friend?.presence;
  return (
    presence?.status === "playing" &&
    presence.party === "joinable" &&
    block?.kind !== "gameOff" &&
    block?.kind !== "down"
  );
}

const REQUEST_NAME = /^(.{1,15})#(\d{1,4})$/su;

export function requestName(text) {
  const match = REQUEST_NAME.exec(String(text ?? "").trim());
  if (!match) return null;
  const name = match[1].trim();
  return name ? `${name}#${Number(match[2])}` : null;
}

export function createEventQueue(inFront) {
  let waiting = [];
  return {
    offer(event, run) {
      if (inFront()) run(event);
      else waiting.push(event);
    },
    take() {
      if (!inFront()) return [];
      const taken = waiting;
      waiting = [];
      return taken;
    },
    get size() {
      return waiting.length;
    },
  };
}

// A waited request or invitation still means something only while the fresh lists still hold it.
export function stillValid(event, lists) {
  const id = event?.data?.id;
  if (event?.event === "friend_request") return (lists?.incoming ?? []).some((entry) => entry?.id === id);
  if (event?.event === "invitation") return (lists?.invitations ?? []).some((entry) => entry?.id === id);
  return false;
}

const isRecord = (value) => Boolean(value) && typeof value === "object" && !Array.isArray(value);

// The service's friend lists as the panel reads them. An answer that cannot
// be read (no record, or a list or `me` of another type) gives null, so the
// lists shown stay; a list left out is empty, and entries that are no
// records are skipped.
export function listsFrom(answer) {
  if (!isRecord(answer)) return null;
  const lists = {};
  for (const name of ["friends", "incoming", "outgoing", "blocked", "invitations"]) {
    const list = answer[name] ?? [];
    if (!Array.isArray(list)) return null;
    lists[name] = list.filter(isRecord);
  }
  if (answer.me != null && !isRecord(answer.me)) return null;
  const availability = answer.me?.availability;
  lists.me = { availability: ["online", "busy", "invisible"].includes(availability) ? availability : "online" };
  return lists;
}
