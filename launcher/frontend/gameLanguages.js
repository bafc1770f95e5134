// The game's own language codes: their names and which one to preselect.
export const DEFAULT_GAME_LANGUAGE = "INT";

export const LANGUAGE_NAMES = Object.freeze({
  INT: "English",
  FRA: "Français",
  DEU: "Deutsch",
  ITA: "Italiano",
  ESN: "Español (España)",
  ESM: "Español (México)",
  PTB: "Português (Brasil)",
  RUS: "Русский",
  POL: "Polski",
  CZE: "Čeština",
  HUN: "Magyar",
  JPN: "日本語",
  KOR: "한국어",
  CHN: "中文",
});

// Spain's edition comes first; the launcher has a single Spanish.
export const LOCALE_TO_GAME_LANGUAGES = Object.freeze({
  en: ["INT"],
  fr: ["FRA"],
  de: ["DEU"],
  it: ["ITA"],
  es: ["ESN", "ESM"],
  pt: ["PTB"],
  ru: ["RUS"],
  pl: ["POL"],
  ja: ["JPN"],
  ko: ["KOR"],
  "zh-Hant": ["CHN"],
  cs: ["CZE"],
  hu: ["HUN"],
});

export function gameLanguageName(code) {
  return Object.hasOwn(LANGUAGE_NAMES, code) ? LANGUAGE_NAMES[code] : String(code);
}

export function defaultGameLanguage(available, launcherLocale) {
  if (!Array.isArray(available) || available.length === 0) return null;
  const wanted = Object.hasOwn(LOCALE_TO_GAME_LANGUAGES, launcherLocale) ? LOCALE_TO_GAME_LANGUAGES[launcherLocale] : [];
  const own = wanted.find((code) => available.includes(code));
  if (own) return own;
  if (available.includes(DEFAULT_GAME_LANGUAGE)) return DEFAULT_GAME_LANGUAGE;
  return available[0];
}
