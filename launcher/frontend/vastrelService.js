// What the service's state means for the pages: the block that keeps the
// player out of new rooms, the notices (rebuilt from an allowlist, since every
// launcher shows them) and the countdowns before scheduled actions.

export const WARNINGS = Object.freeze({
  maint_on: Object.freeze({ all: "warnMaintenanceAll", game: "warnMaintenanceGame", then: "thenMaintenance" }),
  restart: Object.freeze({ all: "warnRestart", then: "thenRestart" }),
  game_off: Object.freeze({ game: "warnGameOff", then: "thenGameOff" }),
  close_rooms: Object.freeze({ game: "warnCloseRooms", then: "thenCloseRooms" }),
});

const KEPT = new Set(
  "b strong i em u s del ins mark small sub sup code kbd br p div span h1 h2 h3 h4 h5 h6 ul ol li blockquote pre hr a".split(" "),
);
const VOID = new Set("br hr img input link meta base source embed col area wbr track".split(" "));
const DROPPED = new Set(
  ("script style iframe frame frameset object embed img picture video audio source svg math canvas form input " +
    "button textarea select link meta base template noscript title head").split(" "),
);
// "<", an optional "/", the name, the attributes, an optional "/" and ">".
const TAG =
  /<(\/?)([A-Za-z][A-Za-z0-9]*)((?:\s+[^\s"'>/=]+(?:\s*=\s*(?:"[^"]*"|'[^']*'|[^\s"'=<>`]+))?)*)\s*(\/?)>/y;
const ATTRIBUTE = /\s+([^\s"'>/=]+)(?:\s*=\s*(?:"([^"]*)"|'([^']*)'|([^\s"'=<>`]+)))?/y;
const REFERENCE = /&(?:#[0-9]{1,7}|#x[0-9a-f]{1,6}|[a-z][a-z0-9]{1,31});/iy;
const LINK = /^(https:|mailto:)/i;
const COLOUR = /^\s*color\s*:\s*(#[0-9a-f]{3,8}|[a-z]+|rgba?\([0-9\s.,%]+\))\s*;?\s*$/i;

function escapeText(text) {
  let out = "";
  for (let i = 0; i < text.length; i += 1) {
    const ch = text[i];
    if (ch === "&") {
      REFERENCE.lastIndex = i;
      const reference = REFERENCE.exec(text);
      if (reference) {
        out += reference[0];
        i += reference[0].length - 1;
      } else {
        out += "&amp;";
      }
    } else if (ch === "<") out += "&lt;";
    else if (ch === ">") out += "&gt;";
    else if (ch === '"') out += "&quot;";
    else out += ch;
  }
  return out;
}

function keptAttributes(tag, text) {
  let out = "";
  ATTRIBUTE.lastIndex = 0;
  for (let match = ATTRIBUTE.exec(text); match; match = ATTRIBUTE.exec(text)) {
    const name = match[1].toLowerCase();
    const value = (match[2] ?? match[3] ?? match[4] ?? "").trim();
    const kept = (name === "href" && tag === "a" && LINK.test(value)) || (name === "style" && COLOUR.test(value));
    if (kept) out += ` ${name}="${escapeText(value)}"`;
  }
  return out;
}

export function formatNotice(html) {
  const text = html == null ? "" : String(html);
  const open = [];
  let out = "";
  let at = 0;
  while (at < text.length) {
    if (text.startsWith("<!--", at)) {
      const end = text.indexOf("-->", at + 4);
      at = end < 0 ? text.length : end + 3;
      continue;
    }
    TAG.lastIndex = at;
    const tag = text[at] === "<" ? TAG.exec(text) : null;
    if (!tag) {
      const next = text.indexOf("<", at + 1);
      const end = next < 0 ? text.length : next;
      out += escapeText(text.slice(at, end));
      at = end;
      continue;
    }
    at = TAG.lastIndex;
    const [, closing, rawName, attributes, selfClosing] = tag;
    const name = rawName.toLowerCase();
    if (DROPPED.has(name)) {
      if (!closing && !selfClosing && !VOID.has(name)) {
        // Found in the text itself: a lower-cased copy can differ in length ("İ" becomes two units).
        const close = new RegExp(`</${name}`, "ig");
        close.lastIndex = at;
        const end = close.exec(text) ? text.indexOf(">", close.lastIndex) : -1;
        at = end < 0 ? text.length : end + 1;
      }
      continue;
    }
    if (!KEPT.has(name)) continue;
    if (closing) {
      const index = open.lastIndexOf(name);
      if (index < 0) continue;
      while (open.length > index) out += `</${open.pop()}>`;
      continue;
    }
    out += `<${name}${keptAttributes(name, attributes)}>`;
    if (!VOID.has(name)) open.push(name);
  }
  while (open.length) out += `</${open.pop()}>`;
  return out;
}

function versionOf(text) {
  const match = /^([0-9]+)\.([0-9]+)\.([0-9]+)/.exec(String(text ?? ""));
  return match ? match.slice(1).map(Number) : null;
}

export function olderThan(version, minimum) {
  const a = versionOf(version);
  const b = versionOf(minimum);
  if (!a || !b) return false;
  for (let i = 0; i < 3; i += 1) if (a[i] !== b[i]) return a[i] < b[i];
  return false;
}

const timeOf = (iso) => {
  if (iso == null || iso === "") return null;
  const ms = Date.parse(String(iso));
  return Number.isNaN(ms) ? null : ms;
};

export function serviceView(status, launcherVersion, now = Date.now()) {
  if (status == null) return { block: { kind: "down" }, notices: [], warnings: [] };
  const game = status.game && typeof status.game === "object" ? status.game : null;
  const serviceEnd = timeOf(status.maintenanceUntil);
  const gameEnd = timeOf(game?.maintenanceUntil);
  const serviceDown = status.maintenance === true && !(serviceEnd !== null && serviceEnd <= now);
  const gameDown = game?.maintenance === true && !(gameEnd !== null && gameEnd <= now);

  let block = null;
  if (game?.minLauncher && olderThan(launcherVersion, game.minLauncher)) block = { kind: "outdated", min: game.minLauncher };
  else if (game && game.online === false) block = { kind: "gameOff" };
  else if (serviceDown) block = { kind: "maintenance", scope: "all", until: serviceEnd };
  else if (gameDown) block = { kind: "maintenance", scope: "game", until: gameEnd };

  const notices = [];
  if (status.motd) notices.push({ scope: "all", html: formatNotice(status.motd) });
  if (game?.motd) notices.push({ scope: "game", html: formatNotice(game.motd) });

  const warnings = (Array.isArray(status.warnings) ? status.warnings : [])
    .map((warning) => ({ warning, at: timeOf(warning?.at) }))
    .filter(({ warning, at }) => {
      const entry = WARNINGS[warning?.action];
      if (at === null || at <= now || !entry || !Object.hasOwn(entry, warning.scope) || warning.scope === "then") {
        return false;
      }
      if (warning.action === "maint_on") return !(warning.scope === "all" ? serviceDown : gameDown);
      return true;
    })
    .sort((a, b) => a.at - b.at)
    .map(({ warning, at }) => ({
      key: WARNINGS[warning.action][warning.scope],
      thenKey: WARNINGS[warning.action].then,
      action: warning.action,
      at,
    }));
  return { block, notices, warnings };
}

export function minutesUntil(at, now = Date.now()) {
  return Math.max(1, Math.ceil((at - now) / 60000));
}

export function noticeKey(notice) {
  return `${notice.scope}:${notice.html}`;
}
