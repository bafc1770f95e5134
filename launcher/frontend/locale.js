// Pure locale logic: matching the system's languages to a supported locale,
// key lookup and placeholder filling. No document access.

export const FALLBACK_LOCALE = "en";
export const AUTO = "auto";

// In the order of the language selector; each name in its own language.
export const SUPPORTED_LOCALES = Object.freeze(
  [
    ["en", "English"],
    ["cs", "Čeština"],
    ["de", "Deutsch"],
    ["es", "Español"],
    ["fr", "Français"],
    ["hu", "Magyar"],
    ["it", "Italiano"],
    ["ja", "日本語"],
    ["ko", "한국어"],
    ["pl", "Polski"],
    ["pt", "Português"],
    ["ru", "Русский"],
    ["zh-Hant", "繁體中文"],
  ].map(([code, name]) => Object.freeze({ code, name })),
);

const CODES = new Set(SUPPORTED_LOCALES.map((l) => l.code));

export function isSupportedLocale(code) {
  return typeof code === "string" && CODES.has(code);
}

// The game only ever shipped Traditional Chinese, so Simplified matches nothing.
export function matchLocale(tag) {
  let locale;
  try {
    locale = new Intl.Locale(tag).maximize();
  } catch {
    return null;
  }
  if (locale.language === "zh") return locale.script === "Hant" ? "zh-Hant" : null;
  return CODES.has(locale.language) ? locale.language : null;
}

export function resolveLocale(preferredTags) {
  if (preferredTags == null || typeof preferredTags[Symbol.iterator] !== "function") {
    return FALLBACK_LOCALE;
  }
  for (const tag of preferredTags) {
    const code = matchLocale(tag);
    if (code) return code;
  }
  return FALLBACK_LOCALE;
}

export function lookup(messages, key) {
  let node = messages;
  for (const part of String(key).split(".")) {
    if (node == null || typeof node !== "object" || !Object.hasOwn(node, part)) return undefined;
    node = node[part];
  }
  return node;
}

const PLACEHOLDER = /\{(\w+)\}/g;

// A placeholder without a value stays as it is, so a gap shows instead of a blank.
export function interpolate(text, vars = {}) {
  if (vars == null) return text;
  return String(text).replace(PLACEHOLDER, (token, name) =>
    Object.hasOwn(vars, name) ? String(vars[name]) : token,
  );
}

export function placeholders(text) {
  return [...String(text).matchAll(PLACEHOLDER)].map((m) => m[1]);
}

export function flattenKeys(messages, prefix = "") {
  const keys = [];
  for (const [name, value] of Object.entries(messages ?? {})) {
    if (value !== null && typeof value === "object") keys.push(...flattenKeys(value, `${prefix}${name}.`));
    else keys.push(prefix + name);
  }
  return keys;
}
