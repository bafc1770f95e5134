// The player's account: the welcome screen and its dialog steps (create, sign
// in, change the e-mail, delete, verify, approve a browser), and the Account
// section with the identity, the e-mail and the devices.
import {
  openVastrelBlog,
  openVastrelChat,
  openVastrelSite,
  vastrelAccount,
  vastrelChangeEmail,
  vastrelDelete,
  vastrelDeleteCode,
  vastrelEmailCode,
  vastrelExport,
  vastrelRemoveDevice,
  vastrelRequestCode,
  vastrelSignIn,
  vastrelStatus,
  vastrelVerify,
  vastrelVerifyEmail,
  vastrelVerifyEmailCode,
  vastrelWebLink,
  vastrelWebLinkAnswer,
} from "./platform.js";
import { TEXT_RULES, ruleOf } from "./textRules.js";
import { usable } from "./focusScope.js";

export const ACCOUNT_VASTREL = "vastrel";
export const ACCOUNT_LOCAL = "local";
// The game's title id is the launcher's (its known-versions registry), told once at start; null until then.
let gameTitleId = null;
export function setGameTitleId(id) {
  gameTitleId = typeof id === "string" && id !== "" ? id.toUpperCase() : null;
}
export function getGameTitleId() {
  return gameTitleId;
}
function gameName(titleId) {
  return gameTitleId !== null && titleId.toUpperCase() === gameTitleId ? "Dunmere 3" : titleId;
}
const KNOWN_ERRORS = new Set([
  "network",
  "email_taken",
  "no_account",
  "bad_code",
  "code_expired",
  "too_many_requests",
  "disposable_email",
  "email_suppressed",
  "banned",
  "gamertag_taken",
  "mail_failed",
  "bad_request",
  "client_too_old",
  "codes_unavailable",
  "already_verified",
  "no_link",
]);
const CODE_LENGTH = 6;
const DIALOG_STEPS = new Set(["create", "signin", "email", "delete", "approve"]);

// The text of a failed service call, the same in the dialog, the Account section and toasts.
export function errorMessage(t, error) {
  const code = KNOWN_ERRORS.has(error?.error) ? error.error : "generic";
  return t(`accountErrors.${code}`, {
    attempts: error?.attemptsLeft ?? 0,
    seconds: error?.retryIn ?? 60,
    code: error?.error || "?",
  });
}

// A browser code as typed: capitals and digits only, at most eight, a hyphen after the fourth.
export function formatBrowserCode(text) {
  const kept = String(text ?? "")
    .toUpperCase()
    .replace(/[^A-Z0-9]/g, "")
    .slice(0, 8);
  return kept.length > 4 ? `${kept.slice(0, 4)}-${kept.slice(4)}` : kept;
}

export function setupAccount({ state, persist, renderPlay, toast, t, getLocale }) {
  const $ = (id) => document.getElementById(id);
  const box = document.querySelector(".welcome-box");
  const flow = { step: null, purpose: null, email: "", gamertag: "", resendAt: 0, dialog: false };
  let unsavedGamertag = null;
  let resendTimer = null;
  let approving = "";

  const setVastrel = (changes) => {
    state.vastrel = { ...state.vastrel, ...changes };
  };
  setVastrel({ status: "connecting", identity: null, account: null, error: null });

  const defaultName = () => state.userName.trim() || t("install.defaultUserName");
  const longDate = (iso, withTime = false) => {
    const date = new Date(iso);
    if (Number.isNaN(date.getTime())) return String(iso ?? "");
    const options = withTime ? { dateStyle: "long", timeStyle: "short" } : { dateStyle: "long" };
    return new Intl.DateTimeFormat(getLocale(), options).format(date);
  };

  // ------------------------------------------------------------- the dialog

  const section = (step) => box.querySelector(`[data-step="${step}"]`);
  const welcomeButtons = () => $("welcome").querySelectorAll("button");

  function showError(message) {
    const line = flow.step ? section(flow.step)?.querySelector("[data-step-error]") : null;
    if (line) {
      line.textContent = message ?? "";
      line.hidden = !message;
    }
    box.querySelector(".code-field")?.classList.toggle("is-error", Boolean(message) && flow.step === "code");
  }

  function showStep(step) {
    flow.step = step;
    $("welcome").dataset.atStep = step;
    box.dataset.atStep = step;
    $("welcome").hidden = false;
    for (const part of box.querySelectorAll("[data-step]")) part.hidden = part.dataset.step !== step;
    showError(null);
    if (step === "code") renderCode();
    if (step === "create" || step === "signin") refreshCodes();
    renderResend();
    const first = section(step)?.querySelector("input:not([type=checkbox]), .choice, [type=submit], button");
    first?.focus({ preventScroll: true });
  }

  function stopResendTimer() {
    clearInterval(resendTimer);
    resendTimer = null;
  }

  function closeDialog() {
    if (state.account === null) {
      showStep("choose");
      return;
    }
    $("welcome").hidden = true;
    flow.step = null;
    stopResendTimer();
    renderPlay();
  }

  function prepareDialog(dialog) {
    flow.dialog = dialog;
    $("create-consent").checked = false;
    $("create-gamertag").value = state.userName;
  }

  function openWelcome(message = null) {
    prepareDialog(false);
    $("welcome-local-gamertag").value = state.userName;
    showStep("choose");
    if (message) showError(message);
  }

  function openDialog(step) {
    prepareDialog(true);
    showStep(step);
  }

  async function busy(request) {
    box.classList.add("is-busy");
    for (const button of welcomeButtons()) button.disabled = true;
    try {
      return await request();
    } finally {
      box.classList.remove("is-busy");
      for (const button of welcomeButtons()) button.disabled = false;
      renderResend();
    }
  }

  async function attempt(request) {
    showError(null);
    try {
      await request();
    } catch (error) {
      console.warn("A Vastrel request failed:", error?.error ?? error);
      showError(errorMessage(t, error));
      if (flow.step === "code") {
        $("code-input").value = "";
        renderCodeBoxes();
      }
    }
  }

  async function refreshCodes() {
    let codesOff = false;
    try {
      codesOff = (await vastrelStatus())?.emailCodes === false;
    } catch (error) {
      console.warn("Vastrel's state could not be read for the code note:", error);
    }
    $("create-codes-off").hidden = !codesOff;
    $("signin-codes-off").hidden = !codesOff;
    $("create-submit").textContent = t(codesOff ? "welcome.createNow" : "welcome.sendCode");
  }

  function renderCode() {
    $("code-text").textContent = t("welcome.codeText", { email: flow.email });
    $("code-input").value = "";
    renderCodeBoxes();
  }

  function renderCodeBoxes() {
    const typed = [...$("code-input").value];
    const cells = box.querySelectorAll(".code-boxes > span");
    cells.forEach((cell, index) => {
      cell.textContent = typed[index] ?? "";
      cell.classList.toggle("is-next", index === Math.min(typed.length, CODE_LENGTH - 1));
    });
  }

  function renderResend() {
    const button = $("code-resend");
    const left = Math.ceil((flow.resendAt - Date.now()) / 1000);
    button.disabled = left > 0 || box.classList.contains("is-busy");
    button.textContent = left > 0 ? t("welcome.resendIn", { seconds: left }) : t("welcome.resend");
  }

  async function sendCode() {
    const language = getLocale();
    const answer = await busy(() => {
      switch (flow.purpose) {
        case "email":
          return vastrelEmailCode(flow.email, language);
        case "delete":
          return vastrelDeleteCode(language);
        case "verify":
          return vastrelVerifyEmailCode(language);
        default:
          return vastrelRequestCode({
            purpose: flow.purpose,
            email: flow.email,
            gamertag: flow.gamertag || null,
            language,
          });
      }
    });
    if (answer?.codeNeeded === false) {
      await finish(null);
      return;
    }
    flow.resendAt = Date.now() + (answer?.resendIn ?? 60) * 1000;
    stopResendTimer();
    resendTimer = setInterval(() => {
      renderResend();
      if (Date.now() >= flow.resendAt) stopResendTimer();
    }, 1000);
    showStep("code");
    if (typeof answer?.devCode === "string" && /^[0-9]{6}$/.test(answer.devCode)) {
      $("code-input").value = answer.devCode;
      renderCodeBoxes();
      await confirmCode();
    }
  }

  async function confirmCode() {
    const code = $("code-input").value;
    if (code.length !== CODE_LENGTH) {
      showError(t("accountErrors.codeLength"));
      return;
    }
    await attempt(() => finish(code));
  }

  async function finish(code) {
    const language = getLocale();
    switch (flow.purpose) {
      case "create":
      case "signin": {
        const identity = await busy(() =>
          vastrelVerify({
            purpose: flow.purpose,
            email: flow.email,
            code,
            gamertag: flow.gamertag || state.userName,
            language,
          }),
        );
        signedIn(identity);
        $("done-title").textContent = t(flow.purpose === "create" ? "welcome.createdTitle" : "welcome.linkedTitle");
        $("done-text").textContent =
          identity?.emailVerified === false
            ? `${t("welcome.createdText")} ${t("welcome.createdUnverified")}`
            : t(flow.purpose === "create" ? "welcome.createdText" : "welcome.linkedText");
        $("done-name").textContent = String(identity?.gamertag ?? "");
        $("done-tag").textContent = `#${identity?.tag ?? ""}`;
        showStep("done");
        return;
      }
      case "email":
        await busy(() => vastrelChangeEmail(flow.email, code));
        closeDialog();
        toast(t("account.emailChanged"));
        await loadAccount();
        return;
      case "delete":
        await busy(() => vastrelDelete(code));
        leaveAccount();
        toast(t("account.deleted"));
        return;
      case "verify":
        await busy(() => vastrelVerifyEmail(code));
        closeDialog();
        toast(t("account.emailVerified"));
        await loadAccount();
        return;
    }
  }

  function begin(purpose, email, gamertag = "") {
    flow.purpose = purpose;
    flow.email = email;
    flow.gamertag = gamertag;
    return attempt(sendCode);
  }

  // -------------------------------------------------------- the account state

  function signedIn(identity) {
    setVastrel({ status: "connected", identity, account: null, error: null });
    state.account = ACCOUNT_VASTREL;
    state.userName = String(identity?.gamertag ?? state.userName);
    persist();
    renderAccount();
    renderPlay();
    loadAccount();
  }

  function leaveAccount(message = null) {
    unsavedGamertag = null;
    state.account = null;
    setVastrel({ status: "connecting", identity: null, account: null, error: null });
    persist();
    renderAccount();
    renderPlay();
    openWelcome(message);
  }

  async function connect() {
    if (state.account !== ACCOUNT_VASTREL) return;
    setVastrel({ status: "connecting", error: null });
    renderAccount();
    renderPlay();
    try {
      const identity = await vastrelSignIn(defaultName());
      setVastrel({ status: "connected", identity, error: null });
      renderAccount();
      renderPlay();
      await loadAccount();
    } catch (error) {
      if (error?.error === "no_account") {
        leaveAccount(t("accountErrors.unlinked"));
        return;
      }
      setVastrel({ status: error?.error === "network" ? "offline" : "error", error });
      renderAccount();
      renderPlay();
    }
  }

  // An answer that is not an account record (one with its e-mail) leaves the
  // shown account as it was.
  async function loadAccount() {
    let failure = null;
    try {
      const answer = await vastrelAccount();
      if (typeof answer?.email === "string" && !Array.isArray(answer)) setVastrel({ account: answer });
      else failure = { error: "server" };
    } catch (error) {
      failure = error;
    }
    if (failure) {
      console.warn("The Vastrel account could not be read:", failure);
      toast(errorMessage(t, failure));
    }
    renderAccount();
  }

  async function saveGamertag() {
    const name = $("account-gamertag").value.trim();
    if (!name) return;
    unsavedGamertag = null;
    state.userName = name;
    persist();
    try {
      const identity = await vastrelSignIn(name);
      setVastrel({ status: "connected", identity, error: null });
      state.userName = String(identity?.gamertag ?? name);
      persist();
    } catch (error) {
      setVastrel({ status: error?.error === "network" ? "offline" : "error", error });
    }
    renderAccount();
    renderPlay();
  }

  // ------------------------------------------------------------- the section

  function deviceRow(device) {
    const row = document.createElement("div");
    row.className = "device";
    const info = document.createElement("div");
    info.className = "device-info";
    const title = document.createElement("strong");
    const titleId = String(device?.title_id ?? "");
    title.textContent = t("account.device", {
      platform: String(device?.platform ?? ""),
      game: gameName(titleId),
    });
    const when = document.createElement("span");
    when.textContent = device?.current
      ? t("account.since", { date: longDate(device.created_at) })
      : t("account.lastUsed", { date: longDate(device?.last_seen_at) });
    info.append(title, when);
    row.append(info);
    if (device?.current) {
      const label = document.createElement("span");
      label.className = "device-current";
      label.textContent = t("account.thisDevice");
      row.append(label);
    } else {
      const remove = document.createElement("button");
      remove.type = "button";
      remove.className = "btn btn-small";
      remove.dataset.rune = "block";
      remove.textContent = t("account.remove");
      remove.addEventListener("click", async () => {
        try {
          await vastrelRemoveDevice(String(device?.public_key ?? ""));
          await loadAccount();
        } catch (error) {
          toast(errorMessage(t, error));
        }
      });
      row.append(remove);
    }
    return row;
  }

  function renderAccount() {
    const vastrel = state.account === ACCOUNT_VASTREL;
    const { status, identity, account, error } = state.vastrel;
    const unverified = vastrel && account?.email_verified === false;
    $("play-verify").hidden = !(unverified && account?.verify_by);
    if (!$("play-verify").hidden) {
      $("play-verify-text").textContent = t("account.playVerifyBy", { date: longDate(account.verify_by, true) });
    }
    $("account-vastrel").hidden = !vastrel;
    $("account-local").hidden = state.account !== ACCOUNT_LOCAL;
    if (document.activeElement !== $("local-gamertag")) $("local-gamertag").value = state.userName;
    if (!vastrel) return;

    const connected = status === "connected";
    const badState = { connected: "ok", connecting: "warn" }[status] ?? "error";
    $("account-badge").dataset.state = badState;
    $("account-badge-text").textContent = t(`account.${status}`);

    const field = $("account-gamertag");
    const wanted = unsavedGamertag ?? state.userName;
    if (field.value !== wanted) field.value = wanted;
    const typed = field.value.trim();
    const editing = typed !== (identity ? String(identity.gamertag ?? "") : state.userName.trim());
    $("account-name").textContent = typed || state.userName;
    const tag = $("account-tag");
    tag.textContent =
      identity && !editing ? `#${identity.tag}` : status === "connecting" ? "#…" : "#—";
    tag.classList.toggle("is-unknown", !identity || editing);

    let detail = "";
    if (status === "offline") detail = t("account.offlineDetail");
    else if (status === "error") detail = errorMessage(t, error);
    else if (editing && identity) detail = t("account.gamertagHint", { name: typed, tag: identity.tag });
    $("account-detail").textContent = detail;
    $("account-save").hidden = !(editing && typed);
    $("account-retry").hidden = !(status === "offline" || status === "error");

    $("account-email").value = account ? String(account.email ?? "") : "";
    $("account-verify").hidden = !unverified;
    if (unverified) {
      $("account-verify-text").textContent = account.verify_by
        ? t("account.verifyBy", { date: longDate(account.verify_by, true) })
        : t("account.verifyLater");
    }
    $("account-verify-email").hidden = !(unverified && account.verify_by);
    $("account-change-email").disabled = !account;
    $("account-delete").disabled = !account;
    $("account-export").disabled = !connected;
    $("account-sign-out").disabled = !connected;
    $("account-devices-panel").hidden = !account;
    const devices = Array.isArray(account?.devices) ? account.devices : [];
    $("account-devices").replaceChildren(...devices.map(deviceRow));
  }

  function render() {
    renderAccount();
    if (flow.step === "code") $("code-text").textContent = t("welcome.codeText", { email: flow.email });
    renderResend();
  }

  function playerLine() {
    const name = defaultName();
    if (state.account === ACCOUNT_LOCAL) return { text: t("status.playerLocal", { name }) };
    const identity = state.vastrel.identity;
    if (state.account === ACCOUNT_VASTREL && identity) {
      return { text: t("status.playerOnline", { name: `${identity.gamertag}#${identity.tag}` }) };
    }
    return { text: name };
  }

  // ------------------------------------------------------------------ wiring

  function cleanField(field, rule = ruleOf(field)) {
    if (!rule) return;
    const typed = field.value;
    const cleaned = rule.clean(typed);
    if (cleaned !== typed) field.value = cleaned;
    // A cut at the length limit says nothing; a refused character says what the field takes.
    const refused = cleaned !== [...typed].slice(0, rule.maxLength).join("");
    if (refused) noteRule(field);
    else if (cleaned === "") ruleNote(field)?.setAttribute("hidden", "");
  }

  const ruleNote = (field) => (field.id ? document.getElementById(`${field.id}-takes`) : null);

  // One note beside the field, read once by screen readers, until the field is emptied.
  function noteRule(field) {
    let note = ruleNote(field);
    if (!note) {
      if (!field.id) return;
      note = document.createElement("p");
      note.id = `${field.id}-takes`;
      note.className = "help field-note";
      note.setAttribute("aria-live", "polite");
      note.dataset.i18n = `account.takes.${field.getAttribute("data-text-rule")}`;
      note.textContent = t(note.dataset.i18n);
      (field.closest(".field") ?? field).after(note);
      field.setAttribute("aria-describedby", note.id);
    }
    note.hidden = false;
  }

  function submitStep(step) {
    switch (step) {
      case "create": {
        const gamertag = $("create-gamertag").value.trim();
        const email = $("create-email").value.trim();
        if (!gamertag || !email) return showError(t("accountErrors.bad_request"));
        if (!$("create-consent").checked) return showError(t("accountErrors.consent"));
        return begin("create", email, gamertag);
      }
      case "signin": {
        const email = $("signin-email").value.trim();
        if (!email) return showError(t("accountErrors.bad_request"));
        return begin("signin", email);
      }
      case "email": {
        const email = $("new-email").value.trim();
        if (!email) return showError(t("accountErrors.bad_request"));
        return begin("email", email);
      }
      case "delete":
        return begin("delete", String(state.vastrel.account?.email ?? ""));
      case "approve":
        return checkBrowser();
      case "approve-confirm":
        return answerBrowser(true);
      case "code":
        return confirmCode();
      case "local": {
        const name = TEXT_RULES.gamertag.clean($("welcome-local-gamertag").value).trim();
        if (name) state.userName = name;
        state.account = ACCOUNT_LOCAL;
        persist();
        renderAccount();
        renderPlay();
        closeDialog();
        return undefined;
      }
    }
    return undefined;
  }

  async function checkBrowser() {
    const typed = $("approve-code").value.trim().toUpperCase();
    if (!/^[A-Z0-9]{8}$/.test(typed.replace("-", ""))) {
      showError(t("accountErrors.no_link"));
      return;
    }
    await attempt(async () => {
      const waiting = await busy(() => vastrelWebLink($("approve-code").value, getLocale()));
      approving = $("approve-code").value;
      $("approve-who").textContent = t("account.approveWho", {
        browser: String(waiting?.browser ?? ""),
        place: waiting?.place ? String(waiting.place) : t("account.approveSomewhere"),
        code: approving,
      });
      showStep("approve-confirm");
    });
  }

  async function answerBrowser(allow) {
    const code = approving;
    await attempt(async () => {
      await busy(() => vastrelWebLinkAnswer(code, allow));
      approving = "";
      closeDialog();
      toast(t(allow ? "account.approveAllowed" : "account.approveRefused"));
    });
  }

  function wireLinks() {
    const warn = (what) => (error) => console.warn(`Opening ${what} failed:`, error);
    for (const button of document.querySelectorAll("[data-vastrel-site]")) {
      button.addEventListener("click", () => openVastrelSite().catch(warn("Vastrel's site")));
    }
    for (const button of document.querySelectorAll("[data-vastrel-blog]")) {
      button.addEventListener("click", () => openVastrelBlog(getLocale()).catch(warn("Vastrel's blog")));
    }
    for (const button of document.querySelectorAll("[data-vastrel-chat]")) {
      button.addEventListener("click", () => openVastrelChat().catch(warn("Vastrel's community")));
    }
  }

  function wire() {
    $("welcome").addEventListener("click", (event) => {
      const go = event.target.closest("[data-welcome-go]");
      if (go) return showStep(go.dataset.welcomeGo);
      if (event.target.closest("#approve-refuse")) return answerBrowser(false);
      if (event.target.closest("[data-welcome-back]")) {
        if (flow.step === "code" && flow.purpose !== "verify") return showStep(flow.purpose);
        if (flow.dialog) return closeDialog();
        return showStep("choose");
      }
      if (event.target.closest("[data-welcome-close]")) return closeDialog();
      return undefined;
    });
    // Escape goes back or cancels as the step's own button does; the first choice has none.
    document.addEventListener("keydown", (event) => {
      if (event.key !== "Escape" || event.defaultPrevented || $("welcome").hidden || !flow.step) return;
      const cancel = [...(section(flow.step)?.querySelectorAll("[data-pad-back]") ?? [])].find(usable);
      if (!cancel) return;
      event.preventDefault();
      cancel.click();
    });
    for (const form of box.querySelectorAll("form[data-step]")) {
      form.addEventListener("submit", (event) => {
        event.preventDefault();
        submitStep(form.dataset.step);
      });
    }
    for (const field of $("welcome").querySelectorAll("input[data-text-rule]")) {
      field.addEventListener("input", () => cleanField(field));
    }
    $("code-input").addEventListener("input", () => {
      renderCodeBoxes();
      showError(null);
      if ($("code-input").value.length === CODE_LENGTH) confirmCode();
    });
    $("code-resend").addEventListener("click", () => attempt(sendCode));
    $("approve-code").addEventListener("input", () => {
      const formatted = formatBrowserCode($("approve-code").value);
      if (formatted !== $("approve-code").value) $("approve-code").value = formatted;
      showError(null);
    });

    $("account-gamertag").addEventListener("input", () => {
      cleanField($("account-gamertag"));
      unsavedGamertag = $("account-gamertag").value;
      renderAccount();
    });
    $("account-gamertag").addEventListener("keydown", (event) => {
      if (event.key === "Enter" && !$("account-save").hidden) saveGamertag();
    });
    $("account-save").addEventListener("click", saveGamertag);
    $("account-retry").addEventListener("click", connect);
    $("account-change-email").addEventListener("click", () => {
      $("new-email").value = "";
      openDialog("email");
    });
    $("account-delete").addEventListener("click", () => {
      $("delete-text").textContent = t("account.deleteText", { email: String(state.vastrel.account?.email ?? "") });
      openDialog("delete");
    });
    $("account-export").addEventListener("click", async () => {
      try {
        if (await vastrelExport()) toast(t("account.exported"));
      } catch (error) {
        toast(errorMessage(t, error));
      }
    });
    $("account-sign-out").addEventListener("click", async () => {
      try {
        const current = state.vastrel.account?.devices?.find?.((device) => device?.current);
        if (current) await vastrelRemoveDevice(String(current.public_key ?? ""));
        leaveAccount();
        toast(t("account.signedOut"));
      } catch (error) {
        toast(errorMessage(t, error));
      }
    });
    $("account-approve-browser").addEventListener("click", () => {
      $("approve-code").value = "";
      openDialog("approve");
    });
    for (const button of [$("account-verify-email"), $("play-verify-email")]) {
      button.addEventListener("click", async () => {
        flow.dialog = true;
        flow.purpose = "verify";
        flow.email = String(state.vastrel.account?.email ?? "");
        try {
          await sendCode();
        } catch (error) {
          toast(errorMessage(t, error));
        }
      });
    }
    for (const button of document.querySelectorAll("[data-account-open]")) {
      button.addEventListener("click", () => {
        const step = button.dataset.accountOpen;
        if (DIALOG_STEPS.has(step)) openDialog(step);
      });
    }
    $("local-gamertag").addEventListener("input", () => {
      cleanField($("local-gamertag"));
      state.userName = $("local-gamertag").value;
      persist();
      renderPlay();
    });
    wireLinks();
  }

  wire();

  function start() {
    renderAccount();
    renderPlay();
    if (state.account === null) openWelcome();
    else return connect();
    return Promise.resolve();
  }

  return { start, render, playerLine };
}
