// The update window's steps and how far its one bar has gone.
export const UPDATE_STEPS = Object.freeze(["download", "verify", "install", "restart", "game"]);

const SHARE = 100 / UPDATE_STEPS.length;

// "check" and anything unknown count as the first step.
export function stepIndex(phase) {
  return Math.max(0, UPDATE_STEPS.indexOf(phase));
}

// 0..100, or null while the step under way has no measure. Only the download
// and the game's build move within their share; the others take a second or
// two and fill theirs at once.
export function updateBarValue(phase, download, build) {
  if (phase === "download") return download == null ? null : (download * SHARE) / 100;
  if (phase === "game") return build == null ? null : 4 * SHARE + (build * SHARE) / 100;
  if (UPDATE_STEPS.includes(phase)) return (stepIndex(phase) + 1) * SHARE;
  return null;
}
