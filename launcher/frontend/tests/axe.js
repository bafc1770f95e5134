// Runs axe-core over what a page shows now, in headless Chromium.
import { readFileSync } from "node:fs";
import { createRequire } from "node:module";

const AXE = readFileSync(createRequire(import.meta.url).resolve("axe-core/axe.min.js"), "utf8");
const BLOCKING = new Set(["critical", "serious"]);
// Each of these pages has one main landmark, and all of its content sits in landmarks.
const LANDMARKS = new Set(["landmark-one-main", "region"]);

// The faults axe finds in what the page shows now, one line each.
export async function faults(page, where) {
  // Evaluated by the test tool, so the pages' policy that bars inline scripts stays as it is.
  if (!(await page.evaluate(() => "axe" in globalThis))) await page.evaluate(AXE);
  // Colours are judged as they rest, not halfway through a fade.
  await page.evaluate(async () => {
    await document.fonts.ready;
    const ending = document.getAnimations().filter((animation) => animation.effect?.getComputedTiming().iterations !== Infinity);
    await Promise.all(ending.map((animation) => animation.finished.catch(() => {})));
  });
  const found = await page.evaluate(async () => {
    const result = await globalThis.axe.run(document, { resultTypes: ["violations"] });
    return result.violations.map(({ id, impact, nodes }) => ({ id, impact, at: nodes.map((node) => node.target.join(" ")) }));
  });
  return found
    .filter(({ id, impact }) => BLOCKING.has(impact) || LANDMARKS.has(id))
    .map(({ id, impact, at }) => `${where}: ${id} (${impact}) at ${at.join(", ")}`);
}

const VIEWS = ["play", "install", "graphics", "saves", "achievements", "account"];

// Checks each view in turn into `found`; `during[view]` opens that view's own dialogs.
export async function eachView(page, label, found, during = {}) {
  for (const view of VIEWS) {
    await page.click(`.nav-item[data-view="${view}"]`);
    await page.waitForSelector(`section.view[data-view="${view}"].is-active`);
    found.push(...(await faults(page, `${label} ${view}`)));
    await during[view]?.();
  }
}
