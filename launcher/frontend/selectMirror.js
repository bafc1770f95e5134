// Draws a select marked with data-mirror as a row of buttons ("segmented") or
// a pick list ("list"). The hidden select stays the control code reads and writes.

const mirrors = new Map();

function draw(select, box, kind) {
  const doc = select.ownerDocument;
  // Redrawing replaces the buttons: the focus stays on the entry it was on (the picked one after a pick).
  const focused = [...box.children].indexOf(doc.activeElement);
  const label = select.getAttribute("aria-label");
  if (label !== null) box.setAttribute("aria-label", label);
  const buttons = [...select.options].map((option) => {
    const button = doc.createElement("button");
    button.type = "button";
    button.textContent = option.text;
    if (kind === "list") button.className = "pick";
    button.disabled = option.disabled;
    const on = option.value === select.value;
    button.classList.toggle("is-on", on);
    button.setAttribute("aria-pressed", String(on));
    button.addEventListener("click", () => {
      if (select.value === option.value) return;
      select.value = option.value;
      select.dispatchEvent(new doc.defaultView.Event("change", { bubbles: true }));
    });
    return button;
  });
  box.replaceChildren(...buttons);
  if (focused >= 0) buttons[Math.min(focused, buttons.length - 1)]?.focus({ preventScroll: true });
}

export function mirrorSelects(root = document) {
  for (const select of root.querySelectorAll("select[data-mirror]")) {
    if (mirrors.has(select)) continue;
    const doc = select.ownerDocument;
    const kind = select.getAttribute("data-mirror") === "list" ? "list" : "segmented";
    const box = doc.createElement("div");
    box.className = kind === "list" ? "pick-list" : "segmented";
    box.setAttribute("role", "group");
    select.after(box);
    const redraw = () => draw(select, box, kind);
    mirrors.set(select, redraw);
    select.addEventListener("change", redraw);
    // Options added, removed or retranslated; the label follows translation too.
    new doc.defaultView.MutationObserver(redraw).observe(select, {
      childList: true,
      subtree: true,
      characterData: true,
      attributeFilter: ["aria-label"],
    });
    redraw();
  }
}

export function syncMirrors() {
  for (const redraw of mirrors.values()) redraw();
}
