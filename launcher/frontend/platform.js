// The one place where the main window's scripts reach the launcher. Inside the
// launcher every operation calls one command, subscribes to one event or uses
// a shell facility; in a plain browser (design work) it answers with
// simulated results instead.

const shell = globalThis.tolvaShell;

export const isNativeApp = Boolean(shell);

function invoke(name, args) {
  return args === undefined ? shell.core.invoke(name) : shell.core.invoke(name, args);
}

function listen(name, listener) {
  return shell.event.listen(name, listener);
}

// ---------------------------------------------------------------------------
// Browser simulation: fixed samples and a little in-memory state.

export const BROWSER_SETTINGS_KEY = "tolva.settings";

const search = new URLSearchParams(globalThis.location?.search ?? "");
const flag = (name) => search.has(name);
const flags = Object.freeze({
  unsupported: flag("unsupported"),
  codesoff: flag("codesoff"),
  verifyby: search.get("verifyby") ?? "",
  notices: flag("notices"),
  maintenance: flag("maintenance"),
  gameoff: flag("gameoff"),
  outdated: flag("outdated"),
  warn: flag("warn"),
  invite: flag("invite"),
  dev: flag("dev"),
});

// The test registry's title id (kit/fixture/versions.toml), so samples and fixtures name one game.
const SAMPLE_TITLE_ID = "4D5307E6";
const SAMPLE_MEDIA_ID = "2B7C41A9";
const SAMPLE_IMAGE_SHA256 = "9c1e6a3f5b7d2e8a4c0f6b1d3e5a7c9f2b4d6e8a0c1f3b5d7e9a2c4f6b8d0e1a";
// The one code the simulation accepts for every code check.
export const SIMULATED_CODE = "424242";
const SAMPLE_TAKEN_EMAIL = "taken@example.com";
const SAMPLE_PLACE = "Lisbon, Portugal";
const SAMPLE_ROOM_CODE = "K7QD-M2XP";
const SAMPLE_INVITE_ROOM_CODE = "B4NW-9TRC";
const DEV_SERVER_URL = "http://127.0.0.1:8787";
const VASTREL_SITE = "https://vastrel.dunmere3tolva.com";
const MINUTE_MS = 60_000;
const HOUR_MS = 3_600_000;

const SAMPLE_SERVICE_NOTICE =
  '<h3>Winter tournament</h3><p>Sign-ups open <strong>Friday</strong> at <strong>18:00 UTC</strong>. ' +
  '<span style="color:#2f5ea8">Bring a friend!</span> ' +
  `<a href="${VASTREL_SITE}/tournament">Read the rules</a></p>`;
const SAMPLE_GAME_NOTICE = "Versus rooms restart tonight for a short update.";

export const SIMULATED_OUTPUT = Object.freeze([
  Object.freeze({ stream: "stdout", line: "tolva: loading tolva.toml" }),
  Object.freeze({ stream: "stdout", line: "tolva: GPU plugin xenos (Vulkan on Metal)" }),
  Object.freeze({ stream: "stderr", line: "tolva: simulated run, no game started" }),
]);

const sim = {
  output: new Set(),
  exit: new Set(),
  event: new Set(),
  state: new Set(),
  account: null,
  devices: [],
  friends: null,
};

const nowIso = () => new Date().toISOString();
const isoIn = (ms) => new Date(Date.now() + ms).toISOString();
const copy = (value) => structuredClone(value);
const notify = (set, value) => {
  for (const listener of [...set]) listener(value);
};
const later = (ms, action) => {
  setTimeout(action, ms);
};

function serviceError(code, attemptsLeft = null) {
  return { status: 400, error: code, message: code, retryIn: null, attemptsLeft };
}

function simulated(body) {
  return new Promise((resolve, reject) => {
    try {
      resolve(body());
    } catch (error) {
      reject(error);
    }
  });
}

function fail(code, attemptsLeft = null) {
  throw serviceError(code, attemptsLeft);
}

function simulatedFolderCheck(folder) {
  if (flags.unsupported) {
    return {
      status: "unsupportedVersion",
      folder,
      titleId: SAMPLE_TITLE_ID,
      mediaId: SAMPLE_MEDIA_ID,
      languages: ["DEU", "INT"],
      xexSha256: "0f".repeat(32),
      imageSha256: SAMPLE_IMAGE_SHA256,
    };
  }
  return {
    status: "ok",
    folder,
    titleId: SAMPLE_TITLE_ID,
    mediaId: SAMPLE_MEDIA_ID,
    versionId: "world",
    versionName: "World",
    languages: ["CHN", "CZE", "FRA", "HUN", "INT", "KOR", "POL", "PTB", "RUS"],
  };
}

function runSimulatedGame(lines, endMs) {
  lines.forEach((line, index) => later(300 * (index + 1), () => notify(sim.output, line)));
  later(endMs, () => notify(sim.exit, { code: 0, success: true }));
}

function simulatedShaderRun() {
  const total = 1200;
  [0, 300, 700, 1200].forEach((done, index) =>
    later(300 * (index + 1), () =>
      notify(sim.output, { stream: "stdout", line: `TOLVA_SHADERS ${done} ${total}` }),
    ),
  );
  later(1500, () => notify(sim.output, { stream: "stdout", line: `TOLVA_SHADERS_DONE ${total}` }));
  later(1700, () => notify(sim.exit, { code: 0, success: true }));
}

function sampleSaveStatus() {
  const now = Date.now();
  return {
    hasSaves: true,
    checkpointCount: 3,
    isCorrupted: false,
    status: "ok",
    savePath: "~/.local/share/tolva/saves",
    lastSavedMs: now - HOUR_MS,
    backups: [
      { id: "backup_preview_manual", createdMs: now - 86_400_000, kind: "manual", sizeBytes: 2621440 },
      {
        id: "backup_preview_auto_before_repair",
        createdMs: now - 172_800_000,
        kind: "beforeRepair",
        sizeBytes: 1048576,
      },
    ],
  };
}

const ACHIEVEMENTS_EPOCH_MS = Date.UTC(2026, 9, 21, 21, 16, 5);

function sampleAchievements({ gameFolder } = {}) {
  if (!gameFolder) return { status: "noGame" };
  const achievements = [];
  for (let id = 1; id <= 50; id += 1) {
    const unlocked = id <= 3;
    const hidden = id === 19;
    achievements.push({
      id,
      name: hidden ? null : `Achievement ${id}`,
      description: hidden
        ? null
        : unlocked
          ? "Simulated achievement, unlocked."
          : "Simulated achievement, still locked.",
      gamerscore: hidden ? null : 20,
      unlocked,
      hidden,
      unlockedAt: unlocked ? ACHIEVEMENTS_EPOCH_MS + id * HOUR_MS : null,
      icon: null,
    });
  }
  return {
    status: "ok",
    achievements,
    unlockedCount: 3,
    earnedGamerscore: 60,
    totalGamerscore: 1000,
    completedAt: null,
  };
}

const SAMPLE_DLC_IDS = ["ashenVeil", "ironBastion", "emberCrown", "tempestFields", "arenaSurge"];

const SAMPLE_DIAGNOSTIC_PLAN = [
  { name: "summary.txt", kind: "summary", bytes: 2048, included: true },
  { name: "logs/tolva_12.log", kind: "gameLog", bytes: 1800000, included: true },
  { name: "crash/tolva-2026-11-08.ips", kind: "crashReport", bytes: 90000, included: false },
];

const emailTaken = (email) => String(email ?? "").trim().toLowerCase() === SAMPLE_TAKEN_EMAIL;
const codeWaiting = () => ({ expiresIn: 600, resendIn: 60 });

function simulatedStatus(titleId) {
  const maintenanceUntil = flags.maintenance ? isoIn(120 * MINUTE_MS) : null;
  return {
    emailCodes: !flags.codesoff,
    maintenance: flags.maintenance,
    maintenanceUntil,
    motd: flags.notices ? SAMPLE_SERVICE_NOTICE : null,
    game:
      titleId == null
        ? null
        : {
            online: !flags.gameoff,
            maintenance: false,
            maintenanceUntil: null,
            motd: flags.notices ? SAMPLE_GAME_NOTICE : null,
            minLauncher: flags.outdated ? "9.0.0" : null,
          },
    warnings: flags.warn
      ? [
          { action: "restart", scope: "all", at: isoIn(12 * MINUTE_MS) },
          { action: "close_rooms", scope: "game", at: isoIn(2 * MINUTE_MS) },
        ]
      : [],
  };
}

function simulatedVerify({ purpose, email, code, gamertag = "User" }) {
  const withoutCode = flags.codesoff && code == null;
  if (!withoutCode && code !== SIMULATED_CODE) fail("bad_code", 4);
  const verified = !flags.codesoff && !flags.verifyby;
  const tag = purpose === "signin" ? 97 : 3290;
  sim.account = {
    email,
    gamertag,
    tag,
    email_verified: verified,
    verify_by: verified ? null : flags.verifyby || null,
  };
  const now = nowIso();
  sim.devices = [
    {
      public_key: "this",
      title_id: SAMPLE_TITLE_ID,
      platform: "Mac",
      created_at: now,
      last_seen_at: now,
      current: true,
    },
  ];
  return {
    gamertag,
    tag,
    emailVerified: sim.account.email_verified,
    verifyBy: sim.account.verify_by,
  };
}

function simulatedRequestCode({ purpose, email }) {
  if (flags.codesoff && purpose === "signin") fail("codes_unavailable");
  if (flags.codesoff && purpose === "create" && !emailTaken(email)) return { codeNeeded: false };
  if (purpose === "create" && emailTaken(email)) fail("email_taken");
  if (purpose === "signin" && !emailTaken(email) && !sim.account) fail("no_account");
  return codeWaiting();
}

function requireAccount() {
  if (!sim.account) fail("no_account");
  return sim.account;
}

function freshFriendsStore() {
  const hoursAgo = (h) => isoIn(-h * HOUR_MS);
  return {
    friends: [
      {
        id: 2,
        name: "Nimbus#4827",
        favourite: true,
        presence: { status: "playing", title_id: SAMPLE_TITLE_ID, party: "joinable" },
      },
      {
        id: 3,
        name: "Quillon#0311",
        favourite: false,
        presence: { status: "playing", title_id: SAMPLE_TITLE_ID, party: "invite_only" },
      },
      { id: 4, name: "Marrow#7150", favourite: false, presence: { status: "online" } },
      {
        id: 5,
        name: "Tessaly#2209",
        favourite: false,
        presence: { status: "offline", last_seen: hoursAgo(30) },
      },
    ],
    incoming: [{ id: 6, name: "Corvin#5583" }],
    outgoing: [{ id: 7, name: "Halloran#1046" }],
    blocked: [],
    me: { availability: "online" },
    invitations: flags.invite
      ? [
          {
            id: "inv1",
            from: { id: 3, name: "Quillon#0311" },
            title_id: SAMPLE_TITLE_ID,
            expires_at: isoIn(15 * MINUTE_MS),
          },
        ]
      : [],
  };
}

sim.friends = freshFriendsStore();

function simulatedFriends(path, body = {}) {
  const store = sim.friends;
  const id = body?.id;
  const drop = (list) => {
    store[list] = store[list].filter((entry) => entry.id !== id);
  };
  switch (path) {
    case "/v1/friends":
      return copy(store);
    case "/v1/friends/request":
      if (!store.outgoing.some((entry) => entry.name === body.name)) {
        store.outgoing.push({ id: 100 + store.outgoing.length, name: body.name });
      }
      return { result: "sent" };
    case "/v1/friends/accept": {
      const request = store.incoming.find((entry) => entry.id === id);
      drop("incoming");
      if (request) {
        store.friends.push({ ...request, favourite: false, presence: { status: "online" } });
      }
      return {};
    }
    case "/v1/friends/availability":
      store.me.availability = body.availability;
      return { availability: body.availability };
    case "/v1/friends/decline":
      drop("incoming");
      return {};
    case "/v1/friends/cancel":
      drop("outgoing");
      return {};
    case "/v1/friends/remove":
      drop("friends");
      return {};
    case "/v1/friends/favourite": {
      const friend = store.friends.find((entry) => entry.id === id);
      if (friend) friend.favourite = body.favourite;
      return {};
    }
    case "/v1/friends/block": {
      const friend = store.friends.find((entry) => entry.id === id);
      drop("friends");
      if (friend) store.blocked.push({ id: friend.id, name: friend.name });
      return {};
    }
    case "/v1/friends/unblock":
      drop("blocked");
      return {};
    case "/v1/friends/room": {
      const friend = store.friends.find((entry) => entry.id === id);
      if (friend?.presence?.party !== "joinable") fail("invite_only");
      return { code: SAMPLE_ROOM_CODE, title_id: SAMPLE_TITLE_ID };
    }
    case "/v1/invitations/room":
      drop("invitations");
      return { code: SAMPLE_INVITE_ROOM_CODE, title_id: SAMPLE_TITLE_ID };
    case "/v1/invitations/decline":
      drop("invitations");
      return {};
    case "/v1/invitations":
    case "/v1/reports":
      return { sent: true };
    default:
      fail("bad_request");
  }
}

function openInBrowser(url) {
  globalThis.open?.(url, "_blank", "noopener");
}

const nothing = () => Promise.resolve(undefined);

// ---------------------------------------------------------------------------
// Game files, settings and facts about the machine.

export function pickGameFolder() {
  if (isNativeApp) return invoke("pick_game_folder");
  return Promise.resolve(simulatedFolderCheck("~/Games/Dunmere 3"));
}

export function pickGameImage() {
  if (isNativeApp) return invoke("pick_game_image");
  return Promise.resolve(simulatedFolderCheck("~/Games/Dunmere 3.iso"));
}

export function checkGameFolder(path) {
  if (isNativeApp) return invoke("check_game_folder", { path });
  return Promise.resolve(simulatedFolderCheck(path));
}

// One path dropped on the window is a game folder or image to check; drops of
// several paths are ignored. The subscription lasts for the life of the page.
export function onPathDropped(onDrop) {
  if (!isNativeApp) return;
  shell.webview.onDragDropEvent((event) => {
    if (event?.type !== "drop" || !Array.isArray(event.paths) || event.paths.length !== 1) return;
    const [path] = event.paths;
    if (typeof path === "string") onDrop(path);
  });
}

export function loadSettings() {
  if (isNativeApp) return invoke("load_settings");
  try {
    const text = globalThis.localStorage.getItem(BROWSER_SETTINGS_KEY);
    return Promise.resolve(text === null ? null : JSON.parse(text));
  } catch {
    return Promise.resolve(null);
  }
}

export function saveSettings(settings) {
  if (isNativeApp) return invoke("save_settings", { settings });
  try {
    globalThis.localStorage.setItem(BROWSER_SETTINGS_KEY, JSON.stringify(settings));
  } catch {
    // The settings still apply until the page closes.
  }
  return nothing();
}

export function getSystemInfo() {
  if (isNativeApp) return invoke("get_system_info");
  return Promise.resolve(null);
}

// The game's title id from the system facts; the sample game's in browser mode.
export function titleIdOf(system) {
  return isNativeApp ? (system?.titleId ?? null) : SAMPLE_TITLE_ID;
}

export function getReleaseNotes() {
  if (isNativeApp) return invoke("get_release_notes");
  return Promise.resolve({
    version: "0.1.0",
    items: ["Builds the game for this computer from your own copy of Dunmere 3."],
  });
}

// When the launcher opened this page (ms since the epoch); in a browser, when
// the page's own navigation began.
export function pageOpenedAt() {
  return shell?.core?.openedAt ?? Date.now() - performance.now();
}

export function getAppVersion(fallback) {
  if (isNativeApp) return shell.app.getVersion();
  return Promise.resolve(fallback);
}

// ---------------------------------------------------------------------------
// Runtime, game start and shaders.

export function getRuntimeStatus() {
  if (isNativeApp) return invoke("get_runtime_status");
  return Promise.resolve({
    installed: false,
    buildFound: true,
    updateAvailable: true,
    path: "",
    source: "build",
    updateKind: null,
  });
}

export function installRuntime() {
  if (isNativeApp) return invoke("install_runtime");
  return Promise.resolve({
    installed: true,
    buildFound: true,
    updateAvailable: false,
    path: "",
    source: "build",
    updateKind: null,
  });
}

export function onRuntimeBuildProgress(listener) {
  if (isNativeApp) return listen("runtime-build-progress", listener);
}

export function showBuildLog(path) {
  if (isNativeApp) return invoke("show_build_log", { path });
  return nothing();
}

// The launcher keeps its judgement per compiler and kit; `fresh` judges again.
export function getCompilerStatus(fresh = false) {
  if (isNativeApp) return fresh ? invoke("get_compiler_status", { fresh: true }) : invoke("get_compiler_status");
  return Promise.resolve({ status: "ready", version: "Apple clang 21.0.0" });
}

export function installCompiler() {
  if (isNativeApp) return invoke("install_compiler");
  return nothing();
}

export function listGpus() {
  if (isNativeApp) return invoke("list_gpus");
  return Promise.resolve({ devices: [], automatic: null });
}

export function onGpuMissing(listener) {
  if (isNativeApp) return listen("gpu-missing", () => listener());
}

export function launchGame(joinCode = null, offline = false) {
  if (isNativeApp) return invoke("launch_game", { joinCode, offline });
  runSimulatedGame(SIMULATED_OUTPUT, 1200);
  return nothing();
}

export function prepareShaders() {
  if (isNativeApp) return invoke("prepare_shaders");
  simulatedShaderRun();
  return nothing();
}

export function shaderStorageBytes() {
  if (isNativeApp) return invoke("shader_storage_bytes");
  return Promise.resolve(4096);
}

export function onGameOutput(listener) {
  if (isNativeApp) return listen("game-output", listener);
  sim.output.add(listener);
}

export function onGameExit(listener) {
  if (isNativeApp) return listen("game-exit", listener);
  sim.exit.add(listener);
}

export function onGameRestart(listener) {
  if (isNativeApp) return listen("game-restart", () => listener());
}

export function onGamepadInput(listener) {
  if (isNativeApp) return listen("gamepad-input", listener);
}

// ---------------------------------------------------------------------------
// Saves, downloadable content and achievements.

export function getSaveStatus() {
  if (isNativeApp) return invoke("get_save_status");
  return Promise.resolve(sampleSaveStatus());
}

export function repairSaves() {
  if (isNativeApp) return invoke("repair_saves");
  return Promise.resolve(0);
}

export function resetSaves() {
  if (isNativeApp) return invoke("reset_saves");
  return nothing();
}

export function createSaveBackup() {
  if (isNativeApp) return invoke("create_save_backup");
  return Promise.resolve({
    id: "backup_preview_manual",
    createdMs: Date.now(),
    kind: "manual",
    sizeBytes: 2621440,
  });
}

export function restoreSaveBackup(backupId) {
  if (isNativeApp) return invoke("restore_save_backup", { backupId });
  return nothing();
}

export function openSavesFolder() {
  if (isNativeApp) return invoke("open_saves_folder");
  return nothing();
}

export function pickSavesFolder() {
  if (isNativeApp) return invoke("pick_saves_folder");
  return Promise.resolve("~/Documents/Games Saves/Dunmere3-Tolva");
}

export function changeSavesFolder(folder, replace = false) {
  if (isNativeApp) return invoke("change_saves_folder", { folder, replace });
  return Promise.resolve(folder);
}

export function pickDlcPackage() {
  if (isNativeApp) return invoke("pick_dlc_package");
  return Promise.resolve(null);
}

export function installDlc(pkg) {
  if (isNativeApp) return invoke("install_dlc", { package: pkg });
  return Promise.resolve("Ashen Veil");
}

export function removeDlc(id) {
  if (isNativeApp) return invoke("remove_dlc", { id });
  return nothing();
}

export function dlcState() {
  if (isNativeApp) return invoke("dlc_state");
  return Promise.resolve({
    entries: SAMPLE_DLC_IDS.map((id) => ({ id, status: "notInstalled" })),
    otherPackages: 0,
    packages: [],
    ashenVeil: false,
    ashenVeilPlayable: false,
  });
}

export function getAchievements({ gameFolder, gameLanguage, uiLocale } = {}) {
  if (isNativeApp) return invoke("get_achievements", { gameFolder, gameLanguage, uiLocale });
  return Promise.resolve(sampleAchievements({ gameFolder }));
}

// ---------------------------------------------------------------------------
// Launcher updates.

export function checkForUpdate() {
  if (isNativeApp) return invoke("check_for_update");
  return Promise.resolve(null);
}

export function installUpdate() {
  if (isNativeApp) return invoke("install_update");
  return Promise.reject(new Error("There is no updater in a browser"));
}

export function getUpdateState() {
  if (isNativeApp) return invoke("update_state");
  return Promise.resolve(null);
}

export function finishUpdate() {
  if (isNativeApp) return invoke("finish_update");
  return Promise.resolve(null);
}

export function endUpdateCheck() {
  if (isNativeApp) return invoke("end_update_check");
  return Promise.resolve(false);
}

export function onUpdateProgress(listener) {
  if (isNativeApp) return listen("update-progress", listener);
}

// ---------------------------------------------------------------------------
// Diagnostic file.

export function diagnosticPlan() {
  if (isNativeApp) return invoke("diagnostic_plan");
  return Promise.resolve(copy(SAMPLE_DIAGNOSTIC_PLAN));
}

export function createDiagnostic(leftOut, gameOutput) {
  if (isNativeApp) return invoke("create_diagnostic", { leftOut, gameOutput });
  return Promise.resolve({
    path: "~/Desktop/tolva-diagnostic.zip",
    bytes: 420000,
    files: ["summary.txt"],
  });
}

export function showDiagnostic() {
  if (isNativeApp) return invoke("show_diagnostic");
  return nothing();
}

// ---------------------------------------------------------------------------
// Online service account and links.

export function vastrelStatus(titleId = null) {
  if (isNativeApp) return invoke("vastrel_status", { titleId });
  return simulated(() => simulatedStatus(titleId));
}

export function vastrelSignIn(gamertag) {
  if (isNativeApp) return invoke("vastrel_sign_in", { gamertag });
  return simulated(() => {
    const account = requireAccount();
    account.gamertag = gamertag;
    return { gamertag, tag: account.tag };
  });
}

export function vastrelRequestCode({ purpose, email, gamertag = null, language }) {
  if (isNativeApp) return invoke("vastrel_request_code", { purpose, email, gamertag, language });
  return simulated(() => simulatedRequestCode({ purpose, email }));
}

export function vastrelVerify({ purpose, email, code, gamertag = "User", language = "en" }) {
  if (isNativeApp) return invoke("vastrel_verify", { purpose, email, code, gamertag, language });
  return simulated(() => simulatedVerify({ purpose, email, code, gamertag }));
}

export function vastrelAccount() {
  if (isNativeApp) return invoke("vastrel_account");
  return simulated(() => ({ ...copy(requireAccount()), devices: copy(sim.devices) }));
}

export function vastrelRemoveDevice(publicKey) {
  if (isNativeApp) return invoke("vastrel_remove_device", { publicKey });
  return simulated(() => {
    sim.devices = sim.devices.filter((device) => device.public_key !== publicKey);
    if (publicKey === "this") sim.account = null;
  });
}

export function vastrelEmailCode(email, language) {
  if (isNativeApp) return invoke("vastrel_email_code", { email, language });
  return Promise.resolve(codeWaiting());
}

export function vastrelChangeEmail(email, code) {
  if (isNativeApp) return invoke("vastrel_change_email", { email, code });
  return simulated(() => {
    if (code !== SIMULATED_CODE) fail("bad_code", 4);
    requireAccount().email = email;
  });
}

export function vastrelExport() {
  if (isNativeApp) return invoke("vastrel_export");
  return Promise.resolve(true);
}

export function vastrelDeleteCode(language) {
  if (isNativeApp) return invoke("vastrel_delete_code", { language });
  return simulated(() => (flags.codesoff ? { codeNeeded: false } : codeWaiting()));
}

export function vastrelDelete(code) {
  if (isNativeApp) return invoke("vastrel_delete", { code });
  return simulated(() => {
    if (code !== SIMULATED_CODE) fail("bad_code", 4);
    sim.account = null;
    sim.devices = [];
  });
}

export function vastrelVerifyEmailCode(language) {
  if (isNativeApp) return invoke("vastrel_verify_email_code", { language });
  return simulated(() => {
    if (flags.codesoff) fail("codes_unavailable");
    return codeWaiting();
  });
}

export function vastrelVerifyEmail(code) {
  if (isNativeApp) return invoke("vastrel_verify_email", { code });
  return simulated(() => {
    if (code !== SIMULATED_CODE) fail("bad_code");
    const account = requireAccount();
    account.email_verified = true;
    account.verify_by = null;
    return true;
  });
}

export function vastrelWebLink(code, language) {
  if (isNativeApp) return invoke("vastrel_web_link", { code, language });
  return simulated(() => {
    if (String(code ?? "").replace(/[^A-Za-z0-9]/g, "").length !== 8) fail("no_link");
    return { browser: "Chrome · Windows", place: SAMPLE_PLACE, expires_in: 104 };
  });
}

export function vastrelWebLinkAnswer(code, allow) {
  if (isNativeApp) return invoke("vastrel_web_link_answer", { code, allow });
  return nothing();
}

// The launcher allows only https and mailto links of notices; the browser
// preview opens them without giving the new tab a way back to this page.
export function openNoticeLink(url) {
  if (isNativeApp) return invoke("open_notice_link", { url });
  openInBrowser(url);
  return nothing();
}

export function openVastrelSite() {
  if (isNativeApp) return invoke("open_vastrel_site");
  openInBrowser(VASTREL_SITE);
  return nothing();
}

export function openVastrelBlog(language) {
  if (isNativeApp) return invoke("open_vastrel_blog", { language });
  openInBrowser(`${VASTREL_SITE}/${encodeURIComponent(language)}/blog/`);
  return nothing();
}

export function openVastrelChat() {
  if (isNativeApp) return invoke("open_vastrel_discord");
  openInBrowser(`${VASTREL_SITE}/discord`);
  return nothing();
}

export function vastrelServer() {
  if (isNativeApp) return invoke("vastrel_server");
  return Promise.resolve({ dev: flags.dev, choice: "local", url: DEV_SERVER_URL });
}

export function setVastrelServer(choice) {
  if (isNativeApp) return invoke("vastrel_server_set", { choice });
  const other = String(choice).startsWith("http");
  return Promise.resolve({
    dev: true,
    choice: other ? "other" : choice,
    url: other ? choice : DEV_SERVER_URL,
  });
}

// ---------------------------------------------------------------------------
// Friends, rooms and the events channel.

export function vastrelFriends(path, body = {}) {
  if (isNativeApp) return invoke("vastrel_friends", { path, body });
  return simulated(() => simulatedFriends(path, body));
}

export function joinRoom(code) {
  if (isNativeApp) return invoke("join_room", { code });
  return nothing();
}

export function startVastrelEvents() {
  if (isNativeApp) return invoke("vastrel_events_start");
  notify(sim.state, { connected: true });
  return nothing();
}

export function stopVastrelEvents() {
  if (isNativeApp) return invoke("vastrel_events_stop");
  return nothing();
}

export function onVastrelEvent(listener) {
  if (isNativeApp) return listen("vastrel-event", listener);
  sim.event.add(listener);
}

export function onVastrelEventsState(listener) {
  if (isNativeApp) return listen("vastrel-events-state", listener);
  sim.state.add(listener);
}

// Sends an event as the service would, for design work on the panels; inside
// the launcher the simulated set is empty and nothing happens.
export function simulateVastrelEvent(event, data) {
  notify(sim.event, { event, data });
}

// Sends output lines as a running game would, for design work on the log
// panel; inside the launcher nothing happens.
export function simulateGameOutput(entries) {
  if (isNativeApp) return;
  for (const entry of entries) notify(sim.output, entry);
}
