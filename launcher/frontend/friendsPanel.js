// The friends panel on the Play page: the lists, requests both ways, room
// invitations, adding a friend, each friend's Join, Invite and menu, and the
// service's events, which run only while the launcher is in front.
import * as platform from "./platform.js";
import {
  REPORT_REASONS,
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
} from "./friends.js";
import { replaceChildrenIfChanged } from "./redraw.js";

const ERROR_KEYS = Object.freeze({
  list_full: "listFull",
  invite_only: "roomGone",
  room_not_found: "roomGone",
  team_full: "teamFull",
  match_starting: "matchStarting",
  not_in_room: "notInRoom",
});
const REPORT_MAX = 1000;
const SVG = "http://www.w3.org/2000/svg";

export function setupFriends({ state, t, toast, inFront, serviceBlock, startGame, formatWhen, bridge = platform }) {
  const $ = (id) => document.getElementById(id);
  let lists = null;
  let listening = false;
  let menuFor = null;  // the friend whose menu is open
  let reportFor = null;  // the friend whose report form is open
  const report = { reason: REPORT_REASONS[0], text: "" };
  const queue = createEventQueue(inFront);

  const vastrel = () => state.account === "vastrel";
  const game = () => t("vastrelService.gameName");
  const errorText = (error) => t(`friends.${ERROR_KEYS[error?.error] ?? "failed"}`);
  const notice = (text) => {
    if (noticesAllowed(lists)) toast(text);
  };

  async function load() {
    try {
      const read = listsFrom(await bridge.vastrelFriends("/v1/friends", {}));
      if (!read) throw new Error("the friend lists are not a record");
      // Left while the answer was on its way: nothing is kept.
      if (listening) lists = read;
    } catch (error) {
      console.info("The friend lists could not be read:", error);
    }
    render();
  }

  async function act(path, body, success = null) {
    let answer;
    try {
      answer = await bridge.vastrelFriends(path, body);
    } catch (error) {
      toast(errorText(error));
      return null;
    }
    if (success) toast(typeof success === "function" ? success(answer) : success);
    await load();
    return answer;
  }

  async function join(path, id, name) {
    let room;
    try {
      room = await bridge.vastrelFriends(path, { id });
    } catch (error) {
      toast(errorText(error));
      await load();
      return;
    }
    toast(t("friends.joining", { name }));
    // The code goes on as the service gave it; the launcher checks it and says why it refuses one.
    // A missing code must not start the game without the room.
    const code = room?.code ?? "";
    try {
      if (state.game === "idle") await startGame(code, { rejectOnFailure: true });
      else await bridge.joinRoom(code);
    } catch (error) {
      const detail = error?.detail ?? error?.kind ?? String(error);
      toast(t("friends.joinFailed", { detail }));
    }
    await load();
  }

  // ------------------------------------------------------------- drawing

  function button(key, rune, onClick, extra = "") {
    const element = document.createElement("button");
    element.type = "button";
    element.className = `btn btn-small${extra ? ` ${extra}` : ""}`;
    element.dataset.rune = rune;
    if (key) element.textContent = t(key);
    element.addEventListener("click", onClick);
    return element;
  }

  function personRow(name, detail, actions) {
    const row = document.createElement("div");
    row.className = "friend-row";
    const text = document.createElement("div");
    text.className = "friend-text";
    const strong = document.createElement("b");
    strong.textContent = name;
    const small = document.createElement("small");
    small.textContent = detail;
    text.append(strong, small);
    row.append(text, ...actions);
    return row;
  }

  function section(key) {
    const heading = document.createElement("p");
    heading.className = "friends-section";
    heading.textContent = t(key);
    return heading;
  }

  const nameOf = (entry) => String(entry?.name ?? "");

  function invitationRow(invitation) {
    const from = nameOf(invitation.from);
    return personRow(t("friends.invitation", { name: from }), game(), [
      button("friends.join", "rooms", () => join("/v1/invitations/room", invitation.id, from), "btn-primary"),
      button("friends.notNow", "back", () => act("/v1/invitations/decline", { id: invitation.id })),
    ]);
  }

  function incomingRow(request) {
    const name = nameOf(request);
    return personRow(name, t("friends.wantsToBeFriend"), [
      button(
        "friends.accept",
        "bond",
        () => act("/v1/friends/accept", { id: request.id }, t("friends.nowFriends", { name })),
        "btn-primary",
      ),
      button("friends.decline", "back", () => act("/v1/friends/decline", { id: request.id })),
    ]);
  }

  function outgoingRow(request) {
    return personRow(nameOf(request), t("friends.pending"), [
      button("friends.cancel", "back", () => act("/v1/friends/cancel", { id: request.id })),
    ]);
  }

  function foldArrow() {
    const svg = document.createElementNS(SVG, "svg");
    svg.setAttribute("viewBox", "0 0 16 16");
    svg.setAttribute("class", "fold-arrow");
    svg.setAttribute("aria-hidden", "true");
    const path = document.createElementNS(SVG, "path");
    path.setAttribute("d", "M3 10.5 8 5.5 13 10.5");
    svg.append(path);
    return svg;
  }

  function menuButton(friend) {
    const open = menuFor === friend.id;
    const more = button(null, "more", () => {
      menuFor = open ? null : friend.id;
      reportFor = null;
      render();
    }, `friend-more${open ? " is-open" : ""}`);
    more.replaceChildren(open ? foldArrow() : "⋯");
    more.setAttribute("aria-expanded", String(open));
    return more;
  }

  function friendMenu(friend) {
    const name = nameOf(friend);
    const menu = document.createElement("div");
    menu.className = "friend-menu";
    const choose = (action) => () => {
      menuFor = null;
      action();
      render();
    };
    menu.append(
      button(friend.favourite ? "friends.unfavourite" : "friends.favourite", "star", choose(() =>
        act("/v1/friends/favourite", { id: friend.id, favourite: !friend.favourite }),
      )),
      button("friends.remove", "hands", choose(() =>
        act("/v1/friends/remove", { id: friend.id }, t("friends.removed", { name })),
      )),
      button("friends.block", "block", choose(() =>
        act("/v1/friends/block", { id: friend.id }, t("friends.blocked", { name })),
      ), "btn-danger"),
      button("friends.report", "shield", choose(() => {
        reportFor = friend.id;
        report.reason = REPORT_REASONS[0];
        report.text = "";
      }), "btn-danger"),
    );
    return menu;
  }

  function reportForm(friend) {
    const form = document.createElement("div");
    form.className = "friend-report";
    const reason = document.createElement("select");
    reason.setAttribute("aria-label", t("friends.report"));
    for (const value of REPORT_REASONS) {
      const option = document.createElement("option");
      option.value = value;
      option.textContent = t(`friends.reason.${value}`);
      reason.append(option);
    }
    reason.value = report.reason;
    reason.addEventListener("change", () => (report.reason = reason.value));
    const text = document.createElement("textarea");
    text.className = "path";
    text.maxLength = REPORT_MAX;
    text.placeholder = t("friends.reportPlaceholder");
    text.value = report.text;
    text.addEventListener("input", () => (report.text = text.value));
    const send = button("friends.reportSend", "shield", () => {
      const said = text.value.trim();
      if (!said) {
        text.focus();
        return;
      }
      reportFor = null;
      render();
      act("/v1/reports", { gamertag: nameOf(friend), reason: reason.value, text: said }, t("friends.reported"));
    }, "btn-danger");
    const cancel = button("friends.cancel", "back", () => {
      reportFor = null;
      render();
    });
    const actions = document.createElement("div");
    actions.className = "friend-report-actions";
    actions.append(send, cancel);
    form.append(reason, text, actions);
    return form;
  }

  function friendRow(friend, block) {
    const presence = friend.presence;
    const { key, vars } = friendActivity(friend);
    const detail =
      key === "lastSeen" ? t("friends.lastSeen", { when: formatWhen(vars.at) }) : t(`friends.${key}`, { game: game() });
    const name = nameOf(friend);
    const actions = [];
    if (canJoin(friend, block)) {
      actions.push(button("friends.join", "rooms", () => join("/v1/friends/room", friend.id, name), "btn-primary"));
    } else if (presence?.status === "playing") {
      const pill = document.createElement("span");
      pill.className = "friend-pill";
      pill.textContent = t("friends.inviteOnly");
      actions.push(pill);
    }
    if (state.game === "running" && presence?.status && presence.status !== "offline") {
      actions.push(
        button("friends.invite", "bond", () => act("/v1/invitations", { friend: friend.id }, t("friends.invited", { name }))),
      );
    }
    actions.push(menuButton(friend));
    const row = personRow(friend.favourite ? `★ ${name}` : name, detail, actions);
    row.classList.add("has-avatar");
    const avatar = document.createElement("span");
    avatar.className = "friend-avatar";
    avatar.setAttribute("aria-hidden", "true");
    avatar.textContent = [...name][0] ?? "";
    const status = presence?.status;
    avatar.dataset.light = !status || status === "offline" ? "off" : presence.busy ? "busy" : "online";
    row.prepend(avatar);
    const wrapper = document.createElement("div");
    wrapper.className = "friend";
    wrapper.dataset.friend = String(friend.id);
    wrapper.append(row);
    if (menuFor === friend.id) wrapper.append(friendMenu(friend));
    if (reportFor === friend.id) wrapper.append(reportForm(friend));
    return wrapper;
  }

  function render() {
    const panel = $("friends-panel");
    const shown = vastrel() && lists !== null;
    panel.hidden = !shown;
    if (!shown) return;
    $("friends-count").textContent = t("friends.onlineCount", { count: onlineCount(lists.friends) });
    const availability = $("friends-availability");
    if (document.activeElement !== availability) availability.value = ownAvailability(lists);
    availability.dataset.state = availability.value;

    const block = serviceBlock();
    const parts = [];
    const others = [
      ["friends.invitations", lists.invitations, invitationRow],
      ["friends.requests", lists.incoming, incomingRow],
      ["friends.sent", lists.outgoing, outgoingRow],
    ];
    for (const [key, entries, row] of others) {
      if (entries.length) parts.push(section(key), ...entries.map(row));
    }
    if (lists.friends.length) {
      if (parts.length) parts.push(section("friends.yourFriends"));
      parts.push(...sortFriends(lists.friends).map((friend) => friendRow(friend, block)));
    } else {
      const empty = document.createElement("p");
      empty.className = "help";
      empty.textContent = t("friends.empty");
      parts.push(empty);
    }
    replaceChildrenIfChanged($("friends-body"), parts);
  }

  // ------------------------------------------------------------- service events

  const friendOf = (id) => lists?.friends.find((friend) => friend.id === id);

  function noticeOf(event) {
    if (event.event === "friend_request") return t("friends.requestToast", { name: nameOf(event.data) });
    if (event.event === "invitation") return t("friends.invitation", { name: nameOf(event.data?.from) });
    return null;
  }

  function apply(event) {
    const id = event.data?.id;
    const presence = event.data?.presence;
    if (event.event === "presence" && friendOf(id) && presence && typeof presence === "object") {
      friendOf(id).presence = presence;
      render();
    } else if (event.event === "invitation_gone" && lists) {
      lists.invitations = lists.invitations.filter((invitation) => invitation.id !== id);
      render();
    } else {
      load();
    }
  }

  function run(event) {
    const text = noticeOf(event);
    if (text) notice(text);
    if (event.event === "presence") {
      const friend = friendOf(event.data?.id);
      if (friend && cameOnline(friend.presence, event.data.presence)) notice(t("friends.cameOnline", { name: nameOf(friend) }));
    }
    apply(event);
  }

  function receive(event) {
    if (!listening || !event || typeof event !== "object") return;
    const data = event.data && typeof event.data === "object" ? event.data : {};
    const received = { event: String(event.event ?? ""), data };
    // Behind another window the lists follow at once, quietly; a running game shows its own.
    if (!inFront() && state.game === "idle") apply(received);
    queue.offer(received, run);
  }

  async function flush() {
    const waited = queue.take();
    if (!waited.length) return;
    await load();
    for (const event of waited) {
      const text = noticeOf(event);
      if (text && stillValid(event, lists)) notice(text);
    }
  }

  // ------------------------------------------------------------- following the account

  function sync() {
    if (vastrel() && state.vastrel?.status === "connected" && !listening) {
      listening = true;
      bridge.startVastrelEvents().catch((error) => console.warn("Vastrel's events channel could not start:", error));
      load();
    } else if (listening && !vastrel()) {
      listening = false;
      lists = null;
      menuFor = null;
      reportFor = null;
      bridge.stopVastrelEvents().catch(() => {});
    }
    render();
    if (inFront()) flush().catch((error) => console.error("The waiting friends' events could not run:", error));
  }

  $("friends-availability").addEventListener("change", (event) => {
    const availability = event.target.value;
    event.target.dataset.state = availability;
    act("/v1/friends/availability", { availability }, t(`friends.availabilityChanged.${availability}`));
  });
  $("friends-add").addEventListener("submit", (event) => {
    event.preventDefault();
    const field = $("friends-add-name");
    const name = requestName(field.value);
    if (!name) {
      toast(t("friends.badName"));
      return;
    }
    field.value = "";
    act("/v1/friends/request", { name }, (answer) =>
      t(answer?.result === "friends" ? "friends.nowFriends" : "friends.requestSent", { name }),
    );
  });
  bridge.onVastrelEvent(receive);
  // A channel that opens again may have missed events.
  bridge.onVastrelEventsState((change) => {
    if (change?.connected === true && listening) load();
  });
  const flushInFront = () => {
    if (inFront()) flush().catch((error) => console.error("The waiting friends' events could not run:", error));
  };
  window.addEventListener("focus", flushInFront);
  document.addEventListener("visibilitychange", flushInFront);

  return { sync };
}
