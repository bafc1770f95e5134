// Builds the Achievements section. Game text goes in as text only; drawings
// are built from markup this file owns, never from game data.
import {
  ACHIEVEMENT_FILTERS,
  achievementSections,
  achievementState,
  filterCounts,
  gamerscorePercent,
  matchesFilter,
  nextStoryAchievements,
  starPoints,
  tooltipPlacement,
} from "./achievements.js";

const SVG = "http://www.w3.org/2000/svg";
const TOOLTIP_DELAY_MS = 150;

export const LOCK_ICON =
  '<svg class="lock" viewBox="0 0 24 24" aria-hidden="true">' +
  '<path d="M7 10V8a5 5 0 0 1 10 0v2" fill="none" stroke="currentColor" stroke-width="2"/>' +
  '<rect x="5" y="10" width="14" height="10" rx="1.5" fill="currentColor"/>' +
  '<circle cx="12" cy="15" r="1.7" fill="#121416"/></svg>';

function el(tag, className, text) {
  const element = document.createElement(tag);
  if (className) element.className = className;
  if (text !== undefined) element.textContent = text;
  return element;
}

function svg(tag, attributes = {}, children = []) {
  const element = document.createElementNS(SVG, tag);
  for (const [name, value] of Object.entries(attributes)) element.setAttribute(name, String(value));
  element.append(...children);
  return element;
}

function genericMedal() {
  return svg("svg", { viewBox: "0 0 56 56", "aria-hidden": "true" }, [
    svg("circle", { cx: 28, cy: 28, r: 20, fill: "none", class: "medal-line", "stroke-width": 0.8, opacity: 0.5 }),
    svg("polygon", { points: starPoints(28, 28, 6, 13, 6), class: "medal-fill" }),
    svg("circle", { cx: 28, cy: 28, r: 3.2, fill: "#121416" }),
  ]);
}

function hiddenMedal() {
  const mark = svg("text", { x: 28, y: 37, "text-anchor": "middle", class: "medal-fill medal-question" });
  mark.textContent = "?";
  return svg("svg", { viewBox: "0 0 56 56", "aria-hidden": "true" }, [mark]);
}

function ostrandStar() {
  const ring = (r, width, extra = {}) =>
    svg("circle", { cx: 60, cy: 60, r, fill: "none", stroke: "url(#ostrand-metal)", "stroke-width": width, ...extra });
  const teeth = Array.from({ length: 12 }, (_, k) =>
    svg("rect", { x: 56, y: 6, width: 8, height: 14, rx: 1.5, fill: "url(#ostrand-metal)", transform: `rotate(${k * 30} 60 60)` }),
  );
  const gradient = svg("linearGradient", { id: "ostrand-metal", x1: 0, y1: 0, x2: 0, y2: 1 }, [
    svg("stop", { offset: 0, "stop-color": "#f3f1ea" }),
    svg("stop", { offset: 0.55, "stop-color": "#b9bcc4" }),
    svg("stop", { offset: 1, "stop-color": "#7d828c" }),
  ]);
  return svg("svg", { class: "ostrand-star", viewBox: "0 0 120 120", "aria-hidden": "true" }, [
    svg("defs", {}, [gradient]),
    svg("g", { opacity: 0.95 }, [
      ...teeth,
      svg("circle", { cx: 60, cy: 60, r: 40, fill: "#1b1d21", stroke: "url(#ostrand-metal)", "stroke-width": 6 }),
      ring(30, 1.5, { opacity: 0.6 }),
      ring(14, 5),
      svg("circle", { cx: 60, cy: 60, r: 5, class: "ostrand-core", fill: "#ffb81c" }),
    ]),
  ]);
}

function medal(achievement, size) {
  const state = achievementState(achievement);
  const span = el("span", `medal is-${state}`);
  span.style.setProperty("--medal-size", `${size}px`);
  if (achievement.icon) {
    const image = el("img");
    image.alt = "";
    image.addEventListener("error", () => image.replaceWith(genericMedal()), { once: true });
    image.src = achievement.icon;
    span.append(image);
  } else span.append(state === "hidden" ? hiddenMedal() : genericMedal());
  return span;
}

function gamerscore(value) {
  const fragment = document.createDocumentFragment();
  fragment.append(value === null || value === undefined ? "?" : String(value), el("small", "", "G"));
  return fragment;
}

const nameOf = (achievement, t) => achievement.name ?? t("achievements.hiddenName");
const descriptionOf = (achievement, t) => achievement.description ?? t("achievements.hiddenDescription");
const dateText = (ms, locale) => new Intl.DateTimeFormat(locale, { dateStyle: "medium" }).format(new Date(ms));

function listRow(achievement, ctx, compact = false) {
  const row = el("li", `ach is-${achievementState(achievement)}`);
  row.tabIndex = 0;
  const text = el("div", "ach-text");
  text.append(el("span", "ach-name", nameOf(achievement, ctx.t)), el("span", "ach-desc", descriptionOf(achievement, ctx.t)));
  const score = el("span", "ach-g");
  score.append(gamerscore(achievement.gamerscore));
  row.append(medal(achievement, compact ? 40 : 56), text, score);
  if (achievement.unlocked && Number.isFinite(achievement.unlockedAt) && !compact) {
    const when = el("span", "ach-when", `${ctx.t("achievements.unlockedOn")} `);
    when.append(el("b", "", dateText(achievement.unlockedAt, ctx.locale)));
    row.append(when);
  }
  return row;
}

// ---- badge card

let tooltip = null;
let tooltipTimer = null;

function ensureTooltip() {
  if (tooltip && tooltip.isConnected) return tooltip;
  tooltip = el("div", "ach-tooltip");
  tooltip.id = "achievement-tooltip";
  tooltip.setAttribute("role", "tooltip");
  tooltip.hidden = true;
  document.body.append(tooltip);
  document.querySelector(".content")?.addEventListener("scroll", hideAchievementTooltip, { passive: true });
  return tooltip;
}

function showTooltip(tile, achievement, ctx) {
  clearTimeout(tooltipTimer);
  tooltipTimer = setTimeout(() => {
    tooltipTimer = null;
    const card = ensureTooltip();
    const state = achievementState(achievement);
    const head = el("div", "ach-tooltip-head");
    const score = el("span", "ach-tooltip-g");
    score.append(gamerscore(achievement.gamerscore));
    head.append(el("span", "ach-tooltip-name", nameOf(achievement, ctx.t)), score);
    const status = el("p", "ach-tooltip-status");
    if (state === "unlocked") {
      status.append(ctx.t("achievements.unlockedOn"));
      if (Number.isFinite(achievement.unlockedAt)) status.append(" ", el("b", "", dateText(achievement.unlockedAt, ctx.locale)));
    } else status.textContent = ctx.t(state === "hidden" ? "achievements.hiddenState" : "achievements.locked");
    card.replaceChildren(head, el("p", "ach-tooltip-desc", descriptionOf(achievement, ctx.t)), status);
    card.className = `ach-tooltip is-${state}`;
    card.hidden = false;
    const place = tooltipPlacement(tile.getBoundingClientRect(), card.getBoundingClientRect(), window.innerWidth);
    card.classList.toggle("is-below", place.below);
    card.style.left = `${place.left}px`;
    card.style.top = `${place.top}px`;
    card.style.setProperty("--arrow-x", `${place.arrowX}px`);
    tile.setAttribute("aria-describedby", card.id);
  }, TOOLTIP_DELAY_MS);
}

export function hideAchievementTooltip() {
  clearTimeout(tooltipTimer);
  tooltipTimer = null;
  if (!tooltip || tooltip.hidden) return;
  tooltip.hidden = true;
  document.querySelector(`[aria-describedby="${tooltip.id}"]`)?.removeAttribute("aria-describedby");
}

function badgeTile(achievement, ctx) {
  const tile = el("li", `tile is-${achievementState(achievement)}`);
  tile.tabIndex = 0;
  const score = achievement.gamerscore === null || achievement.gamerscore === undefined ? "?" : achievement.gamerscore;
  tile.append(medal(achievement, 64), el("span", "tile-name sr-only", nameOf(achievement, ctx.t)), el("span", "tile-g", `${score} G`));
  const show = () => showTooltip(tile, achievement, ctx);
  tile.addEventListener("pointerenter", show);
  tile.addEventListener("focus", show);
  tile.addEventListener("pointerleave", hideAchievementTooltip);
  tile.addEventListener("blur", hideAchievementTooltip);
  return tile;
}

// ---- section pieces

export function isEarned(data) {
  const count = data.achievements?.length ?? 0;
  return Boolean(data.completedAt) || (count > 0 && data.unlockedCount === count);
}

function ostrandCard(data, ctx) {
  const earned = isEarned(data);
  const total = data.achievements.length;
  const card = el("div", `panel ostrand-card${earned ? " is-earned" : ""}`);
  const badge = el("div", `ostrand-badge${earned ? "" : " is-dim"}`);
  badge.append(ostrandStar());
  const score = el("p", "ostrand-g");
  score.append(el("b", "", String(data.earnedGamerscore ?? 0)), ` / ${data.totalGamerscore ?? 0} `, el("small", "", "G"));
  const bar = el("div", "ostrand-bar");
  const fill = el("span");
  fill.style.width = `${earned ? 100 : gamerscorePercent(data.earnedGamerscore, data.totalGamerscore)}%`;
  bar.append(fill);
  card.append(
    badge,
    el("h2", "ostrand-title", ctx.t(earned ? "achievements.ostrandEarned" : "achievements.ostrandStar")),
    el("p", "help ostrand-hint", ctx.t(earned ? "achievements.ostrandEarnedHint" : "achievements.ostrandHint")),
    score,
    bar,
    el("p", "ostrand-count", ctx.t("achievements.count", { unlocked: data.unlockedCount ?? 0, total })),
  );
  return card;
}

const FILTER_KEYS = { all: "filterAll", unlocked: "filterUnlocked", locked: "filterLocked", hidden: "filterHidden" };

function filterBar(achievements, filter, ctx) {
  const counts = filterCounts(achievements);
  const group = el("div", "segmented ach-filters");
  group.setAttribute("role", "group");
  for (const name of ACHIEVEMENT_FILTERS) {
    const button = el("button", name === filter ? "is-on" : "", ctx.t(`achievements.${FILTER_KEYS[name]}`));
    button.type = "button";
    button.dataset.filter = name;
    button.setAttribute("aria-pressed", String(name === filter));
    button.append(" ", el("small", "", String(counts[name])));
    button.addEventListener("click", () => ctx.onFilter?.(name));
    group.append(button);
  }
  return group;
}

const emptyNote = (ctx) => el("p", "help ach-empty", ctx.t("achievements.noneHere"));

function listOf(achievements, ctx, compact = false) {
  const list = el("ul", compact ? "ach-list is-compact" : "ach-list");
  list.append(...achievements.map((achievement) => listRow(achievement, ctx, compact)));
  return list;
}

function actsView(all, filter, ctx) {
  const sections = achievementSections(all, filter);
  const content = sections.length ? document.createDocumentFragment() : emptyNote(ctx);
  for (const section of sections) {
    const block = el("section", "ach-section");
    const head = el("div", "ach-section-head");
    head.append(el("h3", "panel-title", ctx.t(`achievements.section.${section.key}`)));
    if (section.chapters) head.append(el("span", "help", ctx.t("achievements.chapters", { count: section.chapters })));
    head.append(el("span", "ach-section-count", `${section.unlocked} / ${section.total}`));
    const bar = el("div", "ostrand-bar is-thin");
    const fill = el("span");
    fill.style.width = `${section.total ? (section.unlocked / section.total) * 100 : 0}%`;
    bar.append(fill);
    block.append(head, bar, listOf(section.achievements, ctx));
    content.append(block);
  }
  const next = nextStoryAchievements(all, 2);
  let side = null;
  if (next.length) {
    side = el("div", "panel ach-next");
    side.append(
      el("h2", "panel-title", ctx.t("achievements.next")),
      el("p", "help", ctx.t("achievements.nextHelp")),
      listOf(next, ctx, true),
    );
  }
  return { content, side };
}

function shownView(data, view, filter, ctx) {
  const all = data.achievements ?? [];
  let content;
  let side = null;
  const matching = all.filter((achievement) => matchesFilter(achievement, filter));
  if (view === "acts") ({ content, side } = actsView(all, filter, ctx));
  else if (!matching.length) content = emptyNote(ctx);
  else if (view === "badges") {
    content = el("ul", "ach-grid");
    content.append(...matching.map((achievement) => badgeTile(achievement, ctx)));
  } else content = listOf(matching, ctx);
  const columns = el("div", "ach-columns");
  const sideColumn = el("div", "ach-side");
  sideColumn.append(ostrandCard({ ...data, achievements: all }, ctx));
  if (side) sideColumn.append(side);
  const main = el("div", "panel ach-main");
  main.append(filterBar(all, filter, ctx), content);
  columns.append(sideColumn, main);
  return columns;
}

const LOCKED_MESSAGES = {
  noRuntime: "achievements.lockedNoRuntime",
  unavailable: "achievements.lockedUnavailable",
  loading: "achievements.loading",
};

function lockedView(data, ctx) {
  const status = data?.status;
  const ghost = el("div", "panel ach-ghost");
  const list = el("ul", "ach-list");
  for (let i = 0; i < 6; i += 1) {
    const row = el("li", "ach is-locked");
    const medalSpan = el("span", "medal is-locked");
    medalSpan.style.setProperty("--medal-size", "56px");
    medalSpan.append(genericMedal());
    const text = el("div", "ach-text");
    const name = el("span", "skeleton");
    name.style.width = `${60 - 5 * i}%`;
    const description = el("span", "skeleton is-small");
    description.style.width = `${30 + ((7 * i) % 20)}%`;
    text.append(name, description);
    row.append(medalSpan, text, el("span", "skeleton is-g"));
    list.append(row);
  }
  ghost.append(list);
  const gate = el("div", "panel ach-gate");
  const lock = el("span");
  lock.innerHTML = LOCK_ICON; // our own drawing, never game data
  gate.append(
    lock.firstChild,
    el("h2", "panel-title", ctx.t(status === "loading" ? "achievements.loadingTitle" : "achievements.lockedTitle")),
    el("p", "help", ctx.t(LOCKED_MESSAGES[status] ?? "achievements.lockedNoGame")),
  );
  if (status === "unavailable" && data.detail) gate.append(el("p", "ach-detail", String(data.detail)));
  if (!data || status === "noGame" || status === "noRuntime") {
    const button = el("button", "btn btn-primary", ctx.t("achievements.goToInstall"));
    button.type = "button";
    button.addEventListener("click", () => ctx.onGoToInstall?.());
    gate.append(button);
  }
  const stage = el("div", "ach-stage");
  stage.append(ghost, gate);
  return stage;
}

export function renderAchievementsPage(root, data, view, filter, ctx) {
  hideAchievementTooltip();
  const ok = data?.status === "ok";
  root.replaceChildren(ok ? shownView(data, view, filter, ctx) : lockedView(data, ctx));
  return ok;
}

export function completedBanner(data, ctx) {
  if (data?.status !== "ok" || !data.completedAt) return null;
  const banner = el("div", "ostrand-banner", ctx.t("achievements.ostrandBanner"));
  const details = [
    ctx.t("achievements.completedOn", { date: dateText(data.completedAt, ctx.locale) }),
    ctx.t("achievements.count", { unlocked: data.unlockedCount ?? 0, total: data.achievements?.length ?? 0 }),
    `${data.totalGamerscore ?? 0} G`,
  ];
  banner.append(" ", el("small", "", details.join(" · ")));
  return banner;
}
