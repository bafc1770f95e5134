// Serves the front end from loopback as the launcher's asset table lays it
// out (fonts taken from their npm packages) and opens it in headless Chromium.
import { before, after } from "node:test";
import { createServer } from "node:http";
import { accessSync, constants, mkdirSync, mkdtempSync, readFileSync, rmSync } from "node:fs";
import { delimiter, extname, join, normalize } from "node:path";
import { tmpdir } from "node:os";
import { fileURLToPath } from "node:url";
import { chromium } from "playwright-core";

export const ROOT = fileURLToPath(new URL("..", import.meta.url));
const REPO = join(ROOT, "../..");
export const ARTIFACTS = process.env.TOLVA_TEST_ARTIFACTS ?? join(REPO, "build/test-artifacts");
const TYPES = {
  ".html": "text/html",
  ".js": "text/javascript",
  ".css": "text/css",
  ".json": "application/json",
  ".webp": "image/webp",
  ".woff2": "font/woff2",
};
// The pages' policy inside the launcher: no inline script or style, pictures from data URLs.
const POLICY =
  "default-src 'self'; script-src 'self'; style-src 'self'; font-src 'self'; img-src 'self' data:; connect-src 'self'";
const FONT_FILE = /^fonts\/([a-z-]+?)-(\d{3})-((?:latin|cyrillic)(?:-ext)?)\.woff2$/;

export const messages = (code) => JSON.parse(readFileSync(join(ROOT, "locales", `${code}.json`), "utf8"));

// fonts/<family>-<weight>-<subset>.woff2 comes from @fontsource/<family>.
export function assetPath(path) {
  const font = FONT_FILE.exec(path);
  if (font) {
    const [, family, weight, subset] = font;
    return join(REPO, "node_modules/@fontsource", family, "files", `${family}-${subset}-${weight}-normal.woff2`);
  }
  return join(ROOT, path || "index.html");
}

function findChromium() {
  const candidates = [process.env.TOLVA_CHROMIUM];
  for (const dir of (process.env.PATH ?? "").split(delimiter)) {
    candidates.push(join(dir, "chromium"), join(dir, "chromium-browser"));
  }
  return candidates.find((path) => {
    try {
      accessSync(path, constants.X_OK);
      return Boolean(path);
    } catch {
      return false;
    }
  });
}

export const executablePath = findChromium();
export const skip = !executablePath && "no chromium";
let server;
export let origin;
const profiles = [];

before(async () => {
  server = createServer((request, response) => {
    const path = normalize(decodeURIComponent(new URL(request.url, "http://x").pathname)).replace(/^\/+/, "");
    try {
      const body = readFileSync(assetPath(path));
      response.writeHead(200, {
        "content-type": TYPES[extname(path)] ?? "application/octet-stream",
        "content-security-policy": POLICY,
      });
      response.end(body);
    } catch {
      response.writeHead(404, { "content-type": "text/plain" });
      response.end("not found");
    }
  });
  await new Promise((resolve) => server.listen(0, "127.0.0.1", resolve));
  origin = `http://127.0.0.1:${server.address().port}`;
});

after(() => {
  server?.close();
  for (const dir of profiles) rmSync(dir, { recursive: true, force: true });
});

// A fresh profile each time, and a browser that stays off the network.
export async function openBrowser(locale, { viewport = { width: 1200, height: 760 }, reducedMotion = "no-preference" } = {}) {
  const profile = mkdtempSync(join(tmpdir(), "tolva-chromium-"));
  profiles.push(profile);
  const context = await chromium.launchPersistentContext(profile, {
    executablePath,
    headless: true,
    // Chromium's sandbox cannot start as root; elsewhere it stays on.
    chromiumSandbox: process.getuid?.() !== 0,
    locale,
    viewport,
    reducedMotion,
    args: [
      "--disable-gpu",
      "--disable-quic",
      "--no-first-run",
      "--disable-background-networking",
      "--disable-component-update",
      "--disable-sync",
    ],
  });
  const page = context.pages()[0] ?? (await context.newPage());
  const problems = [];
  page.on("console", (message) => {
    if (message.type() === "error" || message.type() === "warning") problems.push(message.text());
  });
  page.on("pageerror", (error) => problems.push(String(error)));
  page.on("requestfailed", (request) => problems.push(`failed: ${request.url()}`));
  page.on("response", (response) => {
    if (response.status() >= 400) problems.push(`${response.status()}: ${response.url()}`);
  });
  return { context, page, problems };
}

// Loads the page and, unless asked to keep them, answers the welcome of a
// first start with a local account and closes the release notes.
export async function load(page, query = "", { keepNotes = false, keepWelcome = false } = {}) {
  await page.goto(`${origin}/index.html${query}`);
  await page.waitForSelector("html[data-ready=true]");
  if (!keepWelcome && (await page.locator("#welcome").isVisible())) {
    await page.click('[data-welcome-go="local"]');
    await page.click('[data-step="local"] [type=submit]');
  }
  if (!keepNotes && (await page.locator("#release-notes").isVisible())) await page.click("#release-notes-dismiss");
}

// A page in browser mode whose simulated service has linked this computer,
// as a player would at the welcome; links that would open a tab are kept in
// `opened`. `body` gets the page and the problems it reported.
export async function signedIn(query, body) {
  const { context, page, problems } = await openBrowser("en-US");
  try {
    await context.addInitScript(() => {
      if (localStorage.getItem("tolva.settings") === null) {
        localStorage.setItem("tolva.settings", JSON.stringify({ seenReleaseNotes: "0.1.0" }));
      }
      globalThis.opened = [];
      globalThis.open = (url) => globalThis.opened.push(url);
    });
    await load(page, query, { keepWelcome: true });
    // Browser mode's service keeps its accounts in the page: link one, as a player would.
    await page.click('[data-welcome-go="signin"]');
    await page.fill("#signin-email", "taken@example.com");
    await page.click('[data-step="signin"] [type=submit]');
    await page.waitForSelector('#welcome[data-at-step="code"]');
    await page.fill("#code-input", "424242");
    await page.waitForSelector('#welcome[data-at-step="done"]');
    await page.click('[data-step="done"] [data-welcome-close]');
    await page.waitForSelector("#vastrel-state:not([hidden])");
    await body(page, problems);
  } finally {
    await context.close();
  }
}

export const text = (page, selector) => page.locator(selector).first().textContent();

export function artifact(name) {
  mkdirSync(ARTIFACTS, { recursive: true });
  return join(ARTIFACTS, name);
}

// The page in native mode: the shell's own bridge script, with the
// launcher's side answered in the page. Answers by command name: a value,
// { reject: error }, or { defer: true } for a call the test settles later
// with settle(). Every call is kept in __calls.
const BRIDGE_SCRIPT = readFileSync(join(ROOT, "../shell/scripts/core.js"), "utf8");

export async function openNativePage(answers, { locale = "en-US", init } = {}) {
  const opened = await openBrowser(locale);
  if (init) await opened.context.addInitScript(init);
  await opened.context.addInitScript((answers) => {
    globalThis.__calls = [];
    globalThis.__answers = answers;
    globalThis.__pending = {};
    const answer = (name, args) => {
      globalThis.__calls.push([name, args]);
      const entry = Object.hasOwn(globalThis.__answers, name) ? globalThis.__answers[name] : null;
      if (entry && typeof entry === "object" && "reject" in entry) return { ok: false, error: entry.reject };
      if (entry && typeof entry === "object" && entry.defer === true) {
        return new Promise((resolve) => {
          globalThis.__pending[name] = resolve;
        });
      }
      return { ok: true, value: entry };
    };
    globalThis.webkit = { messageHandlers: { tolva: { postMessage: async ({ name, args }) => answer(name, args) } } };
  }, answers);
  await opened.context.addInitScript(BRIDGE_SCRIPT);
  await load(opened.page);
  return opened;
}

export const nativeCalls = (page, name) =>
  page.evaluate((name) => globalThis.__calls.filter(([n]) => n === name).map(([, a]) => a), name);
export const deliver = (page, event, payload) =>
  page.evaluate(([event, payload]) => globalThis.__tolvaShellDeliver(event, ...(payload === undefined ? [] : [payload])), [event, payload]);
export const setAnswer = (page, name, value) =>
  page.evaluate(([name, value]) => {
    globalThis.__answers[name] = value;
  }, [name, value]);
// Settles a deferred call: { value } or { reject }.
export const settle = (page, name, outcome) =>
  page.evaluate(([name, outcome]) => {
    const resolve = globalThis.__pending[name];
    delete globalThis.__pending[name];
    resolve("reject" in outcome ? { ok: false, error: outcome.reject } : { ok: true, value: outcome.value });
  }, [name, outcome]);
export const pending = (page, name) => page.waitForFunction((name) => Boolean(globalThis.__pending[name]), name);
