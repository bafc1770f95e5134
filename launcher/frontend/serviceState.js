// The service's state while the launcher is in front: the line under the
// service chip, the strip of countdowns and notices above every page, and the
// Play panel while new rooms cannot be made. Nothing shows with a local account.
import { onVastrelEvent, onVastrelEventsState, openNoticeLink, vastrelStatus } from "./platform.js";
import { onLocaleChange } from "./i18n.js";
import { getGameTitleId } from "./account.js";
import { minutesUntil, noticeKey, serviceView } from "./vastrelService.js";
import { setupFriends } from "./friendsPanel.js";
import { setupDevServer } from "./devServerPanel.js";
import { replaceChildrenIfChanged } from "./redraw.js";

export const SERVICE_REFRESH_MS = 60_000;
const TICK_MS = 1000;
export const DISMISSED_KEY = "tolva.dismissedNotices";
const DISMISSED_KEPT = 20;

function readDismissed() {
  try {
    const list = JSON.parse(globalThis.localStorage?.getItem(DISMISSED_KEY) ?? "[]");
    return Array.isArray(list) ? list.filter((key) => typeof key === "string") : [];
  } catch {
    return [];
  }
}

// The notice's markup, already rebuilt from the allowlist (no script, no
// loads, only https and mailto links). Its one kept style, a text colour, is
// applied through the style object: the pages' policy refuses style
// attributes in markup. In the rebuilt text an attribute is the only place
// where ` style="` stands, as quotes in text are escaped.
function noticeNodes(html) {
  const holder = document.createElement("div");
  holder.innerHTML = html.replace(/ style="([^"]*)"/g, ' data-notice-style="$1"');
  for (const element of holder.querySelectorAll("[data-notice-style]")) {
    const colour = /color\s*:\s*([^;]+)/i.exec(element.dataset.noticeStyle)?.[1]?.trim();
    element.removeAttribute("data-notice-style");
    if (colour) element.style.color = colour;
  }
  return [...holder.childNodes];
}

export function setupServiceState({ state, t, getLocale, toast, inFront, openUpdateQuestion, startGame, formatWhen }) {
  const $ = (id) => document.getElementById(id);
  let dismissed = readDismissed();
  let reading = null;
  let readAgain = false;
  let friends = null;

  const online = () => state.account === "vastrel";
  const game = () => t("vastrelService.gameName");
  const shortTime = (ms) => new Intl.DateTimeFormat(getLocale(), { timeStyle: "short" }).format(new Date(ms));
  const countdown = (at) => {
    const minutes = minutesUntil(at);
    return minutes <= 1 ? t("vastrelService.inAMinute") : t("vastrelService.inMinutes", { minutes });
  };
  const currentView = () =>
    online() && state.service !== undefined ? serviceView(state.service, state.launcherVersion) : null;

  // A read asked for while one is on its way runs after it: the first may
  // have left before the service went away or came back.
  function refreshService() {
    if (!online()) return Promise.resolve();
    if (reading) {
      readAgain = true;
      return reading;
    }
    reading = (async () => {
      do {
        readAgain = false;
        try {
          state.service = await vastrelStatus(state.gameCheck?.titleId ?? getGameTitleId());
        } catch (error) {
          console.error("Vastrel's state could not be read:", error);
          state.service = null;
        }
        state.serviceReadAt = Date.now();
      } while (readAgain && online());
      reading = null;
      renderService();
    })();
    return reading;
  }

  function renderLine(view) {
    const line = $("vastrel-state");
    line.hidden = !view;
    if (!view) return;
    const block = view.block;
    let light = "warn";
    let text;
    if (!block) {
      light = "ok";
      text = t("vastrelService.stateOnline");
    } else if (block.kind === "down") {
      light = "off";
      text = t("vastrelService.stateDown");
    } else if (block.kind === "outdated") text = t("vastrelService.stateOutdated");
    else if (block.kind === "gameOff") text = t("vastrelService.stateGameOff");
    else if (block.until != null) text = t("vastrelService.stateMaintenanceUntil", { time: shortTime(block.until) });
    else text = t("vastrelService.stateMaintenance");
    line.dataset.state = light;
    $("vastrel-state-text").textContent = text;
    $("player-line").dataset.state = light;
  }

  function renderPanel(view) {
    const block = view?.block ?? null;
    const panel = $("service-panel");
    panel.hidden = !block;
    if (!block) return;
    const gate = block.kind === "outdated";
    panel.classList.toggle("place-gate", gate);
    panel.classList.toggle("place-observatory", !gate);
    $("service-panel-art").src = gate ? "world/greeter.webp" : "world/night-owl.webp";
    const place = $("service-panel-place");
    place.dataset.i18n = gate ? "world.gate" : "world.observatory";
    place.textContent = t(place.dataset.i18n);
    let title;
    let text;
    if (block.kind === "down") {
      title = t("vastrelService.downTitle");
      text = t("vastrelService.downText");
    } else if (block.kind === "outdated") {
      title = t("vastrelService.outdatedTitle");
      text = t("vastrelService.outdatedText", { game: game(), min: block.min, version: state.launcherVersion });
    } else if (block.kind === "gameOff") {
      title = t("vastrelService.gameOffTitle", { game: game() });
      text = t("vastrelService.gameOffText");
    } else {
      title =
        block.scope === "all"
          ? t("vastrelService.maintenanceTitle")
          : t("vastrelService.gameMaintenanceTitle", { game: game() });
      text =
        block.until != null
          ? t("vastrelService.maintenanceUntilText", { time: shortTime(block.until) })
          : t("vastrelService.maintenanceText");
    }
    $("service-panel-title").textContent = title;
    $("service-panel-text").textContent = text;
    $("service-panel-update").hidden = !(gate && state.update);
    $("service-panel-retry").hidden = block.kind !== "down";
  }

  function countdownItem(warning) {
    const item = document.createElement("div");
    item.className = "vastrel-notice is-warning";
    const clock = document.createElement("span");
    clock.className = "vastrel-notice-clock";
    clock.setAttribute("aria-hidden", "true");
    const body = document.createElement("div");
    body.className = "vastrel-notice-text";
    const heading = document.createElement("strong");
    heading.textContent = `${t(`vastrelService.${warning.key}`, { game: game() })} `;
    const when = document.createElement("span");
    when.className = "vastrel-notice-when";
    when.dataset.at = String(warning.at);
    when.textContent = countdown(warning.at);
    heading.append(when);
    const small = document.createElement("small");
    small.textContent = `${t("vastrelService.at", { time: shortTime(warning.at) })} ${t(`vastrelService.${warning.thenKey}`)}`;
    body.append(heading, small);
    item.append(clock, body);
    return item;
  }

  function noticeItem(notice) {
    const key = noticeKey(notice);
    const item = document.createElement("div");
    item.className = "vastrel-notice";
    const art = document.createElement("img");
    art.className = "vastrelian";
    art.src = "world/greeter.webp";
    art.alt = "";
    const body = document.createElement("div");
    body.className = "vastrel-notice-text";
    const label = document.createElement("span");
    label.className = "vastrel-notice-label";
    label.textContent =
      notice.scope === "all" ? t("vastrelService.forEveryone") : t("vastrelService.forGame", { game: game() });
    const html = document.createElement("div");
    html.className = "vastrel-notice-body";
    html.append(...noticeNodes(notice.html));
    body.append(label, html);
    const close = document.createElement("button");
    close.type = "button";
    close.className = "vastrel-notice-close";
    close.textContent = "×";
    close.title = t("vastrelService.close");
    close.setAttribute("aria-label", t("vastrelService.close"));
    close.addEventListener("click", () => {
      dismissed = [...dismissed.filter((k) => k !== key), key].slice(-DISMISSED_KEPT);
      try {
        globalThis.localStorage?.setItem(DISMISSED_KEY, JSON.stringify(dismissed));
      } catch {
        // Not kept: the notice shows again at the next start.
      }
      renderService();
    });
    item.append(art, body, close);
    return item;
  }

  function renderStrip(view) {
    const strip = $("vastrel-notices");
    const items = [];
    if (view) {
      items.push(...view.warnings.map(countdownItem));
      items.push(...view.notices.filter((notice) => !dismissed.includes(noticeKey(notice))).map(noticeItem));
    }
    replaceChildrenIfChanged(strip, items);
    strip.hidden = items.length === 0;
  }

  function renderService() {
    if (online() && state.service === undefined) refreshService();
    const view = currentView();
    renderLine(view);
    renderPanel(view);
    renderStrip(view);
    // The friends panel follows the account, and its Join the service's block.
    friends?.sync();
  }

  function tick() {
    if (!inFront() || !online()) return;
    if (Date.now() - state.serviceReadAt > SERVICE_REFRESH_MS) {
      refreshService();
      return;
    }
    let due = false;
    for (const when of $("vastrel-notices").querySelectorAll(".vastrel-notice-when")) {
      const at = Number(when.dataset.at);
      if (at <= Date.now()) due = true;
      when.textContent = countdown(at);
    }
    if (due) refreshService();
  }

  function wire() {
    $("vastrel-notices").addEventListener("click", (event) => {
      const link = event.target.closest("a");
      if (!link) return;
      event.preventDefault();
      const url = link.getAttribute("href");
      if (url) openNoticeLink(url).catch((error) => console.error("Opening a notice's link failed:", error));
    });
    $("service-panel-retry").addEventListener("click", () => refreshService());
    $("service-panel-update").addEventListener("click", () => {
      if (state.update) openUpdateQuestion();
    });
    window.addEventListener("focus", () => {
      if (online() && Date.now() - state.serviceReadAt > SERVICE_REFRESH_MS) refreshService();
    });
    // The channel opening or closing says the service came back or went away,
    // and a "status" event that its state changed: read it again.
    onVastrelEventsState(() => {
      if (online()) refreshService();
    });
    onVastrelEvent((event) => {
      if (event?.event === "status" && online()) refreshService();
    });
    setInterval(tick, TICK_MS);
    friends = setupFriends({
      state,
      t,
      toast,
      inFront,
      serviceBlock: () => currentView()?.block ?? null,
      startGame,
      formatWhen,
    });
    friends.sync();
    setupDevServer({ t, toast, onLocaleChange }).catch((error) => console.error("The server panel failed:", error));
  }

  return { wire, refreshService, renderService };
}
