// Which controls take the focus and which dialog is on top, shared by the
// controller navigation and the keyboard's focus trap.

export const FOCUSABLE = 'button, input:not([type="hidden"]), select, a[href], [tabindex]:not([tabindex="-1"])';

export function usable(element) {
  if (element.matches(":disabled") || element.closest("[hidden]")) return false;
  if (element.getClientRects().length === 0) return false;
  return getComputedStyle(element).visibility !== "hidden";
}

export const controlsIn = (root) => [...root.querySelectorAll(FOCUSABLE)].filter(usable);

// The first dialog over the launcher in document order: the update question
// comes first, so it is the one on top when several are open.
export function openDialog() {
  return [...document.querySelectorAll("[data-modal]")].find((element) => !element.hasAttribute("hidden")) ?? null;
}

// The on-screen keyboard covers every dialog.
export const topModal = () => document.querySelector(".vkbd") ?? openDialog();

// A box that scrolls on its own and can still go further that way (-1 up, +1 down).
export function canScroll(element, sign) {
  if (!(element instanceof Element) || element.scrollHeight <= element.clientHeight + 1) return false;
  const { overflowY } = getComputedStyle(element);
  if (overflowY !== "auto" && overflowY !== "scroll") return false;
  return sign < 0 ? element.scrollTop > 0 : element.scrollTop + element.clientHeight < element.scrollHeight - 1;
}

// Puts the focus back on what asked a question once it is answered, or on
// `fallback` when that is gone or hidden now.
export function giveFocusBack(opener, fallback) {
  const target = opener?.isConnected && usable(opener) ? opener : fallback;
  if (target && usable(target)) target.focus({ preventScroll: true });
}
