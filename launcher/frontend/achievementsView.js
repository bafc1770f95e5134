// The Achievements view's frame: when the achievements are read, and the
// eyebrow, view selector, banner and rail lock around the drawn page.
import { getAchievements } from "./platform.js";
import { errorText } from "./format.js";
import { LOCK_ICON, completedBanner, renderAchievementsPage } from "./achievementsPage.js";
import { controlsIn } from "./focusScope.js";

// Reads never overlap: requests during a read merge into one more read.
export function mergedReader(readOnce) {
  let inFlight = null;
  let again = false;
  return function read() {
    if (inFlight) {
      again = true;
      return inFlight;
    }
    inFlight = (async () => {
      try {
        do {
          again = false;
          await readOnce();
        } while (again);
      } finally {
        inFlight = null;
      }
    })();
    return inFlight;
  };
}

export const eyebrowKey = (shown, view) =>
  shown ? `achievements.view${view.charAt(0).toUpperCase()}${view.slice(1)}` : "achievements.locked";

export function achievementsRequest(state, uiLocale) {
  return {
    gameFolder: state.gameCheck?.status === "ok" ? state.savedGameFolder : null,
    gameLanguage: state.gameLanguage,
    uiLocale,
  };
}

export function setupAchievements({ state, t, getLocale, persist, showView, onLocaleChange }) {
  const $ = (id) => document.getElementById(id);
  const section = document.querySelector('section.view[data-view="achievements"]');
  const shown = () => section.classList.contains("is-active");
  let everRead = false;

  function renderAchievements() {
    const ctx = {
      t,
      locale: getLocale(),
      onFilter: (filter) => {
        state.achievementsFilter = filter;
        renderAchievements();
      },
      onGoToInstall: () => showView("install"),
    };
    const body = $("achievements-body");
    const hadFocus = body.contains(document.activeElement);
    const ok = renderAchievementsPage(body, state.achievements, state.achievementsView, state.achievementsFilter, ctx);
    const banner = completedBanner(state.achievements, ctx);
    $("achievements-banner").replaceChildren(...(banner ? [banner] : []));
    section.classList.toggle("is-earned", Boolean(banner));
    const views = $("achievements-views");
    views.hidden = !ok;
    for (const button of views.querySelectorAll("button[data-mode]")) {
      const on = button.dataset.mode === state.achievementsView;
      button.classList.toggle("is-on", on);
      if (on) button.setAttribute("aria-pressed", "true");
      else button.removeAttribute("aria-pressed");
    }
    $("achievements-eyebrow").textContent = t(eyebrowKey(ok, state.achievementsView));
    const nav = $("nav-achievements");
    nav.classList.toggle("is-locked", !ok);
    nav.querySelector("svg.lock")?.remove();
    if (!ok) nav.insertAdjacentHTML("beforeend", LOCK_ICON);
    keepFocus(hadFocus, nav);
  }

  // A redraw replaces the page under the focus: it goes to the page's first
  // control, or waits on the rail's item while the page has none (reading).
  let focusWaits = false;
  function keepFocus(hadFocus, nav) {
    const waiting = focusWaits && document.activeElement === nav;
    focusWaits = false;
    if (!hadFocus && !waiting) return;
    const first = controlsIn(section)[0];
    if (first) {
      first.focus({ preventScroll: true });
    } else if (hadFocus) {
      focusWaits = true;
      nav.focus({ preventScroll: true });
    }
  }

  const refreshAchievements = mergedReader(async () => {
    everRead = true;
    if (state.achievements?.status !== "ok") {
      state.achievements = { status: "loading" };
      renderAchievements();
    }
    try {
      state.achievements = await getAchievements(achievementsRequest(state, getLocale()));
    } catch (error) {
      console.error("Reading the achievements failed:", error);
      state.achievements = { status: "unavailable", detail: errorText(error) };
    }
    renderAchievements();
  });

  for (const button of $("achievements-views").querySelectorAll("button[data-mode]")) {
    button.addEventListener("click", () => {
      state.achievementsView = button.dataset.mode;
      renderAchievements();
      persist();
    });
  }
  // Shown by the rail or the controller: read again.
  let wasShown = shown();
  new MutationObserver(() => {
    const now = shown();
    if (now && !wasShown) refreshAchievements();
    wasShown = now;
  }).observe(section, { attributes: true, attributeFilter: ["class"] });
  window.addEventListener("focus", () => {
    if (shown()) refreshAchievements();
  });
  onLocaleChange?.(() => {
    renderAchievements();
    if (everRead) refreshAchievements();
  });

  return { refreshAchievements, renderAchievements, hasRead: () => everRead };
}
