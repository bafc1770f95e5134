// The game panel of the Installation view: picking and checking the game,
// the edition report, the game language and the downloadable content list.
import * as platform from "./platform.js";
import { errorText } from "./format.js";
import { gameLanguageName } from "./gameLanguages.js";
import {
  EDITION_REPORT_COPIED_MS,
  checkLine,
  chooseGameLanguage,
  dlcRows,
  editionReport,
  fileName,
  isInstalled,
} from "./installModel.js";

// ctx: { state, t, getLocale, toast, persist, renderPlay, refreshAchievements,
// renderRuntime, bridge }; tests hand in their own bridge.
export function setupInstall(ctx) {
  const { state, t } = ctx;
  const {
    checkGameFolder,
    dlcState,
    installDlc,
    isNativeApp,
    onPathDropped,
    openVastrelChat,
    pickDlcPackage,
    pickGameFolder,
    pickGameImage,
    removeDlc,
  } = ctx.bridge ?? platform;
  const $ = (id) => document.getElementById(id);
  const dlc = { state: null, installing: null };
  let copiedTimer = null;
  // Nothing is drawn before the translations are in; renderAll follows them.
  const ready = () => ctx.ready?.() ?? true;

  function installShown() {
    return document.querySelector('section.view[data-view="install"]')?.classList.contains("is-active") ?? false;
  }

  function renderGamePanel() {
    if (!ready()) return;
    const check = state.gameCheck;
    const path = $("game-path");
    path.value = check?.folder ?? "";
    path.title = check?.folder ?? "";
    const line = checkLine(check);
    const box = $("game-check");
    box.hidden = !line;
    if (line) {
      box.dataset.state = line.state;
      box.textContent = t(line.key, line.vars);
    } else {
      delete box.dataset.state;
      box.textContent = "";
    }
    const report = check?.status === "unsupportedVersion";
    $("edition-report").hidden = !report;
    $("edition-report-details").textContent = report ? editionReport(check, state.launcherVersion) : "";
  }

  function renderInstall() {
    renderGamePanel();
    ctx.renderRuntime?.();
  }

  function renderGameLanguages() {
    if (!ready()) return;
    const select = $("game-language");
    const languages = chooseGameLanguage(state, ctx.getLocale());
    if (languages.length === 0) {
      const option = document.createElement("option");
      option.value = "";
      option.textContent = t("install.chooseFolderFirst");
      select.replaceChildren(option);
      select.disabled = true;
      return;
    }
    select.replaceChildren(
      ...languages.map((code) => {
        const option = document.createElement("option");
        option.value = code;
        option.textContent = gameLanguageName(code);
        return option;
      }),
    );
    select.disabled = false;
    select.value = state.gameLanguage ?? "";
  }

  function renderDlc() {
    if (!ready()) return;
    const rows = dlcRows(dlc.state, dlc.installing);
    const busy = dlc.installing !== null;
    const list = $("dlc-list");
    list.replaceChildren(
      ...rows.map((row) => {
        const element = document.createElement("div");
        element.className = "status";
        element.dataset.state = row.state;
        const dot = document.createElement("span");
        dot.className = "dot";
        const block = document.createElement("div");
        const name = document.createElement("strong");
        name.textContent = row.name.key ? t(row.name.key) : row.name.text;
        const detail = document.createElement("span");
        detail.className = "status-detail";
        detail.textContent = t(row.detail.key, row.detail.vars);
        block.append(name, detail);
        element.append(dot, block);
        if (row.removeId !== null) {
          const remove = document.createElement("button");
          remove.type = "button";
          remove.className = "btn btn-small";
          remove.dataset.dlcRemove = row.removeId;
          remove.textContent = t("install.dlcRemove");
          remove.disabled = busy;
          remove.addEventListener("click", () => remove_(row.removeId, name.textContent));
          element.append(remove);
        }
        return element;
      }),
    );
    list.hidden = rows.length === 0;
    $("add-dlc").disabled = busy;
  }

  async function refreshDlc() {
    try {
      dlc.state = await dlcState();
    } catch (error) {
      console.error("Reading the downloadable content failed:", error);
      dlc.state = null;
    }
    renderDlc();
  }

  async function addDlc() {
    const path = await pickDlcPackage().catch((error) => {
      console.error("Choosing a content package failed:", error);
      return null;
    });
    if (!path) return;
    dlc.installing = fileName(path);
    renderDlc();
    try {
      const name = await installDlc(path);
      ctx.toast(t("install.dlcInstalled", { name: String(name ?? "") }));
    } catch (error) {
      ctx.toast(t("install.dlcFailed", { detail: errorText(error) }));
    } finally {
      dlc.installing = null;
    }
    await refreshDlc();
  }

  async function remove_(id, name) {
    try {
      await removeDlc(id);
      ctx.toast(t("install.dlcRemoved", { name }));
    } catch (error) {
      ctx.toast(t("install.dlcRemoveFailed", { detail: errorText(error) }));
    }
    await refreshDlc();
  }

  // A failed check never replaces the saved folder: a wrong pick must not
  // make the next start forget a working installation.
  function applyGameCheck(check) {
    state.gameCheck = check;
    if (check?.status === "ok" && typeof check.folder === "string" && check.folder !== state.savedGameFolder) {
      state.savedGameFolder = check.folder;
      ctx.persist();
    }
    renderInstall();
    renderGameLanguages();
    ctx.renderPlay();
    ctx.refreshAchievements();
  }

  async function restoreGameFolder(folder) {
    if (typeof folder !== "string" || folder === "") return;
    state.savedGameFolder = folder;
    try {
      applyGameCheck(await checkGameFolder(folder));
    } catch (error) {
      console.error("Folder check failed:", error);
    }
  }

  async function pick(picker) {
    const buttons = [$("pick-game"), $("pick-game-image")];
    for (const button of buttons) button.disabled = true;
    try {
      const check = await picker();
      if (!check) return;
      applyGameCheck(check);
      if (!isNativeApp) ctx.toast(t("toast.pick"));
    } catch (error) {
      console.error("Game picker failed:", error);
    } finally {
      for (const button of buttons) button.disabled = false;
    }
  }

  async function copyReport() {
    const button = $("edition-report-copy");
    const details = $("edition-report-details");
    try {
      await navigator.clipboard.writeText(details.textContent);
      // The key moves with the label, so a language change keeps it right.
      const label = (key) => {
        button.dataset.i18n = key;
        button.textContent = t(key);
      };
      label("install.editionReportCopied");
      clearTimeout(copiedTimer);
      copiedTimer = setTimeout(() => {
        copiedTimer = null;
        label("install.editionReportCopy");
      }, EDITION_REPORT_COPIED_MS);
    } catch (error) {
      console.error("Could not copy the edition report:", error);
      const range = document.createRange();
      range.selectNodeContents(details);
      const selection = window.getSelection();
      selection.removeAllRanges();
      selection.addRange(range);
    }
  }

  function wire() {
    $("pick-game").addEventListener("click", () => pick(pickGameFolder));
    $("pick-game-image").addEventListener("click", () => pick(pickGameImage));
    onPathDropped((path) => {
      if (!installShown()) return;
      checkGameFolder(path)
        .then(applyGameCheck)
        .catch((error) => console.error("Folder check failed:", error));
    });
    $("edition-report-copy").addEventListener("click", copyReport);
    $("edition-report-open").addEventListener("click", () => {
      Promise.resolve()
        .then(openVastrelChat)
        .catch((error) => console.error("Opening the community chat failed:", error));
    });
    $("game-language").addEventListener("change", () => {
      const value = $("game-language").value;
      if (!value) return;
      state.gameLanguage = value;
      state.gameLanguageChosen = true;
      ctx.persist();
      ctx.refreshAchievements();
    });
    $("add-dlc").addEventListener("click", () => {
      addDlc().catch((error) => console.error("Adding content failed:", error));
    });
    refreshDlc();
  }

  return {
    wire,
    applyGameCheck,
    restoreGameFolder,
    renderInstall,
    renderGameLanguages,
    renderDlc,
    refreshDlc,
    isInstalled: () => isInstalled(state),
  };
}
