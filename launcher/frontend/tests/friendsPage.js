// What the friends panel's tests share: texts, the toast, service events and rows.
import { messages } from "./harness.js";

export const en = messages("en");
export const f = en.friends;
export const say = (key, vars = {}) => key.replace(/\{(\w+)\}/g, (_, name) => String(vars[name]));

export const toast = (page) => page.locator("#toast").textContent();
export const waitToast = (page, wanted) =>
  page.waitForFunction((wanted) => document.getElementById("toast").textContent === wanted, wanted);
// Sends an event as the service would, through the page's own bridge.
export const serviceEvent = (page, event, data) =>
  page.evaluate(async ([event, data]) => (await import("/platform.js")).simulateVastrelEvent(event, data), [event, data]);
export const rowOf = (page, name) => page.locator(".friend", { hasText: name });
export const names = (page) => page.locator("#friends-body .friend .friend-text b").allTextContents();
