// One bar and a time left for a whole runtime build, from the builder's
// progress reports.
export const PHASE_RANGES = Object.freeze({
  preparing: [0, 2],
  translating: [2, 20],
  compiling: [20, 95],
  linking: [95, 98],
  installing: [98, 100],
});
export const TRANSLATING_MS = 30_000;
export const AFTER_COMPILING_MS = 2_000;
export const FILES_BEFORE_ESTIMATE = 5;

const TRANSLATING_CAP = 0.95;
const count = (value) => (Number.isFinite(Number(value)) ? Number(value) : 0);

export function createBuildTracker() {
  let phase = "preparing";
  let done = 0;
  let total = 0;
  let phaseStart = 0;
  let compilingStart = null;
  let doneAtCompilingStart = 0;

  return {
    get phase() {
      return phase;
    },

    update(report, now) {
      const next = String(report?.phase ?? "preparing");
      if (next !== phase) {
        phase = next;
        phaseStart = now;
      }
      done = count(report?.done);
      total = count(report?.total);
      // Files already up to date come in the first report; the pace counts only the rest.
      if (phase === "compiling" && compilingStart === null) {
        compilingStart = now;
        doneAtCompilingStart = done;
      }
    },

    percent(now) {
      const [start, end] = PHASE_RANGES[phase] ?? PHASE_RANGES.preparing;
      let share = 0;
      if (phase === "compiling" && total > 0) share = done / total;
      else if (phase === "translating") share = Math.min((now - phaseStart) / TRANSLATING_MS, TRANSLATING_CAP);
      return Math.min(100, Math.max(0, Math.round(start + (end - start) * share)));
    },

    remainingMs(now) {
      if (phase === "linking" || phase === "installing") return AFTER_COMPILING_MS;
      if (phase !== "compiling" || compilingStart === null) return null;
      const compiled = done - doneAtCompilingStart;
      const elapsed = now - compilingStart;
      if (compiled < FILES_BEFORE_ESTIMATE || elapsed <= 0) return null;
      return Math.round((total - done) * (elapsed / compiled) + AFTER_COMPILING_MS);
    },
  };
}
