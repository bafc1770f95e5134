// Applies the active interface language to the page and answers t() for
// text built by scripts.
import {
  AUTO,
  FALLBACK_LOCALE,
  interpolate,
  isSupportedLocale,
  lookup,
  resolveLocale,
} from "./locale.js";

// Placeholders that become elements when the page is translated. The content
// is looked up each time so the word sits in the sentence's own word order.
export const RICH_PLACEHOLDERS = Object.freeze({
  "install.gameFolderHelp": { file: { tag: "code", content: () => "default.xex" } },
  "welcome.title": { player: { tag: "em", content: () => t("welcome.titlePlayer") } },
});

let fallbackMessages = null;
let activeMessages = null;
let activeLocale = FALLBACK_LOCALE;
let preference = AUTO;
const listeners = new Set();

async function loadMessages(code) {
  const response = await fetch(`locales/${code}.json`);
  if (!response.ok) throw new Error(`Loading locale ${code} failed: HTTP ${response.status}`);
  const messages = await response.json();
  if (messages === null || typeof messages !== "object" || Array.isArray(messages)) {
    throw new Error(`Locale ${code} is not a message object`);
  }
  return messages;
}

export async function initI18n(stored = AUTO) {
  fallbackMessages = await loadMessages(FALLBACK_LOCALE);
  await setPreference(stored);
}

export async function setPreference(choice) {
  preference = choice === AUTO || isSupportedLocale(choice) ? choice : AUTO;
  const wanted = preference === AUTO ? systemLocale() : preference;
  let locale = FALLBACK_LOCALE;
  let messages = fallbackMessages;
  if (wanted !== FALLBACK_LOCALE) {
    try {
      messages = await loadMessages(wanted);
      locale = wanted;
    } catch (error) {
      // Never show a half-translated page: English throughout instead.
      console.error(error);
    }
  }
  activeMessages = messages;
  activeLocale = locale;
  if (typeof document !== "undefined") translatePage(document);
  for (const listener of [...listeners]) {
    try {
      listener(locale);
    } catch (error) {
      console.error(error);
    }
  }
}

export function getPreference() {
  return preference;
}

export function systemLocale() {
  const nav = globalThis.navigator;
  if (!nav) return FALLBACK_LOCALE;
  return resolveLocale(nav.languages?.length ? nav.languages : [nav.language]);
}

export function getLocale() {
  return activeLocale;
}

export function t(key, vars) {
  let value = lookup(activeMessages, key);
  if (value == null) value = lookup(fallbackMessages, key);
  if (typeof value !== "string") {
    console.warn(`Missing translation key: ${key}`);
    return key;
  }
  return interpolate(value, vars);
}

function fillRich(element, key, rich) {
  const doc = element.ownerDocument;
  element.replaceChildren();
  for (const piece of t(key).split(/(\{\w+\})/)) {
    if (!piece) continue;
    const name = /^\{(\w+)\}$/.exec(piece)?.[1];
    const entry = name !== undefined && Object.hasOwn(rich, name) ? rich[name] : null;
    if (entry) {
      const node = doc.createElement(entry.tag);
      node.textContent = entry.content();
      element.append(node);
    } else {
      element.append(doc.createTextNode(piece));
    }
  }
}

function marked(root, attribute) {
  const found = [...root.querySelectorAll(`[${attribute}]`)];
  if (root.matches?.(`[${attribute}]`)) found.unshift(root);
  return found;
}

export function translatePage(root = document) {
  for (const element of marked(root, "data-i18n")) {
    const key = element.getAttribute("data-i18n");
    const rich = Object.hasOwn(RICH_PLACEHOLDERS, key) ? RICH_PLACEHOLDERS[key] : null;
    if (rich) fillRich(element, key, rich);
    else element.textContent = t(key);
  }
  for (const element of marked(root, "data-i18n-attr")) {
    for (const pair of element.getAttribute("data-i18n-attr").split(",")) {
      const colon = pair.indexOf(":");
      if (colon < 0) continue;
      const attribute = pair.slice(0, colon).trim();
      const key = pair.slice(colon + 1).trim();
      if (attribute && key) element.setAttribute(attribute, t(key));
    }
  }
  const doc = root.ownerDocument ?? root;
  if (doc.documentElement) doc.documentElement.lang = activeLocale;
  doc.title = t("meta.title");
}

export function onLocaleChange(listener) {
  listeners.add(listener);
  return () => listeners.delete(listener);
}
