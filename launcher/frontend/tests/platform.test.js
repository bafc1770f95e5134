// The bridge in both modes: inside the launcher (a fake of the shell's page
// interface) and in a plain browser (the simulation).
import { test } from "node:test";
import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import { join } from "node:path";

const NOW = Date.UTC(2026, 11, 30, 12, 0, 0);
let fresh = 0;

function memoryStorage(initial = {}) {
  const items = new Map(Object.entries(initial));
  return {
    getItem: (key) => (items.has(key) ? items.get(key) : null),
    setItem: (key, value) => items.set(key, String(value)),
    items,
  };
}

// The bridge fixes its mode and query flags when it loads, so each case loads its own copy.
async function browserBridge(query = "", storage = memoryStorage()) {
  delete globalThis.tolvaShell;
  globalThis.location = { search: query };
  globalThis.localStorage = storage;
  return import(`../platform.js?browser=${++fresh}`);
}

function fakeShell() {
  const shell = {
    calls: [],
    answers: {},
    listeners: {},
    drop: null,
    core: {
      invoke: (...call) => {
        shell.calls.push(call);
        const answer = shell.answers[call[0]];
        return answer instanceof Error || answer?.kind ? Promise.reject(answer) : Promise.resolve(answer);
      },
    },
    event: {
      listen: (name, handler) => {
        shell.listeners[name] = handler;
        return Promise.resolve(() => delete shell.listeners[name]);
      },
    },
    webview: {
      onDragDropEvent: (handler) => {
        shell.drop = handler;
        return Promise.resolve(() => {});
      },
    },
    app: { getVersion: () => Promise.resolve("0.6.14") },
  };
  return shell;
}

async function nativeBridge() {
  const shell = fakeShell();
  globalThis.tolvaShell = shell;
  globalThis.location = { search: "?codesoff" };
  const bridge = await import(`../platform.js?native=${++fresh}`);
  delete globalThis.tolvaShell;
  return { bridge, shell };
}

const rejection = async (promise) => {
  try {
    await promise;
  } catch (error) {
    return error;
  }
  assert.fail("expected a rejection");
};

test("native mode calls each command by name with exactly its argument keys", async () => {
  const { bridge: b, shell } = await nativeBridge();
  assert.equal(b.isNativeApp, true);
  const cases = [
    [() => b.pickGameFolder(), ["pick_game_folder"]],
    [() => b.pickGameImage(), ["pick_game_image"]],
    [() => b.checkGameFolder("/games/d3"), ["check_game_folder", { path: "/games/d3" }]],
    [() => b.loadSettings(), ["load_settings"]],
    [() => b.saveSettings({ uiLanguage: "de" }), ["save_settings", { settings: { uiLanguage: "de" } }]],
    [() => b.getSystemInfo(), ["get_system_info"]],
    [() => b.getReleaseNotes(), ["get_release_notes"]],
    [() => b.getRuntimeStatus(), ["get_runtime_status"]],
    [() => b.installRuntime(), ["install_runtime"]],
    [() => b.showBuildLog("/tmp/build.log"), ["show_build_log", { path: "/tmp/build.log" }]],
    [() => b.getCompilerStatus(), ["get_compiler_status"]],
    [() => b.installCompiler(), ["install_compiler"]],
    [() => b.listGpus(), ["list_gpus"]],
    [() => b.launchGame(), ["launch_game", { joinCode: null, offline: false }]],
    [() => b.launchGame("ABCD-EFGH", true), ["launch_game", { joinCode: "ABCD-EFGH", offline: true }]],
    [() => b.prepareShaders(), ["prepare_shaders"]],
    [() => b.shaderStorageBytes(), ["shader_storage_bytes"]],
    [() => b.getSaveStatus(), ["get_save_status"]],
    [() => b.repairSaves(), ["repair_saves"]],
    [() => b.resetSaves(), ["reset_saves"]],
    [() => b.createSaveBackup(), ["create_save_backup"]],
    [() => b.restoreSaveBackup("backup_1_manual"), ["restore_save_backup", { backupId: "backup_1_manual" }]],
    [() => b.openSavesFolder(), ["open_saves_folder"]],
    [() => b.pickSavesFolder(), ["pick_saves_folder"]],
    [() => b.changeSavesFolder("/s"), ["change_saves_folder", { folder: "/s", replace: false }]],
    [() => b.changeSavesFolder("/s", true), ["change_saves_folder", { folder: "/s", replace: true }]],
    [() => b.pickDlcPackage(), ["pick_dlc_package"]],
    [() => b.installDlc("/d/ashen.pkg"), ["install_dlc", { package: "/d/ashen.pkg" }]],
    [() => b.removeDlc("ashenVeil"), ["remove_dlc", { id: "ashenVeil" }]],
    [() => b.dlcState(), ["dlc_state"]],
    [
      () => b.getAchievements({ gameFolder: "/g", gameLanguage: "DEU", uiLocale: "de" }),
      ["get_achievements", { gameFolder: "/g", gameLanguage: "DEU", uiLocale: "de" }],
    ],
    [() => b.checkForUpdate(), ["check_for_update"]],
    [() => b.installUpdate(), ["install_update"]],
    [() => b.getUpdateState(), ["update_state"]],
    [() => b.finishUpdate(), ["finish_update"]],
    [() => b.endUpdateCheck(), ["end_update_check"]],
    [() => b.diagnosticPlan(), ["diagnostic_plan"]],
    [
      () => b.createDiagnostic(["logs/a.log"], ["line"]),
      ["create_diagnostic", { leftOut: ["logs/a.log"], gameOutput: ["line"] }],
    ],
    [() => b.showDiagnostic(), ["show_diagnostic"]],
    [() => b.vastrelStatus(), ["vastrel_status", { titleId: null }]],
    [() => b.vastrelStatus("4D5309D4"), ["vastrel_status", { titleId: "4D5309D4" }]],
    [() => b.vastrelSignIn("Nimbus"), ["vastrel_sign_in", { gamertag: "Nimbus" }]],
    [
      () => b.vastrelRequestCode({ purpose: "signin", email: "a@b.c", language: "fr" }),
      ["vastrel_request_code", { purpose: "signin", email: "a@b.c", gamertag: null, language: "fr" }],
    ],
    [
      () => b.vastrelVerify({ purpose: "create", email: "a@b.c", code: "123456" }),
      ["vastrel_verify", { purpose: "create", email: "a@b.c", code: "123456", gamertag: "User", language: "en" }],
    ],
    [() => b.vastrelAccount(), ["vastrel_account"]],
    [() => b.vastrelRemoveDevice("key1"), ["vastrel_remove_device", { publicKey: "key1" }]],
    [() => b.vastrelEmailCode("n@b.c", "de"), ["vastrel_email_code", { email: "n@b.c", language: "de" }]],
    [() => b.vastrelChangeEmail("n@b.c", "111111"), ["vastrel_change_email", { email: "n@b.c", code: "111111" }]],
    [() => b.vastrelExport(), ["vastrel_export"]],
    [() => b.vastrelDeleteCode("it"), ["vastrel_delete_code", { language: "it" }]],
    [() => b.vastrelDelete("222222"), ["vastrel_delete", { code: "222222" }]],
    [() => b.vastrelVerifyEmailCode("pl"), ["vastrel_verify_email_code", { language: "pl" }]],
    [() => b.vastrelVerifyEmail("333333"), ["vastrel_verify_email", { code: "333333" }]],
    [() => b.vastrelWebLink("ABCD-EFGH", "ko"), ["vastrel_web_link", { code: "ABCD-EFGH", language: "ko" }]],
    [() => b.vastrelWebLinkAnswer("ABCD-EFGH", false), ["vastrel_web_link_answer", { code: "ABCD-EFGH", allow: false }]],
    [() => b.openNoticeLink("https://x.example/n"), ["open_notice_link", { url: "https://x.example/n" }]],
    [() => b.openVastrelSite(), ["open_vastrel_site"]],
    [() => b.openVastrelBlog("ja"), ["open_vastrel_blog", { language: "ja" }]],
    [() => b.openVastrelChat(), ["open_vastrel_discord"]],
    [() => b.vastrelServer(), ["vastrel_server"]],
    [() => b.setVastrelServer("production"), ["vastrel_server_set", { choice: "production" }]],
    [() => b.vastrelFriends("/v1/friends"), ["vastrel_friends", { path: "/v1/friends", body: {} }]],
    [() => b.vastrelFriends("/v1/friends/accept", { id: 6 }), ["vastrel_friends", { path: "/v1/friends/accept", body: { id: 6 } }]],
    [() => b.joinRoom("K7QD-M2XP"), ["join_room", { code: "K7QD-M2XP" }]],
    [() => b.startVastrelEvents(), ["vastrel_events_start"]],
    [() => b.stopVastrelEvents(), ["vastrel_events_stop"]],
  ];
  for (const [call, want] of cases) {
    shell.calls.length = 0;
    await call();
    assert.deepEqual(shell.calls, [want]);
  }
  assert.equal(await b.getAppVersion("fallback"), "0.6.14");
});

test("native mode hands results and error values over unchanged", async () => {
  const { bridge, shell } = await nativeBridge();
  const record = { status: "ok", folder: "/g", languages: ["INT"] };
  const error = { kind: "alreadyRunning", detail: "the game is running" };
  shell.answers.check_game_folder = record;
  shell.answers.launch_game = error;
  assert.equal(await bridge.checkGameFolder("/g"), record);
  assert.equal(await rejection(bridge.launchGame()), error);
});

test("native subscriptions pass payloads through and return the shell's remover", async () => {
  const { bridge, shell } = await nativeBridge();
  const heard = [];
  const subscriptions = [
    ["game-output", bridge.onGameOutput, { stream: "stdout", line: "hello" }],
    ["game-exit", bridge.onGameExit, { code: 1, success: false }],
    ["runtime-build-progress", bridge.onRuntimeBuildProgress, { phase: "compiling", done: 3, total: 9 }],
    ["update-progress", bridge.onUpdateProgress, { downloaded: 10, total: 20 }],
    ["gamepad-input", bridge.onGamepadInput, { action: "south", pressed: true, family: "xbox" }],
    ["vastrel-event", bridge.onVastrelEvent, { event: "presence", data: {} }],
    ["vastrel-events-state", bridge.onVastrelEventsState, { connected: false }],
  ];
  for (const [name, subscribe, payload] of subscriptions) {
    const remove = await subscribe((value) => heard.push([name, value]));
    shell.listeners[name](payload);
    assert.deepEqual(heard.pop(), [name, payload]);
    remove();
    assert.equal(shell.listeners[name], undefined, name);
  }
  for (const [name, subscribe] of [["gpu-missing", bridge.onGpuMissing], ["game-restart", bridge.onGameRestart]]) {
    await subscribe((...args) => heard.push([name, args]));
    shell.listeners[name](undefined);
    assert.deepEqual(heard.pop(), [name, []]);
  }
  bridge.simulateVastrelEvent("presence", {}); // no simulated listeners inside the launcher
  assert.deepEqual(heard, []);
});

test("a drop of exactly one path passes it once; other drag events and drops are ignored", async () => {
  const { bridge, shell } = await nativeBridge();
  const dropped = [];
  assert.equal(bridge.onPathDropped((path) => dropped.push(path)), undefined);
  const events = [
    { type: "enter", paths: ["/games/d3"] },
    { type: "over", paths: ["/games/d3"] },
    { type: "drop", paths: ["/games/a.iso", "/games/b.iso"] },
    { type: "drop", paths: [] },
    { type: "drop" },
    { type: "drop", paths: [42] },
    { type: "leave", paths: [] },
    { type: "drop", paths: ["/games/Dunmere 3"] },
  ];
  for (const event of events) shell.drop(event);
  assert.deepEqual(dropped, ["/games/Dunmere 3"]);
});

test("browser mode answers with samples", async (t) => {
  t.mock.timers.enable({ apis: ["Date"], now: NOW });
  const b = await browserBridge();
  assert.equal(b.isNativeApp, false);
  const folder = await b.checkGameFolder("/x/y");
  assert.deepEqual(
    { ...folder, titleId: typeof folder.titleId, mediaId: typeof folder.mediaId },
    {
      status: "ok",
      folder: "/x/y",
      titleId: "string",
      mediaId: "string",
      versionId: "world",
      versionName: "World",
      languages: ["CHN", "CZE", "FRA", "HUN", "INT", "KOR", "POL", "PTB", "RUS"],
    },
  );
  assert.equal((await b.pickGameFolder()).folder, "~/Games/Dunmere 3");
  assert.equal((await b.pickGameImage()).folder, "~/Games/Dunmere 3.iso");
  assert.equal(b.onPathDropped(() => assert.fail("a browser gives pages no paths")), undefined);

  const saves = await b.getSaveStatus();
  assert.equal(saves.lastSavedMs, NOW - 3_600_000);
  assert.deepEqual(
    saves.backups.map((x) => [x.id, x.createdMs, x.kind, x.sizeBytes]),
    [
      ["backup_preview_manual", NOW - 86_400_000, "manual", 2621440],
      ["backup_preview_auto_before_repair", NOW - 172_800_000, "beforeRepair", 1048576],
    ],
  );
  assert.deepEqual(await b.createSaveBackup(), { id: "backup_preview_manual", createdMs: NOW, kind: "manual", sizeBytes: 2621440 });

  assert.deepEqual(await b.getAchievements({ gameFolder: null, uiLocale: "en" }), { status: "noGame" });
  const ach = await b.getAchievements({ gameFolder: "/g", uiLocale: "en" });
  assert.equal(ach.achievements.length, 50);
  assert.deepEqual(ach.achievements.filter((a) => a.unlocked).map((a) => a.id), [1, 2, 3]);
  assert.deepEqual(ach.achievements[18], {
    id: 19, name: null, description: null, gamerscore: null, unlocked: false, hidden: true, unlockedAt: null, icon: null,
  });
  assert.deepEqual(ach.achievements[1], {
    id: 2, name: "Achievement 2", description: "Simulated achievement, unlocked.", gamerscore: 20,
    unlocked: true, hidden: false, unlockedAt: Date.parse("2026-10-21T21:16:05Z") + 2 * 3_600_000, icon: null,
  });
  assert.equal(ach.achievements[49].description, "Simulated achievement, still locked.");
  assert.deepEqual(
    [ach.unlockedCount, ach.earnedGamerscore, ach.totalGamerscore, ach.completedAt],
    [3, 60, 1000, null],
  );

  assert.deepEqual((await b.diagnosticPlan()).map((e) => [e.name, e.kind, e.bytes, e.included]), [
    ["summary.txt", "summary", 2048, true],
    ["logs/tolva_12.log", "gameLog", 1800000, true],
    ["crash/tolva-2026-11-08.ips", "crashReport", 90000, false],
  ]);
  assert.deepEqual(await b.createDiagnostic([], []), { path: "~/Desktop/tolva-diagnostic.zip", bytes: 420000, files: ["summary.txt"] });
  const answers = [
    [b.getSystemInfo(), null],
    [b.getReleaseNotes(), { version: "0.1.0", items: ["Builds the game for this computer from your own copy of Dunmere 3."] }],
    [b.getAppVersion("0.1.0-dev"), "0.1.0-dev"],
    [b.getCompilerStatus(), { status: "ready", version: "Apple clang 21.0.0" }],
    [b.listGpus(), { devices: [], automatic: null }],
    [b.shaderStorageBytes(), 4096],
    [b.repairSaves(), 0],
    [b.pickSavesFolder(), "~/Documents/Games Saves/Dunmere3-Tolva"],
    [b.changeSavesFolder("/new/place"), "/new/place"],
    [b.pickDlcPackage(), null],
    [b.installDlc("/p.pkg"), "Ashen Veil"],
    [b.checkForUpdate(), null],
    [b.getUpdateState(), null],
    [b.finishUpdate(), null],
    [b.endUpdateCheck(), false],
    [b.vastrelEmailCode("a@b.c", "en"), { expiresIn: 600, resendIn: 60 }],
    [b.vastrelExport(), true],
    [b.vastrelServer(), { dev: false, choice: "local", url: "http://127.0.0.1:8787" }],
    [b.setVastrelServer("production"), { dev: true, choice: "production", url: "http://127.0.0.1:8787" }],
    [b.setVastrelServer("https://vastrel.test:8443"), { dev: true, choice: "other", url: "https://vastrel.test:8443" }],
  ];
  for (const [promise, want] of answers) assert.deepEqual(await promise, want);
  const runtime = await b.getRuntimeStatus();
  assert.deepEqual([runtime.installed, runtime.buildFound, runtime.updateAvailable, runtime.path], [false, true, true, ""]);
  const installed = await b.installRuntime();
  assert.deepEqual([installed.installed, installed.updateAvailable], [true, false]);
  const dlc = await b.dlcState();
  assert.deepEqual([dlc.packages, dlc.ashenVeil, dlc.ashenVeilPlayable, dlc.otherPackages], [[], false, false, 0]);
  assert.ok(dlc.entries.every((e) => e.status === "notInstalled"));
  assert.match(String(await rejection(b.installUpdate())), /updater/);
});

test("the game's title id is the launcher's inside it, and the test registry's in the samples", async () => {
  const { bridge } = await nativeBridge();
  assert.equal(bridge.titleIdOf({ titleId: "5A10C0DE" }), "5A10C0DE");
  assert.equal(bridge.titleIdOf(null), null);
  const registry = readFileSync(join(import.meta.dirname, "../../../kit/fixture/versions.toml"), "utf8");
  const fixture = /^title_id\s*=\s*"([0-9A-Fa-f]{8})"/m.exec(registry)?.[1].toUpperCase();
  const b = await browserBridge();
  assert.equal(b.titleIdOf({ titleId: "5A10C0DE" }), fixture);
  assert.equal((await b.checkGameFolder("/g")).titleId, fixture);
  const room = await b.vastrelFriends("/v1/friends/room", { id: 2 });
  assert.equal(room.title_id, fixture);
});

test("browser mode opens links in a new tab without an opener", async () => {
  const b = await browserBridge();
  const opened = [];
  globalThis.open = (...args) => opened.push(args);
  await b.openNoticeLink("https://vastrel.example/news");
  await b.openVastrelBlog("zh-Hant");
  await b.openVastrelBlog("../x");
  await b.openVastrelChat();
  await b.openVastrelSite();
  delete globalThis.open;
  assert.deepEqual(opened.map(([url, target, features]) => [target, features]), Array(5).fill(["_blank", "noopener"]));
  assert.deepEqual(opened.map(([url]) => url), [
    "https://vastrel.example/news",
    "https://vastrel.dunmere3tolva.com/zh-Hant/blog/",
    "https://vastrel.dunmere3tolva.com/..%2Fx/blog/",
    "https://vastrel.dunmere3tolva.com/discord",
    "https://vastrel.dunmere3tolva.com",
  ]);
});

test("browser settings live in local storage and any failure reads as none", async () => {
  const storage = memoryStorage();
  const b = await browserBridge("", storage);
  assert.equal(await b.loadSettings(), null);
  await b.saveSettings({ uiLanguage: "pt", fullscreen: true });
  assert.equal(storage.items.get("tolva.settings"), '{"uiLanguage":"pt","fullscreen":true}');
  assert.deepEqual(await b.loadSettings(), { uiLanguage: "pt", fullscreen: true });

  storage.items.set(b.BROWSER_SETTINGS_KEY, "{not json");
  assert.equal(await b.loadSettings(), null);

  const broken = { getItem: () => { throw new Error("storage off"); }, setItem: () => { throw new Error("quota"); } };
  const offline = await browserBridge("", broken);
  assert.equal(await offline.loadSettings(), null);
  assert.equal(await offline.saveSettings({ uiLanguage: "de" }), undefined);
  globalThis.localStorage = undefined;
  assert.equal(await offline.loadSettings(), null);
});

test("the unsupported flag makes every folder check answer unsupportedVersion", async () => {
  const b = await browserBridge("?unsupported=1");
  const check = await b.checkGameFolder("/g");
  assert.equal(check.status, "unsupportedVersion");
  assert.equal(check.folder, "/g");
  assert.deepEqual(check.languages, ["DEU", "INT"]);
  assert.equal(check.xexSha256, "0f".repeat(32));
  assert.match(check.imageSha256, /^[0-9a-f]{64}$/);
  assert.equal((await b.pickGameImage()).status, "unsupportedVersion");
});

test("the simulated game prints its lines in order, then ends", async (t) => {
  t.mock.timers.enable({ apis: ["setTimeout"] });
  const b = await browserBridge();
  const heard = [];
  b.onGameOutput((line) => heard.push(["output", line.stream, line.line]));
  b.onGameExit((exit) => heard.push(["exit", exit]));
  assert.equal(b.onGameRestart(() => heard.push("restart")), undefined);
  assert.equal(await b.launchGame("ABCD-EFGH", true), undefined);
  t.mock.timers.tick(299);
  assert.deepEqual(heard, []);
  t.mock.timers.tick(1);
  assert.equal(heard.length, 1);
  t.mock.timers.tick(899);
  assert.deepEqual(heard, [
    ["output", "stdout", "tolva: loading tolva.toml"],
    ["output", "stdout", "tolva: GPU plugin xenos (Vulkan on Metal)"],
    ["output", "stderr", "tolva: simulated run, no game started"],
  ]);
  t.mock.timers.tick(1);
  assert.deepEqual(heard.at(-1), ["exit", { code: 0, success: true }]);
  assert.equal(heard.length, 4);
});

test("simulated shader preparation reports progress lines, the total, then the exit", async (t) => {
  t.mock.timers.enable({ apis: ["setTimeout"] });
  const b = await browserBridge();
  const heard = [];
  b.onGameOutput(({ line }) => heard.push(line));
  b.onGameExit(({ code }) => heard.push(`exit ${code}`));
  await b.prepareShaders();
  t.mock.timers.tick(1499);
  assert.deepEqual(heard, ["TOLVA_SHADERS 0 1200", "TOLVA_SHADERS 300 1200", "TOLVA_SHADERS 700 1200", "TOLVA_SHADERS 1200 1200"]);
  t.mock.timers.tick(1);
  assert.equal(heard.at(-1), "TOLVA_SHADERS_DONE 1200");
  t.mock.timers.tick(199);
  assert.equal(heard.length, 5);
  t.mock.timers.tick(1);
  assert.equal(heard.at(-1), "exit 0");
});

test("the simulated account follows the service's rules", async () => {
  const b = await browserBridge();
  const code = async (promise) => {
    const error = await rejection(promise);
    assert.equal(error.status, 400);
    assert.equal(error.message, error.error);
    return [error.error, error.attemptsLeft];
  };
  assert.deepEqual(await code(b.vastrelAccount()), ["no_account", null]);
  assert.deepEqual(await code(b.vastrelSignIn("Nimbus")), ["no_account", null]);
  assert.deepEqual(await code(b.vastrelRequestCode({ purpose: "signin", email: "new@example.com", language: "en" })), ["no_account", null]);
  assert.deepEqual(await code(b.vastrelRequestCode({ purpose: "create", email: " Taken@Example.com ", language: "en" })), ["email_taken", null]);
  assert.deepEqual(await b.vastrelRequestCode({ purpose: "signin", email: "taken@example.com", language: "en" }), { expiresIn: 600, resendIn: 60 });
  assert.deepEqual(await b.vastrelRequestCode({ purpose: "create", email: "new@example.com", language: "en" }), { expiresIn: 600, resendIn: 60 });
  assert.deepEqual(await code(b.vastrelVerify({ purpose: "create", email: "new@example.com", code: "000000", gamertag: "Nimbus" })), ["bad_code", 4]);
  assert.deepEqual(await code(b.vastrelVerify({ purpose: "create", email: "new@example.com", code: null, gamertag: "Nimbus" })), ["bad_code", 4]);
  assert.deepEqual(await code(b.vastrelWebLink("ABC123", "en")), ["no_link", null]);
  assert.deepEqual(await code(b.vastrelVerifyEmail("000000")), ["bad_code", null]);
  assert.deepEqual(await code(b.vastrelChangeEmail("x@example.com", "000000")), ["bad_code", 4]);
  assert.deepEqual(await code(b.vastrelDelete("000000")), ["bad_code", 4]);
  assert.deepEqual(await b.vastrelDeleteCode("en"), { expiresIn: 600, resendIn: 60 });
  assert.deepEqual(await b.vastrelVerifyEmailCode("en"), { expiresIn: 600, resendIn: 60 });
  const link = await b.vastrelWebLink("ab12-CD34", "en");
  assert.deepEqual([link.browser, link.expires_in, typeof link.place], ["Chrome · Windows", 104, "string"]);
});

test("a verified code makes the account, its one device, and sign-in and removal work on it", async (t) => {
  t.mock.timers.enable({ apis: ["Date"], now: NOW });
  const b = await browserBridge();
  const fixedCode = b.SIMULATED_CODE;
  const made = await b.vastrelVerify({ purpose: "create", email: "me@example.com", code: fixedCode, gamertag: "Nimbus" });
  assert.deepEqual(made, { gamertag: "Nimbus", tag: 3290, emailVerified: true, verifyBy: null });
  const account = await b.vastrelAccount();
  assert.deepEqual({ ...account, devices: account.devices.length }, {
    email: "me@example.com", gamertag: "Nimbus", tag: 3290, email_verified: true, verify_by: null, devices: 1,
  });
  assert.deepEqual({ ...account.devices[0], title_id: typeof account.devices[0].title_id }, {
    public_key: "this", title_id: "string", platform: "Mac",
    created_at: new Date(NOW).toISOString(), last_seen_at: new Date(NOW).toISOString(), current: true,
  });
  assert.deepEqual(await b.vastrelSignIn("Quill"), { gamertag: "Quill", tag: 3290 });
  await b.vastrelChangeEmail("moved@example.com", fixedCode);
  assert.equal((await b.vastrelAccount()).email, "moved@example.com");
  await b.vastrelRemoveDevice("another");
  assert.equal((await b.vastrelAccount()).devices.length, 1);
  await b.vastrelRemoveDevice("this");
  assert.equal((await rejection(b.vastrelAccount())).error, "no_account");

  const signin = await b.vastrelVerify({ purpose: "signin", email: "me@example.com", code: fixedCode });
  assert.deepEqual(signin, { gamertag: "User", tag: 97, emailVerified: true, verifyBy: null });
  await b.vastrelDelete(fixedCode);
  assert.equal((await rejection(b.vastrelAccount())).error, "no_account");
});

test("with codes off, accounts are made without a code and stay unverified", async () => {
  const b = await browserBridge("?codesoff");
  const status = await b.vastrelStatus();
  assert.equal(status.emailCodes, false);
  assert.deepEqual(await b.vastrelRequestCode({ purpose: "create", email: "new@example.com", language: "en" }), { codeNeeded: false });
  assert.equal((await rejection(b.vastrelRequestCode({ purpose: "create", email: "taken@example.com", language: "en" }))).error, "email_taken");
  assert.equal((await rejection(b.vastrelRequestCode({ purpose: "signin", email: "taken@example.com", language: "en" }))).error, "codes_unavailable");
  const made = await b.vastrelVerify({ purpose: "create", email: "new@example.com", code: null, gamertag: "Nimbus" });
  assert.deepEqual(made, { gamertag: "Nimbus", tag: 3290, emailVerified: false, verifyBy: null });
  assert.equal((await b.vastrelAccount()).email_verified, false);
  assert.deepEqual(await b.vastrelDeleteCode("en"), { codeNeeded: false });
  assert.equal((await rejection(b.vastrelVerifyEmailCode("en"))).error, "codes_unavailable");
});

test("verifyby gives new accounts that deadline; verifying the email clears it", async () => {
  const b = await browserBridge("?verifyby=2027-01-15");
  const code = b.SIMULATED_CODE;
  const made = await b.vastrelVerify({ purpose: "create", email: "me@example.com", code });
  assert.deepEqual([made.emailVerified, made.verifyBy], [false, "2027-01-15"]);
  assert.equal(await b.vastrelVerifyEmail(code), true);
  const account = await b.vastrelAccount();
  assert.deepEqual([account.email_verified, account.verify_by], [true, null]);
  const empty = await browserBridge("?verifyby=");
  const verified = await empty.vastrelVerify({ purpose: "create", email: "me@example.com", code });
  assert.deepEqual([verified.emailVerified, verified.verifyBy], [true, null]);
});

test("the service status follows the query flags", async (t) => {
  t.mock.timers.enable({ apis: ["Date"], now: NOW });
  const plain = await browserBridge();
  assert.deepEqual(await plain.vastrelStatus(), {
    emailCodes: true, maintenance: false, maintenanceUntil: null, motd: null, game: null, warnings: [],
  });
  assert.deepEqual((await plain.vastrelStatus("4D5309D4")).game, {
    online: true, maintenance: false, maintenanceUntil: null, motd: null, minLauncher: null,
  });
  const b = await browserBridge("?maintenance&notices&gameoff&outdated&warn&dev");
  const status = await b.vastrelStatus("4D5309D4");
  const at = (minutes) => new Date(NOW + minutes * 60_000).toISOString();
  assert.equal(status.maintenance, true);
  assert.equal(status.maintenanceUntil, at(120));
  assert.match(status.motd, /<h\d>.*<strong>.*<span style=.*<a href="https:/s);
  assert.equal(status.game.online, false);
  assert.equal(status.game.minLauncher, "9.0.0");
  assert.ok(status.game.motd.length > 0 && !status.game.motd.includes("\n") && !status.game.motd.includes("<"));
  assert.deepEqual(status.warnings, [
    { action: "restart", scope: "all", at: at(12) },
    { action: "close_rooms", scope: "game", at: at(2) },
  ]);
  assert.equal((await b.vastrelServer()).dev, true);
});

test("the simulated events channel tells its listeners", async () => {
  const b = await browserBridge();
  const heard = [];
  assert.equal(b.onVastrelEventsState((s) => heard.push(s)), undefined);
  b.onVastrelEvent((e) => heard.push(e));
  await b.startVastrelEvents();
  b.simulateVastrelEvent("friend_request", { from: "Corvin#5583" });
  await b.stopVastrelEvents();
  assert.deepEqual(heard, [{ connected: true }, { event: "friend_request", data: { from: "Corvin#5583" } }]);
});

test("the simulated friends store acts on each request", async (t) => {
  t.mock.timers.enable({ apis: ["Date"], now: NOW });
  const b = await browserBridge();
  const friends = (path, body) => b.vastrelFriends(path, body);
  const store = await friends("/v1/friends");
  assert.deepEqual(store.friends.map((f) => [f.id, f.favourite, f.presence.status, f.presence.party ?? null]), [
    [2, true, "playing", "joinable"],
    [3, false, "playing", "invite_only"],
    [4, false, "online", null],
    [5, false, "offline", null],
  ]);
  assert.equal(store.friends[3].presence.last_seen, new Date(NOW - 30 * 3_600_000).toISOString());
  assert.ok(store.friends.every((f) => /^\w+#\d+$/.test(f.name)));
  assert.deepEqual([store.incoming.map((r) => r.id), store.outgoing.map((r) => r.id), store.blocked, store.me, store.invitations], [[6], [7], [], { availability: "online" }, []]);
  const fifth = store.friends[3].name;
  store.friends.length = 0; // a deep copy: the store keeps its friends
  assert.equal((await friends("/v1/friends")).friends.length, 4);

  const error = await rejection(friends("/v1/friends/room", { id: 3 }));
  assert.deepEqual([error.status, error.error], [400, "invite_only"]);
  assert.equal((await rejection(friends("/v1/friends/room", { id: 99 }))).error, "invite_only");
  const room = await friends("/v1/friends/room", { id: 2 });
  assert.match(room.code, /^[A-Z0-9]{4}-[A-Z0-9]{4}$/);
  assert.equal(typeof room.title_id, "string");

  assert.deepEqual(await friends("/v1/friends/request", { name: "Nova#1111" }), { result: "sent" });
  assert.deepEqual(await friends("/v1/friends/request", { name: "Nova#1111" }), { result: "sent" });
  assert.deepEqual(await friends("/v1/friends/accept", { id: 6 }), {});
  assert.deepEqual(await friends("/v1/friends/availability", { availability: "busy" }), { availability: "busy" });
  await friends("/v1/friends/favourite", { id: 4, favourite: true });
  await friends("/v1/friends/block", { id: 5 });
  await friends("/v1/friends/remove", { id: 3 });
  await friends("/v1/friends/cancel", { id: 7 });
  let now = await friends("/v1/friends");
  assert.deepEqual(now.outgoing, [{ id: 101, name: "Nova#1111" }]);
  assert.deepEqual(now.incoming, []);
  assert.deepEqual(now.friends.map((f) => [f.id, f.favourite, f.presence.status]), [[2, true, "playing"], [4, true, "online"], [6, false, "online"]]);
  assert.deepEqual(now.blocked, [{ id: 5, name: fifth }]);
  assert.equal(now.me.availability, "busy");
  await friends("/v1/friends/unblock", { id: 5 });
  await friends("/v1/friends/decline", { id: 6 });
  now = await friends("/v1/friends");
  assert.deepEqual(now.blocked, []);
  assert.deepEqual(await friends("/v1/invitations", {}), { sent: true });
  assert.deepEqual(await friends("/v1/reports", { id: 4, reason: "cheating" }), { sent: true });
  assert.equal((await rejection(friends("/v1/nothing"))).error, "bad_request");
});

test("the invite flag starts the store with one room invitation", async (t) => {
  t.mock.timers.enable({ apis: ["Date"], now: NOW });
  const b = await browserBridge("?invite");
  const { invitations } = await b.vastrelFriends("/v1/friends");
  assert.deepEqual(invitations.map((i) => [i.id, i.from.id, i.expires_at]), [["inv1", 3, new Date(NOW + 15 * 60_000).toISOString()]]);
  assert.equal(typeof invitations[0].from.name, "string");
  const joined = await b.vastrelFriends("/v1/invitations/room", { id: "inv1" });
  assert.match(joined.code, /^[A-Z0-9]{4}-[A-Z0-9]{4}$/);
  assert.deepEqual((await b.vastrelFriends("/v1/friends")).invitations, []);
  const other = await browserBridge("?invite");
  assert.deepEqual(await other.vastrelFriends("/v1/invitations/decline", { id: "inv1" }), {});
  assert.deepEqual((await other.vastrelFriends("/v1/friends")).invitations, []);
});
