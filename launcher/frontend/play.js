// The Play view: the main button, the status tiles, starting the game, its
// output in the log panel, its restart and exit, and Prepare shaders.
import {
  launchGame,
  onGameExit,
  onGameOutput,
  onGameRestart,
  prepareShaders,
  shaderStorageBytes,
} from "./platform.js";
import { playsOffline, updateBlocksPlay } from "./update.js";
import { createLogPanel } from "./logPanel.js";
import { formatPercent } from "./format.js";
import {
  SHADERS_PREPARED_KEY,
  exitMessage,
  gameTile,
  isInstalled,
  launchButton,
  launchErrorMessage,
  parseShaderLine,
  platformWords,
  readShadersPrepared,
  runtimeNeedsInstall,
  runtimeTile,
  shaderDetail,
  shaderPercent,
} from "./playModel.js";

export function setupPlay(ctx) {
  const { state, t, getLocale } = ctx;
  const $ = (id) => document.getElementById(id);
  const log = createLogPanel($("game-log-body"), { hasFocus: ctx.hasFocus });
  // Once used, the card stays even if the runtime goes away meanwhile.
  let shaderCardUsed = false;

  const storage = () => {
    try {
      return globalThis.localStorage ?? null;
    } catch {
      return null;
    }
  };

  function setLogState(key, tone = "", vars = {}) {
    state.logState = { key, tone, vars };
    $("game-log").hidden = false;
    renderLogState();
  }

  function renderLogState() {
    const element = $("game-log-state");
    const message = state.logState;
    element.textContent = message ? t(message.key, message.vars) : "";
    if (message?.tone) element.dataset.state = message.tone;
    else delete element.dataset.state;
  }

  function renderTiles() {
    const game = gameTile(state);
    const gameElement = $("status-game");
    gameElement.dataset.state = game.tone;
    gameElement.querySelector(".status-detail").textContent = t(game.key, game.vars);

    const compiler = $("status-compiler");
    const ready = state.compiler?.status === "ready";
    compiler.dataset.state = ready ? "ok" : "warn";
    compiler.querySelector(".status-detail").textContent = ready
      ? String(state.compiler.version ?? "")
      : t(state.compiler === null ? "status.compilerChecking" : "status.compilerMissing");

    const runtime = runtimeTile(state, ctx.runtimeVersion);
    const runtimeElement = $("status-runtime");
    runtimeElement.dataset.state = runtime.tone;
    runtimeElement.querySelector(".status-detail").textContent = runtime.detail.key ? t(runtime.detail.key) : runtime.detail.text;

    const words = platformWords(state.system);
    $("play-eyebrow").textContent = t("play.eyebrow", { platform: words.eyebrowPlatform });
    $("play-lede").textContent = t("play.lede", { target: words.ledeTarget });

    const player = ctx.playerLine();
    $("status-player-detail").textContent = player?.text ?? "";
    $("player-line").hidden = state.account === null || !player;
    $("player-line-text").textContent = player?.text ?? "";
    if (state.account === "local") $("player-line").dataset.state = "local";

    const system = state.system ?? {};
    const memory = system.memoryGb ? `${system.memoryGb} GB` : null;
    const cpu = $("status-cpu");
    cpu.hidden = !words.isPc;
    if (words.isPc) {
      $("status-cpu-detail").textContent = [system.chip || `${words.pcName} PC`, memory].filter(Boolean).join(" · ");
      const names = (system.gpus ?? []).map((gpu) => (typeof gpu === "string" ? gpu : gpu?.name)).filter(Boolean);
      $("status-gpu-detail").textContent = names.length
        ? t("status.gpuValueLinux", { gpu: names.join(" + ") })
        : t("status.gpuUnknown");
    } else {
      const machine = [system.chip || "Apple Silicon", memory].filter(Boolean).join(" · ");
      $("status-gpu-detail").textContent = t("status.gpuValue", { machine });
    }
  }

  function renderButton() {
    const button = $("launch");
    const view = launchButton(state);
    button.classList.toggle("is-install", view.install);
    button.disabled = view.disabled;
    button.querySelector(".btn-launch-label").textContent = t(view.label);
    const sub = $("launch-sub");
    sub.hidden = view.sub === null;
    sub.textContent = view.sub === null ? "" : t(view.sub);
  }

  function renderShaderCard() {
    if (!ctx.ready()) return;
    const card = $("shader-card");
    const { shaders } = state;
    card.hidden = !isInstalled(state) || (!state.runtime.installed && shaders.status === "idle" && !shaderCardUsed);
    const running = shaders.status === "running";
    const percent = shaderPercent(shaders);
    card.classList.toggle("is-failed", shaders.status === "failed");
    $("shader-card-bar-track").hidden = !running;
    $("shader-card-bar").style.width = `${percent}%`;
    $("shader-card-percent").textContent = running && shaders.total ? formatPercent(percent, getLocale()) : "";
    const detail = shaderDetail(state);
    const vars = detail.at === undefined ? detail.vars : { ...detail.vars, date: ctx.formatDateTime(detail.at) };
    $("shader-card-detail").textContent = t(detail.key, vars);
    const prepare = $("shader-card-prepare");
    const prepared = state.shadersPrepared;
    const newSince = prepared !== null && state.shaderStorageBytes > prepared.bytes;
    prepare.hidden = running;
    prepare.disabled = state.game !== "idle" || state.installingRuntime || runtimeNeedsInstall(state);
    prepare.textContent = t(prepared ? "shaders.prepareAgain" : "shaders.prepare");
    prepare.classList.toggle("btn-primary", !prepared || newSince);
  }

  function renderPlay() {
    ctx.syncMotion();
    if (!ctx.ready()) return;
    ctx.renderAlongside();
    renderTiles();
    renderButton();
    renderLogState();
    ctx.renderReleaseNotes();
    $("launcher-version").textContent = t("rail.launcherVersion", { version: state.launcherVersion });
    $("runtime-version").textContent = t("rail.runtimeVersion", { version: ctx.runtimeVersion });
    renderShaderCard();
  }

  async function refreshShaderState() {
    state.shadersPrepared = readShadersPrepared(storage()?.getItem(SHADERS_PREPARED_KEY) ?? "null");
    state.shaderStorageBytes = await shaderStorageBytes().then(Number, () => 0);
    if (!Number.isFinite(state.shaderStorageBytes)) state.shaderStorageBytes = 0;
    renderShaderCard();
  }

  async function recordPreparation(total) {
    const bytes = await shaderStorageBytes().then(Number, () => 0);
    const record = { total, bytes: Number.isFinite(bytes) ? bytes : 0, at: Date.now() };
    state.shadersPrepared = record;
    state.shaderStorageBytes = record.bytes;
    try {
      storage()?.setItem(SHADERS_PREPARED_KEY, JSON.stringify(record));
    } catch {
      // Kept in the state until the launcher closes.
    }
  }

  // `rejectOnFailure`: a failed start also rejects with the launcher's error, for a caller that says why.
  async function startGame(joinCode = null, { rejectOnFailure = false } = {}) {
    if (state.updateProgress != null) return false;
    const offline = playsOffline(state.update);
    const mustAsk = updateBlocksPlay(state.update, state.updateFailed, state.updateDeferred);
    // Joining a room needs online, which an outdated launcher does not have.
    if (mustAsk || (offline && joinCode)) {
      console.info(`Play waits for the update ${state.update.version}: asking the player.`);
      ctx.openUpdateQuestion();
      return false;
    }
    if (!isInstalled(state)) {
      ctx.showView("install");
      $("pick-game").focus();
      return false;
    }
    if (runtimeNeedsInstall(state) && state.runtime.source === "kit") {
      await ctx.installRuntime();
      return false;
    }
    log.clear();
    state.game = "starting";
    renderPlay();
    if (runtimeNeedsInstall(state) && !(await ctx.installRuntime())) {
      state.game = "idle";
      renderPlay();
      return false;
    }
    setLogState("log.starting");
    renderPlay();
    if (offline) console.info(`Starting the game offline: launcher update ${state.update.version} pending.`);
    try {
      await launchGame(joinCode, offline);
      state.game = "running";
      setLogState("log.running");
    } catch (error) {
      state.game = "idle";
      const { key, vars } = launchErrorMessage(error);
      setLogState(key, "error", vars);
      renderPlay();
      if (rejectOnFailure) throw error;
      return false;
    }
    renderPlay();
    return true;
  }

  async function pressPrepare() {
    if (state.game !== "idle") return;
    shaderCardUsed = true;
    state.game = "preparing";
    state.shaders = { status: "running", done: 0, total: 0 };
    renderPlay();
    try {
      await prepareShaders();
    } catch (error) {
      state.game = "idle";
      state.shaders = { ...state.shaders, status: "failed", error: launchErrorMessage(error) };
      renderPlay();
    }
  }

  onGameOutput((entry) => {
    if (state.game === "preparing") {
      const progress = parseShaderLine(entry?.line);
      if (progress) {
        state.shaders = { ...state.shaders, ...progress };
        renderShaderCard();
        return;
      }
    }
    log.append({ stream: entry?.stream, line: entry?.line });
  });

  onGameRestart(() => {
    state.game = "running";
    setLogState("log.restarting");
    renderPlay();
  });

  onGameExit(async (exit) => {
    const success = Boolean(exit?.success);
    if (state.game === "preparing") {
      state.game = "idle";
      const total = state.shaders.total;
      state.shaders = success
        ? { status: "done", done: state.shaders.done, total }
        : { ...state.shaders, status: "failed", error: { key: "shaders.failed", vars: {} } };
      // A total of 0 prepared nothing, so there is nothing to remember.
      if (success && total > 0) await recordPreparation(total);
      renderPlay();
      return;
    }
    state.game = "idle";
    refreshShaderState().catch((error) => console.error(error));
    const message = exitMessage(exit);
    setLogState(message.key, message.tone, message.vars);
    renderPlay();
    ctx.refreshAchievements();
  });

  $("launch").addEventListener("click", () => {
    startGame().catch((error) => console.error("Starting the game failed:", error));
  });
  $("game-log-hide").addEventListener("click", () => {
    $("game-log").hidden = true;
  });
  $("shader-card-prepare").addEventListener("click", () => {
    pressPrepare().catch((error) => console.error("Preparing shaders failed:", error));
  });

  refreshShaderState().catch((error) => console.error(error));

  return {
    renderPlay,
    startGame,
    setLogState,
    appendLogLine: (entry) => log.append(entry),
    launchErrorMessage,
    renderShaderCard,
    refreshShaderState,
    shownGameOutput: () => log.shownOutput(),
  };
}
