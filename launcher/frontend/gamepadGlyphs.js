// The pictures of a controller's buttons for the hint bar, as the launcher's
// own static SVG markup. Buttons are named by position: south confirms and
// east goes back on every controller, whatever is printed on them.

const DARK = "#16181b";
const RIM = "#a29c90";
const LIGHT = "#ece6da";
const DOT = "#6d6960";
const FACE = 'font-family="Barlow Condensed, Barlow, sans-serif" font-weight="700"';

const FACES = Object.freeze({
  xbox: {
    south: ["letter", "A", "#6cbf3b"],
    east: ["letter", "B", "#e2473b"],
    west: ["letter", "X", "#3d8ee8"],
    north: ["letter", "Y", "#f2c230"],
  },
  playstation: {
    south: ["cross", "", "#7aa7e8"],
    east: ["ring", "", "#e8707a"],
    west: ["square", "", "#d08bd8"],
    north: ["triangle", "", "#4fc7a0"],
  },
  nintendo: {
    south: ["letter", "B", LIGHT],
    east: ["letter", "A", LIGHT],
    west: ["letter", "Y", LIGHT],
    north: ["letter", "X", LIGHT],
  },
});

const SHOULDERS = Object.freeze({
  xbox: { previous: "LB", next: "RB" },
  playstation: { previous: "L1", next: "R1" },
  nintendo: { previous: "L", next: "R" },
  generic: { previous: "L1", next: "R1" },
});

const DOTS = Object.freeze({ north: [12, 6.5], east: [17.5, 12], south: [12, 17.5], west: [6.5, 12] });

const svg = (width, height, body) =>
  `<svg class="pad-glyph" viewBox="0 0 ${width} ${height}" width="${(24 * width) / height}" height="24" aria-hidden="true" focusable="false">${body}</svg>`;

const disc = (rim) => `<circle cx="12" cy="12" r="10.5" fill="${DARK}" stroke="${rim}" stroke-width="1.5"/>`;

const SYMBOLS = Object.freeze({
  cross: (c) => `<path d="M8 8L16 16M16 8L8 16" fill="none" stroke="${c}" stroke-width="2" stroke-linecap="round"/>`,
  ring: (c) => `<circle cx="12" cy="12" r="4.6" fill="none" stroke="${c}" stroke-width="2"/>`,
  square: (c) => `<rect x="8" y="8" width="8" height="8" fill="none" stroke="${c}" stroke-width="2"/>`,
  triangle: (c) => `<path d="M12 7.2L17 15.8L7 15.8Z" fill="none" stroke="${c}" stroke-width="2" stroke-linejoin="round"/>`,
});

function faceButton(family, button) {
  if (family === "generic") {
    const dots = Object.entries(DOTS)
      .map(([at, [x, y]]) =>
        at === button
          ? `<circle cx="${x}" cy="${y}" r="2.6" fill="${LIGHT}"/>`
          : `<circle cx="${x}" cy="${y}" r="2.6" fill="none" stroke="${DOT}" stroke-width="1.2"/>`,
      )
      .join("");
    return svg(24, 24, disc(RIM) + dots);
  }
  const [kind, letter, colour] = FACES[family][button];
  const mark =
    kind === "letter"
      ? `<text x="12" y="16.6" text-anchor="middle" font-size="13" ${FACE} fill="${colour}">${letter}</text>`
      : SYMBOLS[kind](colour);
  return svg(24, 24, disc(colour) + mark);
}

function shoulderButton(family, button) {
  const label = SHOULDERS[family][button];
  return svg(
    34,
    20,
    `<rect x="0.75" y="0.75" width="32.5" height="18.5" rx="6" fill="${DARK}" stroke="${RIM}" stroke-width="1.5"/>` +
      `<text x="17" y="14.6" text-anchor="middle" font-size="12" ${FACE} fill="${LIGHT}">${label}</text>`,
  );
}

function menuButton(family) {
  const mark =
    family === "nintendo"
      ? `<path d="M12 7.5V16.5M7.5 12H16.5" fill="none" stroke="${LIGHT}" stroke-width="2" stroke-linecap="round"/>`
      : `<path d="M7.5 8.5H16.5M7.5 12H16.5M7.5 15.5H16.5" fill="none" stroke="${LIGHT}" stroke-width="1.6" stroke-linecap="round"/>`;
  return svg(24, 24, disc(RIM) + mark);
}

export function glyph(family, button) {
  const known = Object.hasOwn(SHOULDERS, family) ? family : "generic";
  if (Object.hasOwn(DOTS, button)) return faceButton(known, button);
  if (button === "previous" || button === "next") return shoulderButton(known, button);
  if (button === "start") return menuButton(known);
  return "";
}
