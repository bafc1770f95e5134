// The game log: output lines wait in a list and are drawn in batches, at
// most once a frame in front, once a second behind another window and not at
// all while hidden, so a chatty game cannot slow the window down.
import { BACKGROUND_FLUSH_MS, MAX_LOG_LINES, SCROLL_TOLERANCE_PX } from "./playModel.js";

export function createLogPanel(body, { hasFocus }) {
  const doc = body.ownerDocument;
  const win = doc.defaultView;
  let pending = [];
  let scheduled = false;

  function flush() {
    scheduled = false;
    if (pending.length === 0 || doc.hidden) return;
    const atEnd = body.scrollTop + body.clientHeight >= body.scrollHeight - SCROLL_TOLERANCE_PX;
    const batch = doc.createDocumentFragment();
    for (const { stream, line } of pending) {
      const row = doc.createElement("span");
      row.className = stream === "stderr" ? "stderr" : "stdout";
      row.textContent = `${line}\n`;
      batch.append(row);
    }
    pending = [];
    body.append(batch);
    const extra = body.childElementCount - MAX_LOG_LINES;
    if (extra > 0) {
      const range = doc.createRange();
      range.setStartBefore(body.firstElementChild);
      range.setEndAfter(body.children[extra - 1]);
      range.deleteContents();
    }
    if (atEnd) body.scrollTop = body.scrollHeight;
  }

  function schedule() {
    if (scheduled || pending.length === 0 || doc.hidden) return;
    scheduled = true;
    if (hasFocus()) win.requestAnimationFrame(flush);
    else win.setTimeout(flush, BACKGROUND_FLUSH_MS);
  }

  doc.addEventListener("visibilitychange", schedule);
  win.addEventListener("focus", schedule);

  return {
    append({ stream, line }) {
      pending.push({ stream, line: String(line ?? "") });
      if (pending.length > MAX_LOG_LINES) pending.splice(0, pending.length - MAX_LOG_LINES);
      schedule();
    },
    clear() {
      pending = [];
      body.replaceChildren();
    },
    // Drawn rows without their line break, then the lines not drawn yet.
    shownOutput() {
      const drawn = [...body.children].map((row) => row.textContent.replace(/\n$/, ""));
      return [...drawn, ...pending.map((entry) => entry.line)];
    },
  };
}
