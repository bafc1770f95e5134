// The rules of a launcher update as the main window applies them: what the
// update button shows, when an update installs without asking, when it asks,
// and how a pending update holds back Play and online play.

// Longest the start's check keeps the launcher waiting, and shortest that its
// window shows, so it never just flashes.
export const START_CHECK_MS = 8000;
export const START_CHECK_MIN_MS = 700;
export const UPDATE_CHECK_MS = 15 * 60 * 1000;
export const UPDATE_FOCUS_CHECK_MS = 60_000;

// `progress`: null before downloading, -1 without a total size, else 0..100.
export function updateButtonState(update, progress, game) {
  if (!update) return { hidden: true, disabled: true, key: null, vars: {}, hint: null };
  if (progress != null) {
    return { hidden: false, disabled: true, key: "update.downloading", vars: { percent: progress }, hint: null };
  }
  const busy = game !== "idle";
  return {
    hidden: false,
    disabled: busy,
    key: "update.available",
    vars: { version: update.version },
    hint: busy ? "update.closeGame" : null,
  };
}

export const canStartUpdate = (update, progress, game) => !updateButtonState(update, progress, game).disabled;

export const shouldForceUpdate = (update, progress, game, failed, atStart) =>
  Boolean(atStart) && !failed && canStartUpdate(update, progress, game);

export const shouldAskUpdate = (update, progress, game, failed, atStart, deferred) =>
  !atStart && !failed && !deferred && canStartUpdate(update, progress, game);

export const updateBlocksPlay = (update, failed, deferred) => Boolean(update) && !failed && !deferred;

export const playsOffline = (update) => Boolean(update);

// The download's percentage from one "update-progress" payload.
export function downloadPercent(progress) {
  const total = Number(progress?.total);
  if (!progress?.total || !Number.isFinite(total) || total <= 0) return -1;
  return Math.min(100, Math.round((Number(progress.downloaded) / total) * 100));
}
