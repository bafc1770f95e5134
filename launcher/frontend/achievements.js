// What the Achievements section needs beyond the data: views, filters, the
// sections of the view by acts, the story order and the gamerscore share.
export const ACHIEVEMENT_VIEWS = ["list", "badges", "acts"];

// A stored view, or the list for anything else.
export function achievementView(stored) {
  return ACHIEVEMENT_VIEWS.includes(stored) ? stored : "list";
}
export const ACHIEVEMENT_FILTERS = ["all", "unlocked", "locked", "hidden"];

const range = (from, to) => Array.from({ length: to - from + 1 }, (_, i) => from + i);

export const ACHIEVEMENT_SECTIONS = [
  { key: "prologue", chapters: null, ids: [1] },
  { key: "act1", chapters: 6, ids: [2, 3, 4, 5] },
  { key: "act2", chapters: 7, ids: [6, 7, 8] },
  { key: "act3", chapters: 5, ids: [9, 10, 11, 12] },
  // The secret 19 is earned in the act's first chapter.
  { key: "act4", chapters: 6, ids: [19, 13, 14, 15] },
  { key: "act5", chapters: 6, ids: [16, 17, 18] },
  { key: "campaign", chapters: null, ids: range(20, 28) },
  { key: "ashenVeil", chapters: 5, ids: range(56, 65) },
  { key: "modes", chapters: null, ids: range(29, 50) },
];

export const STORY_IDS = [1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 19, 13, 14, 15, 16, 17, 18];

export function achievementState(achievement) {
  if (achievement.unlocked) return "unlocked";
  return achievement.hidden ? "hidden" : "locked";
}

export const matchesFilter = (achievement, filter) => filter === "all" || achievementState(achievement) === filter;

export function filterCounts(achievements) {
  const counts = Object.fromEntries(ACHIEVEMENT_FILTERS.map((filter) => [filter, 0]));
  for (const achievement of achievements) {
    for (const filter of ACHIEVEMENT_FILTERS) if (matchesFilter(achievement, filter)) counts[filter] += 1;
  }
  return counts;
}

export function achievementSections(achievements, filter = "all") {
  const byId = new Map(achievements.map((achievement) => [achievement.id, achievement]));
  const named = new Set(ACHIEVEMENT_SECTIONS.flatMap((section) => section.ids));
  const unnamed = achievements.filter((achievement) => !named.has(achievement.id));
  const last = ACHIEVEMENT_SECTIONS.length - 1;
  const sections = [];
  ACHIEVEMENT_SECTIONS.forEach((row, index) => {
    const own = row.ids.filter((id) => byId.has(id)).map((id) => byId.get(id));
    const all = index === last ? [...own, ...unnamed] : own;
    const matching = all.filter((achievement) => matchesFilter(achievement, filter));
    if (!matching.length) return;
    sections.push({
      key: row.key,
      chapters: row.chapters,
      unlocked: all.filter((achievement) => achievement.unlocked).length,
      total: all.length,
      achievements: matching,
    });
  });
  return sections;
}

// A hidden one is never suggested: that would give away that a secret is near.
export function nextStoryAchievements(achievements, count = 2) {
  const byId = new Map(achievements.map((achievement) => [achievement.id, achievement]));
  return STORY_IDS.map((id) => byId.get(id))
    .filter((achievement) => achievement && !achievement.unlocked && !achievement.hidden)
    .slice(0, count);
}

// Never 100 before everything is earned.
export function gamerscorePercent(earned, total) {
  if (!total) return 0;
  if (earned >= total) return 100;
  return Math.min(99, Math.floor((earned / total) * 100));
}

// A star of n tips as SVG points.
export function starPoints(cx, cy, n, outer, inner) {
  const points = [];
  for (let k = 0; k < 2 * n; k += 1) {
    const radius = k % 2 === 0 ? outer : inner;
    const angle = (k * Math.PI) / n - Math.PI / 2;
    points.push(`${(cx + radius * Math.cos(angle)).toFixed(1)},${(cy + radius * Math.sin(angle)).toFixed(1)}`);
  }
  return points.join(" ");
}

// Where the badge card goes, from the tile's and the card's rectangles.
export function tooltipPlacement(tile, card, windowWidth) {
  const centre = tile.left + tile.width / 2;
  const left = Math.min(Math.max(8, centre - card.width / 2), windowWidth - card.width - 8);
  const above = tile.top - card.height - 10;
  const below = above < 8;
  return { left, top: below ? tile.bottom + 10 : above, below, arrowX: centre - left };
}
