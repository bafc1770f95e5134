// Drives the page with a game controller: the focus moves between controls by
// their place on screen, selects and sliders step, text fields open the
// on-screen keyboard, the shoulders switch sections, and a bar shows the
// buttons of the controller in use.
import { DIRECTIONS, createRepeater, nextInDirection, stepOption } from "./gamepad.js";
import { glyph } from "./gamepadGlyphs.js";
import { isKeyboardOpen, openKeyboard, pressKeyboardKey, turnKeyboardPage } from "./virtualKeyboard.js";
import { ruleOf } from "./textRules.js";
import { canScroll, controlsIn, openDialog, usable } from "./focusScope.js";

const FAMILIES = new Set(["xbox", "playstation", "nintendo", "generic"]);
// A trackpad reports tiny motions by itself.
const POINTER_THRESHOLD_PX = 4;
const SCROLL_STEP = 0.4;
// Text-like fields the keyboard types into; e-mail addresses too.
const TEXT_TYPES = new Set(["text", "search", "email"]);
const CLICKED_INPUTS = new Set(["checkbox", "radio", "button", "submit"]);

const HINTS = Object.freeze([
  [["south"], "gamepad.select"],
  [["east"], "gamepad.back"],
  [["previous", "next"], "gamepad.section"],
  [["start"], "gamepad.play"],
]);
const KEYBOARD_HINTS = Object.freeze([
  [["south"], "gamepad.type"],
  [["west"], "gamepad.delete"],
  [["north"], "gamepad.space"],
  [["previous", "next"], "gamepad.page"],
  [["east"], "gamepad.cancel"],
  [["start"], "gamepad.done"],
]);

function regionOf(element) {
  if (element.closest(".vkbd")) return "keyboard";
  if (element.closest(".rail")) return "rail";
  return "view";
}

function controlsInScope() {
  const keyboard = isKeyboardOpen() ? document.querySelector(".vkbd") : null;
  if (keyboard) return controlsIn(keyboard);
  const dialog = openDialog();
  if (dialog) return controlsIn(dialog);
  return controlsIn(document).filter((element) => element.closest(".rail, .view.is-active"));
}

// A switch's checkbox hides behind its drawn track: the label stands for it.
const boxOf = (element) => element.closest(".toggle") ?? element;
const rectOf = (element) => boxOf(element).getBoundingClientRect();

function focusControl(element) {
  element.focus({ preventScroll: true });
  boxOf(element).scrollIntoView({ block: "nearest", inline: "nearest" });
}

const activeRailItem = () => document.querySelector(".nav-item.is-active");

function firstControl() {
  if (isKeyboardOpen()) return controlsInScope()[0] ?? null;
  const dialog = openDialog();
  if (dialog) return controlsIn(dialog)[0] ?? null;
  const view = document.querySelector(".view.is-active");
  const first = view ? controlsIn(view)[0] : null;
  if (first) return first;
  const rail = activeRailItem();
  return rail && usable(rail) ? rail : null;
}

function focusFirst() {
  const first = firstControl();
  if (first) focusControl(first);
}

function scrollStep(box, sign) {
  const reduce = matchMedia("(prefers-reduced-motion: reduce)").matches;
  box.scrollBy({ top: sign * SCROLL_STEP * box.clientHeight, behavior: reduce ? "auto" : "smooth" });
}

const isSelect = (element) => element.tagName === "SELECT";
const isSlider = (element) => element.tagName === "INPUT" && element.type === "range";

function fireChange(element) {
  element.dispatchEvent(new Event("input", { bubbles: true }));
  element.dispatchEvent(new Event("change", { bubbles: true }));
}

function optionStates(select) {
  return [...select.options].map((option) => ({
    disabled: option.disabled || (option.parentElement?.tagName === "OPTGROUP" && option.parentElement.disabled),
  }));
}

// True when the control is one that steps (changed or not).
function stepValue(element, delta, wrap = false) {
  if (isSelect(element)) {
    const options = optionStates(element);
    const enabled = options.map((option, index) => (option.disabled ? -1 : index)).filter((index) => index >= 0);
    if (enabled.length === 0) return true;
    const current = element.selectedIndex;
    let index = stepOption(options, current, delta);
    if (wrap && index === current) index = delta > 0 ? enabled[0] : enabled[enabled.length - 1];
    if (index !== current && index >= 0) {
      element.selectedIndex = index;
      fireChange(element);
    }
    return true;
  }
  if (isSlider(element)) {
    const before = element.value;
    try {
      if (delta > 0) element.stepUp();
      else element.stepDown();
    } catch {
      // A slider with step "any" has no step to take.
    }
    if (element.value !== before) fireChange(element);
    return true;
  }
  return false;
}

export function setupGamepad({ showView, blocked, t, onLocaleChange, onInput }) {
  const body = document.body;
  const hints = document.getElementById("pad-hints");
  let padMode = false;
  let family = "generic";
  let lastInSection = null;
  let pointer = null;

  function renderHints() {
    if (!hints) return;
    const keyboard = isKeyboardOpen();
    hints.classList.toggle("is-keyboard", keyboard);
    hints.replaceChildren(
      ...(keyboard ? KEYBOARD_HINTS : HINTS).map(([buttons, label]) => {
        const hint = document.createElement("div");
        hint.className = "pad-hint";
        const glyphs = document.createElement("span");
        glyphs.className = "pad-glyphs";
        // Static pictures of our own; no outside text goes in here.
        glyphs.innerHTML = buttons.map((button) => glyph(family, button)).join("");
        const text = document.createElement("span");
        text.className = "pad-label";
        text.textContent = t(label);
        hint.append(glyphs, text);
        return hint;
      }),
    );
  }

  function enterPadMode(next) {
    if (padMode && next === family) return;
    family = next;
    padMode = true;
    body.classList.add("pad-mode");
    body.dataset.padFamily = family;
    renderHints();
    if (hints) hints.hidden = false;
  }

  function leavePadMode() {
    if (!padMode) return;
    padMode = false;
    body.classList.remove("pad-mode");
    if (hints) hints.hidden = true;
  }

  const hintsFollow = () => {
    if (padMode) renderHints();
  };

  function move(direction) {
    const controls = controlsInScope();
    const focused = document.activeElement;
    if (!controls.includes(focused)) {
      focusFirst();
      return;
    }
    const horizontal = direction === "left" || direction === "right";
    if (horizontal && stepValue(focused, direction === "left" ? -1 : 1)) return;
    // A list that scrolls on its own goes to its end before the focus leaves it.
    const sign = direction === "up" ? -1 : 1;
    if (!horizontal && canScroll(focused, sign)) {
      scrollStep(focused, sign);
      return;
    }

    const region = regionOf(focused);
    const candidates = controls.filter((element) => element !== focused && regionOf(element) === region);
    const origin = rectOf(focused);
    const rects = candidates.map(rectOf);
    let index = nextInDirection(origin, rects, direction);
    if (index < 0 && horizontal) index = nextInDirection(origin, rects, direction, { anyRow: true });
    if (index >= 0) {
      focusControl(candidates[index]);
      return;
    }

    const dialog = isKeyboardOpen() || openDialog() !== null;
    if (direction === "left" && region === "view" && !dialog) {
      const rail = activeRailItem();
      if (rail && usable(rail)) focusControl(rail);
    } else if (direction === "right" && region === "rail") {
      if (lastInSection && controls.includes(lastInSection)) focusControl(lastInSection);
      else focusFirst();
    } else if (!horizontal && region === "view" && !dialog) {
      // Text between the controls stays in reach.
      const content = document.querySelector(".content");
      if (content) scrollStep(content, sign);
    }
  }

  function confirm() {
    const focused = document.activeElement;
    if (!controlsInScope().includes(focused)) {
      focusFirst();
      return;
    }
    if (isSelect(focused)) {
      stepValue(focused, 1, true);
      return;
    }
    if (isSlider(focused)) {
      stepValue(focused, 1);
      return;
    }
    if (focused.tagName === "INPUT") {
      if (TEXT_TYPES.has(focused.type)) {
        if (!focused.readOnly) openKeyboard(focused, { t, focus: focusControl, rule: ruleOf(focused), onChange: hintsFollow });
        return;
      }
      if (!CLICKED_INPUTS.has(focused.type)) return;
    }
    focused.click();
  }

  function back() {
    if (isKeyboardOpen()) {
      pressKeyboardKey("cancel");
      return;
    }
    const dialog = openDialog();
    const cancel = [...(dialog ?? document).querySelectorAll("[data-pad-back]")].find(usable);
    if (cancel) {
      cancel.click();
      return;
    }
    if (dialog) return;
    if (document.querySelector(".view.is-active")?.dataset.view !== "play") showView("play");
    const launch = document.getElementById("launch");
    if (launch && usable(launch)) focusControl(launch);
  }

  function switchSection(delta) {
    const items = [...document.querySelectorAll(".nav-item")].filter(usable);
    const at = items.findIndex((item) => item.classList.contains("is-active"));
    if (at < 0) return;
    const next = Math.min(items.length - 1, Math.max(0, at + delta));
    if (next === at) return;
    items[next].click();
    focusFirst();
  }

  const repeater = createRepeater((direction) => {
    // The game may have started while the direction was held.
    if (blocked()) {
      repeater.releaseAll();
      return;
    }
    move(direction);
  });

  function handle(record) {
    const action = record?.action;
    if (record?.pressed !== true) {
      if (DIRECTIONS.includes(action)) repeater.release(action);
      return;
    }
    if (blocked()) {
      repeater.releaseAll();
      return;
    }
    enterPadMode(FAMILIES.has(record.family) ? record.family : "generic");
    if (DIRECTIONS.includes(action)) {
      repeater.press(action);
      return;
    }
    if (action === "confirm") return confirm();
    if (action === "back") return back();
    if (isKeyboardOpen()) {
      if (action === "west") pressKeyboardKey("delete");
      else if (action === "north") pressKeyboardKey("space");
      else if (action === "start") pressKeyboardKey("done");
      else if (action === "previous") turnKeyboardPage(-1);
      else if (action === "next") turnKeyboardPage(1);
      return;
    }
    if (openDialog()) return;
    if (action === "previous") switchSection(-1);
    else if (action === "next") switchSection(1);
    else if (action === "start") {
      showView("play");
      document.getElementById("launch")?.click();
    }
  }

  document.addEventListener("focusin", (event) => {
    if (event.target instanceof Element && regionOf(event.target) === "view") lastInSection = event.target;
  });
  document.addEventListener("mousedown", leavePadMode, true);
  document.addEventListener("keydown", leavePadMode, true);
  document.addEventListener(
    "mousemove",
    (event) => {
      const here = { x: event.screenX, y: event.screenY };
      const moved = pointer && Math.hypot(here.x - pointer.x, here.y - pointer.y) > POINTER_THRESHOLD_PX;
      pointer = here;
      if (moved) leavePadMode();
    },
    true,
  );
  onLocaleChange(hintsFollow);
  onInput(handle);
}
