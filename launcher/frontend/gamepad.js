// The rules of controller navigation without the page: which control lies in
// a direction, the next option of a list, and the repeat of a held direction.

export const REPEAT_DELAY_MS = 380;
export const REPEAT_INTERVAL_MS = 110;

// Distance across a direction weighs more than distance along it, so the
// focus prefers to stay in its row or column.
const CROSS_WEIGHT = 2.5;

const VECTORS = Object.freeze({
  up: [0, -1],
  down: [0, 1],
  left: [-1, 0],
  right: [1, 0],
});

export const DIRECTIONS = Object.freeze(Object.keys(VECTORS));

export function nextInDirection(origin, candidates, direction, { anyRow = false } = {}) {
  if (!Object.hasOwn(VECTORS, direction)) return -1;
  const [dx, dy] = VECTORS[direction];
  const horizontal = dx !== 0;
  const top = origin.top;
  const bottom = origin.top + origin.height;
  const left = origin.left;
  const right = origin.left + origin.width;
  const ox = left + origin.width / 2;
  const oy = top + origin.height / 2;
  const edge = { right, left, down: bottom, up: top }[direction];

  let best = -1;
  let bestScore = Infinity;
  candidates.forEach((box, index) => {
    const cx = box.left + box.width / 2;
    const cy = box.top + box.height / 2;
    const along = horizontal ? (cx - edge) * dx : (cy - edge) * dy;
    if (!(along > 0)) return;
    const boxBottom = box.top + box.height;
    const boxRight = box.left + box.width;
    if (horizontal && !anyRow && (box.top >= bottom || boxBottom <= top)) return;
    const across = horizontal
      ? Math.max(0, box.top - oy, oy - boxBottom)
      : Math.max(0, box.left - ox, ox - boxRight);
    const score = along + CROSS_WEIGHT * across;
    if (score < bestScore) {
      bestScore = score;
      best = index;
    }
  });
  return best;
}

export function stepOption(options, selected, delta) {
  for (let index = selected + delta; index >= 0 && index < options.length; index += delta) {
    if (!options[index]?.disabled) return index;
  }
  return selected;
}

// Each held direction has its own timer: it acts at once, again after the
// delay, then at every interval until it is released.
const PAGE_TIMERS = Object.freeze({
  setTimeout: (fn, ms) => globalThis.setTimeout(fn, ms),
  clearTimeout: (id) => globalThis.clearTimeout(id),
});

export function createRepeater(act, timers = PAGE_TIMERS) {
  const held = new Map();
  const arm = (direction, delay) => {
    held.set(
      direction,
      timers.setTimeout(() => {
        if (!held.has(direction)) return;
        arm(direction, REPEAT_INTERVAL_MS);
        act(direction);
      }, delay),
    );
  };
  const release = (direction) => {
    if (!held.has(direction)) return;
    timers.clearTimeout(held.get(direction));
    held.delete(direction);
  };
  return {
    press(direction) {
      release(direction);
      arm(direction, REPEAT_DELAY_MS);
      act(direction);
    },
    release,
    releaseAll() {
      for (const direction of [...held.keys()]) release(direction);
    },
  };
}
