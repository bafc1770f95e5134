// A keyboard drawn over the launcher for typing into text fields with a
// controller. It edits a copy of the field's text and writes it back only on
// Done, firing the field's "input" event as typing would.

export const PAGES = Object.freeze({
  letters: Object.freeze(["1234567890", "qwertyuiop", "asdfghjkl", "zxcvbnm"]),
  symbols: Object.freeze(["1234567890", "-_.,:;!?@#", "/\\()[]{}<>", "&%$+=*'\"~|"]),
  accents: Object.freeze(["áéíóúàèìòù", "âêîôûäëïöü", "ñçãõåøæœß", "¿¡€£¥°·…"]),
});
export const PAGE_ORDER = Object.freeze(["letters", "symbols", "accents"]);

const DEFAULT_LIMIT = 64;
const FIRST_ROW = 10;

const length = (text) => [...text].length;

// One key always types one character, so "ß" keeps its own case.
export function shifted(character, shift) {
  if (!shift) return character;
  const upper = character.toUpperCase();
  return length(upper) === 1 ? upper : character;
}

export function applyKey(text, key, { shift = false, maxLength = DEFAULT_LIMIT, rule = null } = {}) {
  if (key === "delete") return [...text].slice(0, -1).join("");
  const character = key === "space" ? " " : shifted(key, shift);
  if (length(text) >= maxLength) return text;
  if (rule && !rule.canAppend(text, character)) return text;
  return text + character;
}

// The one open keyboard.
let open = null;

export function isKeyboardOpen() {
  return open !== null;
}

export function pressKeyboardKey(key) {
  const button = [...(open?.root.querySelectorAll(".vkbd-key") ?? [])].find((element) => element.dataset.vk === key);
  if (button && !button.disabled) button.click();
}

export function turnKeyboardPage(delta) {
  if (!open) return;
  const pages = PAGE_ORDER.filter((page) => page === "letters" || !open.pageKeys[page].disabled);
  const at = Math.max(0, pages.indexOf(open.page));
  open.page = pages[(((at + delta) % pages.length) + pages.length) % pages.length];
  drawPage(open);
}

function limitOf(input, rule) {
  if (rule) return rule.maxLength;
  return input.maxLength > 0 ? input.maxLength : DEFAULT_LIMIT;
}

function titleOf(input) {
  return input.closest(".field")?.querySelector("span")?.textContent ?? "";
}

function key(doc, id, label, { wide = false } = {}) {
  const button = doc.createElement("button");
  button.type = "button";
  button.className = wide ? "vkbd-key is-wide" : "vkbd-key";
  button.dataset.vk = id;
  button.textContent = label;
  return button;
}

function characterKeys(kb) {
  return [...kb.keys.querySelectorAll(".vkbd-row.is-chars .vkbd-key")];
}

// The enabled key nearest to a position; on equal distance the earlier one.
function nearestEnabled(keys, position) {
  const at = Math.min(position, keys.length - 1);
  for (let distance = 0; distance < keys.length; distance += 1) {
    for (const index of [at - distance, at + distance]) {
      if (index >= 0 && index < keys.length && !keys[index].disabled) return keys[index];
    }
  }
  return null;
}

function drawPage(kb) {
  const doc = kb.root.ownerDocument;
  const position = characterKeys(kb).indexOf(doc.activeElement);
  const rows = PAGES[kb.page].map((row) => {
    const line = doc.createElement("div");
    line.className = "vkbd-row is-chars";
    for (const character of row) {
      const button = key(doc, character, shifted(character, kb.shift));
      button.disabled = !kb.accepted(character);
      line.append(button);
    }
    return line;
  });
  // The bottom row stays in place: moving it would take the focus off its keys.
  for (const row of kb.keys.querySelectorAll(".vkbd-row.is-chars")) row.remove();
  kb.bottom.before(...rows);
  kb.pageKeys.symbols.textContent = kb.page === "symbols" ? "ABC" : "#+=";
  kb.pageKeys.accents.textContent = kb.page === "accents" ? "ABC" : "áé";
  kb.shiftKey.classList.toggle("is-on", kb.shift);
  if (position >= 0) kb.focus(nearestEnabled(characterKeys(kb), position) ?? kb.shiftKey);
}

function drawDisplay(kb) {
  kb.display.textContent = kb.text;
  kb.display.dataset.count = `${length(kb.text)}/${kb.limit}`;
}

function close(kb, save) {
  if (open !== kb) return;
  const { input } = kb;
  if (save && kb.text !== input.value) {
    input.value = kb.text;
    input.dispatchEvent(new input.ownerDocument.defaultView.Event("input", { bubbles: true }));
  }
  kb.root.remove();
  open = null;
  kb.focus(input);
  kb.onChange();
}

function press(kb, id) {
  switch (id) {
    case "done":
      close(kb, true);
      return;
    case "cancel":
      close(kb, false);
      return;
    case "shift":
      kb.shift = !kb.shift;
      drawPage(kb);
      return;
    case "symbols":
    case "accents":
      kb.page = kb.page === id ? "letters" : id;
      drawPage(kb);
      return;
    default:
      kb.text = applyKey(kb.text, id, { shift: kb.shift, maxLength: kb.limit, rule: kb.rule });
      drawDisplay(kb);
  }
}

export function openKeyboard(input, { t = (k) => k, onChange = () => {}, focus = (element) => element.focus(), rule = null } = {}) {
  if (open) return;
  const doc = input.ownerDocument;
  const accepted = (character) => !rule || rule.accepts(character) || rule.accepts(character.toUpperCase());
  const text = String(input.value ?? "");

  const root = doc.createElement("div");
  root.className = "vkbd";
  root.setAttribute("role", "dialog");
  root.setAttribute("aria-modal", "true");
  const panel = doc.createElement("div");
  panel.className = "vkbd-panel";
  const title = doc.createElement("div");
  title.className = "vkbd-title";
  title.id = "vkbd-title";
  title.textContent = titleOf(input);
  // The dialog is named by its title, or as the field names itself when it has no label of its own.
  if (title.textContent) root.setAttribute("aria-labelledby", title.id);
  else root.setAttribute("aria-label", input.getAttribute("aria-label") || input.placeholder || "");
  const display = doc.createElement("div");
  display.className = "vkbd-display";
  const keys = doc.createElement("div");
  keys.className = "vkbd-keys";

  const shiftKey = key(doc, "shift", "⇧");
  const symbols = key(doc, "symbols", "#+=");
  const accents = key(doc, "accents", "áé");
  const space = key(doc, "space", t("gamepad.space"), { wide: true });
  const cancel = key(doc, "cancel", t("gamepad.cancel"), { wide: true });
  cancel.setAttribute("data-pad-back", "");
  const done = key(doc, "done", t("gamepad.done"), { wide: true });
  // The digits are on the letters page too, so they alone open no page.
  symbols.disabled = !PAGES.symbols.slice(1).some((row) => [...row].some(accepted));
  accents.disabled = !PAGES.accents.some((row) => [...row].some(accepted));
  space.disabled = !accepted(" ");
  const bottom = doc.createElement("div");
  bottom.className = "vkbd-row";
  bottom.append(shiftKey, symbols, accents, space, key(doc, "delete", "⌫"), cancel, done);

  keys.append(bottom);
  panel.append(title, display, keys);
  root.append(panel);

  const kb = {
    input,
    rule,
    accepted,
    limit: limitOf(input, rule),
    text,
    shift: text === "",
    page: "letters",
    root,
    keys,
    display,
    bottom,
    shiftKey,
    pageKeys: { symbols, accents },
    focus,
    onChange,
  };

  panel.addEventListener("click", (event) => {
    const button = event.target.closest?.("[data-vk]");
    if (!button || !panel.contains(button) || button.disabled) return;
    press(kb, button.dataset.vk);
  });
  root.addEventListener("keydown", (event) => {
    if (event.key !== "Escape") return;
    // The dialogs behind answer Escape too; this one is on top.
    event.preventDefault();
    event.stopPropagation();
    close(kb, false);
  });

  doc.body.append(root);
  open = kb;
  drawPage(kb);
  drawDisplay(kb);
  const first = characterKeys(kb).slice(FIRST_ROW).find((button) => !button.disabled);
  focus(first ?? shiftKey);
  onChange();
}
