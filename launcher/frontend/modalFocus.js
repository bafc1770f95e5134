// The keyboard's side of the dialogs: while one is open, Tab and Shift+Tab go
// round inside it and nothing behind it can take the focus; when it closes,
// the focus goes back to what opened it.
import { controlsIn, topModal, usable } from "./focusScope.js";

const RECENT = 8;

const openModals = () => [...document.querySelectorAll("[data-modal]:not([hidden]), .vkbd")];
const tabbable = (modal) => controlsIn(modal).filter((element) => element.tabIndex >= 0);

// `fallback()` names where the focus goes when the opener is gone (or there was none).
export function setupModalFocus({ fallback = () => null } = {}) {
  const recent = [];
  const openers = new Map();
  const lastInside = new Map();

  function focusInside(modal) {
    const last = lastInside.get(modal);
    const target = last && modal.contains(last) && usable(last) ? last : tabbable(modal)[0];
    target?.focus();
  }

  document.addEventListener(
    "keydown",
    (event) => {
      // WebKitGTK names Shift+Tab by its own key (ISO_Left_Tab): the key code is the same.
      const tab = event.key === "Tab" || event.keyCode === 9;
      if (!tab || event.altKey || event.ctrlKey || event.metaKey) return;
      const modal = topModal();
      if (!modal) return;
      event.preventDefault();
      const list = tabbable(modal);
      if (list.length === 0) return;
      const at = list.indexOf(document.activeElement);
      const step = event.shiftKey ? -1 : 1;
      const next = at < 0 ? (step > 0 ? 0 : list.length - 1) : (at + step + list.length) % list.length;
      list[next].focus();
    },
    true,
  );

  document.addEventListener("focusin", (event) => {
    const target = event.target;
    if (!(target instanceof Element)) return;
    const modal = topModal();
    if (modal && !modal.contains(target)) {
      focusInside(modal);
      return;
    }
    if (modal) lastInside.set(modal, target);
    recent.push(target);
    if (recent.length > RECENT) recent.shift();
  });

  function openerOf(modal) {
    for (let i = recent.length - 1; i >= 0; i -= 1) {
      if (!modal.contains(recent[i])) return recent[i];
    }
    return null;
  }

  function sync() {
    const open = openModals();
    for (const modal of open) if (!openers.has(modal)) openers.set(modal, openerOf(modal));
    let opener;
    let closed = false;
    for (const [modal, from] of openers) {
      if (open.includes(modal)) continue;
      openers.delete(modal);
      lastInside.delete(modal);
      opener = from;
      closed = true;
    }
    if (!closed) return;
    const top = topModal();
    const active = document.activeElement;
    if (top) {
      if (!top.contains(active)) focusInside(top);
      return;
    }
    // The dialog's own code may already have put the focus somewhere that shows.
    if (active && active !== document.body && active.isConnected && usable(active)) return;
    const target = opener?.isConnected && usable(opener) ? opener : fallback();
    if (target && usable(target)) target.focus();
  }

  new MutationObserver(sync).observe(document.body, {
    subtree: true,
    childList: true,
    attributes: true,
    attributeFilter: ["hidden"],
  });
  sync();
}
