// The runtime build card, the Installation view's runtime panel and the
// compiler panel in headless Chromium, with the launcher's side answered in
// the page through the shell's own bridge script.
import { test } from "node:test";
import assert from "node:assert/strict";
import { artifact, deliver, messages, nativeCalls, openNativePage, pending, setAnswer, settle, skip, text } from "./harness.js";

const en = messages("en");
const LINUX = { os: "linux", arch: "x86_64", chip: "AMD Ryzen 7 7840U", memoryGb: 32, gpus: ["AMD Radeon 780M"] };
const NOT_BUILT = { installed: false, buildFound: true, updateAvailable: false, path: "", source: "kit", updateKind: "build" };
const BUILT = { installed: true, buildFound: true, updateAvailable: false, path: "/rt", source: "kit", updateKind: null };
const READY = { status: "ready", version: "clang 19.1.7" };
const APT = { kind: "packageManager", manager: "apt", command: ["apt-get", "install", "-y", "clang-19", "lld-19", "libsdl2-dev"] };
const UNUSABLE = {
  status: "missing",
  found: "clang 19.1.7",
  problem: "the game's link cannot find the library SDL2 (package libsdl2-dev)",
  install: APT,
  manual: "sudo apt-get install -y clang-19 lld-19 libsdl2-dev",
  manualNote: null,
  installerRunning: false,
};
const GPUS = {
  devices: [
    { name: "AMD Radeon 780M", uuid: "a1", type: "integrated", vendorId: 4098 },
    { name: "NVIDIA GeForce RTX 4060", uuid: "b2", type: "discrete", vendorId: 4318 },
  ],
  automatic: "b2",
};

const open = (answers = {}) =>
  openNativePage({
    "app.version": "0.6.14",
    get_system_info: LINUX,
    get_runtime_status: NOT_BUILT,
    get_compiler_status: READY,
    load_settings: { gameFolder: "/games/d3", seenReleaseNotes: "0.6.14", account: "local", userName: "Ada" },
    check_game_folder: { status: "ok", folder: "/games/d3", titleId: "4D5309D4", mediaId: "2B7C41A9", versionName: "World", languages: ["INT"] },
    get_release_notes: { version: "0.6.14", items: ["Faster builds."] },
    shader_storage_bytes: 0,
    ...answers,
  });

const card = (page) =>
  page.evaluate(() => {
    const $ = (id) => document.getElementById(id);
    return {
      hidden: $("build-card").hidden,
      failed: $("build-card").classList.contains("is-failed"),
      title: $("build-card-title").textContent,
      percent: $("build-card-percent").textContent,
      width: $("build-card-bar").style.width,
      detail: $("build-card-detail").textContent,
      actions: !$("build-card-actions").hidden,
      log: !$("build-card-log").hidden,
      bar: !$("install-build-bar").hidden,
      barWidth: $("install-build-bar").querySelector("span").style.width,
      line: $("runtime-check").textContent,
    };
  });
const waitText = (page, selector, value) =>
  page.waitForFunction(([s, v]) => document.querySelector(s)?.textContent === v, [selector, value]);

test("a kit build draws its card and bar from the builder's reports, then lists the cards", { skip }, async () => {
  const { context, page, problems } = await open({ install_runtime: { defer: true }, list_gpus: GPUS });
  try {
    assert.equal(await text(page, "#runtime-check"), en.install.runtimeNotBuilt);
    await page.click('.nav-item[data-view="install"]');
    await page.click("#install-runtime");
    await pending(page, "install_runtime");
    assert.deepEqual(await card(page), {
      hidden: false, failed: false, title: en.build.title, percent: "0%", width: "0%",
      detail: `${en.log.buildPreparing} · ${en.build.estimating}`, actions: false, log: false,
      bar: true, barWidth: "0%", line: en.install.runtimeNotBuilt,
    });
    assert.equal(await page.isDisabled("#install-runtime"), true);
    assert.equal(await text(page, "#install-runtime"), en.install.installingRuntime);

    await deliver(page, "runtime-build-progress", { phase: "translating", done: 0, total: 0 });
    assert.equal((await card(page)).line, en.log.buildTranslating);
    await deliver(page, "runtime-build-progress", { phase: "compiling", done: 0, total: 10 });
    await deliver(page, "runtime-build-progress", { phase: "compiling", done: 6, total: 10 });
    const compiling = await card(page);
    assert.equal(compiling.percent, "65%");
    assert.equal(compiling.barWidth, "65%");
    assert.match(compiling.detail, /^Compiling 6 of 10… · about \d+ sec left$/);
    assert.equal(compiling.line, "Compiling 6 of 10…");
    await page.screenshot({ path: artifact("frontend-install-building.png"), animations: "disabled" });
    await deliver(page, "runtime-build-progress", { phase: "linking", done: 0, total: 0 });
    assert.equal((await card(page)).detail, `${en.log.buildLinking} · about 2 sec left`);

    const achievementReads = (await nativeCalls(page, "get_achievements")).length;
    await settle(page, "install_runtime", { value: BUILT });
    await waitText(page, "#toast", en.toast.runtimeInstalled);
    assert.equal((await card(page)).hidden, true);
    assert.equal((await card(page)).bar, false);
    assert.equal(await text(page, "#runtime-check"), en.install.runtimeInstalled);
    await page.waitForFunction(() => !document.getElementById("gpu-field").hidden);
    assert.equal((await nativeCalls(page, "list_gpus")).length, 1);
    assert.ok((await nativeCalls(page, "get_achievements")).length > achievementReads);
    assert.deepEqual(problems, []);
  } finally {
    await context.close();
  }
});

test("a failed kit build says why on its card, opens its log and tries again", { skip }, async () => {
  const failure = { kind: "stepFailed", detail: { phase: "compiling", summary: "sub_82000000.cpp: error", log: "/w/build.log" } };
  const { context, page, problems } = await open({ install_runtime: { reject: failure } });
  try {
    await page.click("#launch");
    await page.waitForFunction(() => document.getElementById("build-card").classList.contains("is-failed"));
    const message = "The build failed while compiling: sub_82000000.cpp: error (log: /w/build.log)";
    const failed = await card(page);
    assert.deepEqual(
      [failed.title, failed.percent, failed.detail, failed.actions, failed.log, failed.bar, failed.line],
      [en.build.failedTitle, "", message, true, true, false, message],
    );
    assert.equal(await page.getAttribute("#runtime-check", "data-state"), "error");
    await page.screenshot({ path: artifact("frontend-build-failed.png"), animations: "disabled" });
    await page.click("#build-card-log");
    await page.click('.nav-item[data-view="install"]');
    assert.equal(await page.isVisible("#install-runtime-log"), true);
    await page.click("#install-runtime-log");
    await page.waitForFunction(() => globalThis.__calls.filter(([n]) => n === "show_build_log").length === 2);
    assert.deepEqual(await nativeCalls(page, "show_build_log"), [{ path: "/w/build.log" }, { path: "/w/build.log" }]);

    // Try again: the card starts over; a missing compiler is then checked again.
    await setAnswer(page, "install_runtime", { reject: { kind: "noCompiler" } });
    const checks = (await nativeCalls(page, "get_compiler_status")).length;
    await page.click('.nav-item[data-view="play"]');
    await page.click("#build-card-retry");
    await page.waitForFunction(() => document.getElementById("build-card-detail").textContent === "No compiler: install one in Installation.");
    await page.waitForFunction((n) => globalThis.__calls.filter(([c]) => c === "get_compiler_status").length > n, checks);
    assert.equal((await card(page)).log, false);
    assert.deepEqual(problems.filter((p) => !p.includes("Installing the runtime failed")), []);
  } finally {
    await context.close();
  }
});

test("without a usable compiler the panel guides, installs and checks again", { skip }, async () => {
  const { context, page, problems } = await open({ get_compiler_status: UNUSABLE, install_compiler: { defer: true } });
  try {
    await page.click('.nav-item[data-view="install"]');
    await waitText(page, "#compiler-check", `clang 19.1.7 was found but cannot be used: ${UNUSABLE.problem}`);
    assert.equal(await page.getAttribute("#compiler-check", "data-state"), "error");
    assert.equal(await page.isVisible("#install-compiler"), true);
    assert.equal(await text(page, "#install-compiler"), en.install.compilerInstallPackage);
    assert.equal(await page.isVisible("#compiler-manual"), true);
    assert.equal(await text(page, "#compiler-manual-command"), UNUSABLE.manual);
    assert.equal(await page.isVisible("#compiler-manual-note"), false);
    assert.equal(await text(page, "#runtime-check"), en.install.runtimeNeedsCompiler);
    assert.equal(await page.isDisabled("#install-runtime"), true);
    assert.equal(await page.evaluate(() => document.getElementById("compiler-panel").classList.contains("is-attention")), true);
    await page.screenshot({ path: artifact("frontend-compiler-missing.png"), animations: "disabled" });

    await page.click("#install-compiler");
    await pending(page, "install_compiler");
    assert.equal(await text(page, "#compiler-check"), en.install.compilerInstalling);
    assert.equal(await page.isDisabled("#install-compiler"), true);
    assert.equal(await page.isDisabled("#recheck-compiler"), true);
    await setAnswer(page, "get_compiler_status", READY);
    await settle(page, "install_compiler", { value: null });
    await waitText(page, "#toast", "Compiler installed: clang 19.1.7");
    assert.equal(await text(page, "#compiler-check"), "Ready: clang 19.1.7");
    assert.equal(await page.isVisible("#install-compiler"), false);
    assert.equal(await page.isVisible("#compiler-manual"), false);
    assert.equal(await page.isDisabled("#install-runtime"), false);

    // Check again reads the compiler afresh; a refused install says so.
    await setAnswer(page, "get_compiler_status", UNUSABLE);
    await page.click("#recheck-compiler");
    await waitText(page, "#compiler-check", `clang 19.1.7 was found but cannot be used: ${UNUSABLE.problem}`);
    assert.equal(await page.isDisabled("#install-runtime"), true);
    const checks = await nativeCalls(page, "get_compiler_status");
    assert.equal(checks[0]?.fresh, undefined, "the start may take the launcher's kept judgement");
    assert.deepEqual(checks.at(-1), { fresh: true });
    await setAnswer(page, "install_compiler", { reject: "apt-get exited with 126" });
    await page.click("#install-compiler");
    await waitText(page, "#toast", "The compiler could not be installed: apt-get exited with 126");
    assert.equal(await page.isDisabled("#install-compiler"), false);
    assert.deepEqual(problems, []);
  } finally {
    await context.close();
  }
});

test("a failed first compiler check leaves Install runtime usable until Check again answers", { skip }, async () => {
  const { context, page, problems } = await open({ get_compiler_status: { reject: "the launcher is busy" } });
  try {
    await page.click('.nav-item[data-view="install"]');
    assert.equal(await text(page, "#compiler-check"), en.install.compilerChecking);
    assert.equal(await page.getAttribute("#compiler-check", "data-state"), "");
    assert.equal(await page.isDisabled("#install-runtime"), false);
    assert.equal(await text(page, "#status-compiler .status-detail"), en.status.compilerChecking);
    await setAnswer(page, "get_compiler_status", { ...UNUSABLE, found: null, problem: null, install: { kind: "manual" }, manual: "sudo steamos-readonly disable", manualNote: "steamos" });
    await page.click("#recheck-compiler");
    await waitText(page, "#compiler-check", en.install.compilerMissing);
    assert.equal(await page.isVisible("#install-compiler"), false);
    assert.equal(await text(page, "#compiler-manual-note"), en.install.compilerManualSteamOS);
    assert.equal(await page.isDisabled("#install-runtime"), true);
    assert.deepEqual(problems.filter((p) => !p.startsWith("Checking the compiler failed")), []);
  } finally {
    await context.close();
  }
});
