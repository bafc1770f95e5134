// Front-end controller: starts the localisation with the stored language and
// wires the language selector.
import { getAppVersion, loadSettings, saveSettings } from "./platform.js";
import { initI18n, onLocaleChange, setPreference, systemLocale, t } from "./i18n.js";
import { AUTO, SUPPORTED_LOCALES } from "./locale.js";
import { mirrorSelects } from "./selectMirror.js";

const RUNTIME_VERSION = "0.10.0";

const state = { settings: {}, launcherVersion: "" };

const $ = (id) => document.getElementById(id);

// Built before the translations load: the language-change listener draws into it.
function buildLanguageSelect() {
  const select = $("ui-language");
  const auto = document.createElement("option");
  auto.value = AUTO;
  select.append(auto);
  for (const { code, name } of SUPPORTED_LOCALES) {
    const option = document.createElement("option");
    option.value = code;
    option.textContent = name;
    select.append(option);
  }
  select.addEventListener("change", async () => {
    await setPreference(select.value);
    state.settings = { ...state.settings, uiLanguage: select.value };
    await saveSettings(state.settings);
  });
}

function renderLanguageOptions() {
  const own = SUPPORTED_LOCALES.find((l) => l.code === systemLocale());
  $("ui-language").options[0].textContent = t("rail.systemLanguage", { name: own?.name ?? "" });
}

function renderVersions() {
  $("launcher-version").textContent = t("rail.launcherVersion", { version: state.launcherVersion });
  $("runtime-version").textContent = t("rail.runtimeVersion", { version: RUNTIME_VERSION });
}

function showView(name) {
  for (const element of document.querySelectorAll("[data-view]")) {
    element.classList.toggle("is-active", element.dataset.view === name);
  }
}

async function start() {
  buildLanguageSelect();
  mirrorSelects();
  onLocaleChange(() => {
    renderLanguageOptions();
    renderVersions();
  });
  for (const item of document.querySelectorAll(".nav-item")) {
    item.addEventListener("click", () => showView(item.dataset.view));
  }
  state.settings = (await loadSettings().catch(() => null)) ?? {};
  state.launcherVersion = await getAppVersion("0.1.0").catch(() => "");
  const stored = state.settings.uiLanguage ?? AUTO;
  $("ui-language").value = stored;
  if ($("ui-language").value !== stored) $("ui-language").value = AUTO;
  await initI18n(stored);
  document.documentElement.dataset.ready = "true";
}

start().catch((error) => console.error("Start-up failed:", error));
