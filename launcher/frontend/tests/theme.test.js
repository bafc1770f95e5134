// The launcher's look in headless Chromium: the faces per language and the
// rail's foot in the smallest window, and the veins after the first frame.
import { test } from "node:test";
import assert from "node:assert/strict";
import { artifact, load, openBrowser, skip } from "./harness.js";

const loadedFaces = (page) =>
  page.evaluate(async () => {
    await document.fonts.ready;
    return [...document.fonts].filter((face) => face.status === "loaded").map((face) => `${face.family} ${face.weight}`).sort();
  });

test("a Cyrillic language draws titles and labels in Oswald", { skip }, async () => {
  const { context, page, problems } = await openBrowser("ru-RU");
  try {
    await load(page);
    assert.equal(await page.getAttribute("html", "lang"), "ru");
    const faces = await loadedFaces(page);
    assert.ok(faces.some((face) => face.startsWith("\"Oswald\" 600") || face.startsWith("Oswald 600")), faces.join(", "));
    await page.screenshot({ path: artifact("frontend-play-ru.png"), animations: "disabled" });
    assert.deepEqual(problems, []);
  } finally {
    await context.close();
  }
  const english = await openBrowser("en-US");
  try {
    await load(english.page);
    const faces = await loadedFaces(english.page);
    assert.equal(faces.some((face) => face.includes("Oswald")), false, faces.join(", "));
    assert.ok(faces.some((face) => face.includes("Teko")), faces.join(", "));
  } finally {
    await english.context.close();
  }
});

test("Japanese, Korean and Chinese keep letters close, except in the brand name", { skip }, async () => {
  for (const [locale, lang] of [["ja-JP", "ja"], ["ko-KR", "ko"], ["zh-TW", "zh-Hant"], ["en-US", "en"]]) {
    const { context, page } = await openBrowser(locale);
    try {
      await load(page);
      assert.equal(await page.getAttribute("html", "lang"), lang);
      const spacing = await page.evaluate(() =>
        Object.fromEntries(
          [".eyebrow", ".nav-item", ".btn-launch", ".brand-name"].map((selector) => {
            const style = getComputedStyle(document.querySelector(selector));
            return [selector, Number((parseFloat(style.letterSpacing) / parseFloat(style.fontSize)).toFixed(3))];
          }),
        ),
      );
      const cjk = lang !== "en";
      assert.deepEqual(
        spacing,
        { ".eyebrow": cjk ? 0.02 : 0.25, ".nav-item": cjk ? 0.02 : 0.08, ".btn-launch": cjk ? 0.02 : 0.08, ".brand-name": 0.12 },
        lang,
      );
    } finally {
      await context.close();
    }
  }
});

test("the window's first frame goes without the veins, which come in a later one", { skip }, async () => {
  const { context, page, problems } = await openBrowser("en-US");
  try {
    await context.addInitScript(() => {
      let frames = 0;
      requestAnimationFrame(function tick() {
        frames += 1;
        requestAnimationFrame(tick);
      });
      document.addEventListener("DOMContentLoaded", () => {
        const veins = document.querySelector(".veins");
        const seen = (globalThis.__veins = { hiddenAtStart: veins.hidden, shownAtFrame: null });
        new MutationObserver(() => {
          if (!veins.hidden && seen.shownAtFrame === null) seen.shownAtFrame = frames;
        }).observe(veins, { attributes: true, attributeFilter: ["hidden"] });
      });
    });
    await load(page);
    await page.waitForFunction(() => globalThis.__veins.shownAtFrame !== null);
    const seen = await page.evaluate(() => globalThis.__veins);
    assert.equal(seen.hiddenAtStart, true);
    assert.ok(seen.shownAtFrame >= 1, `shown at frame ${seen.shownAtFrame}`);
    assert.equal(await page.locator(".vein-layer").first().isVisible(), true);
    assert.deepEqual(problems, []);
  } finally {
    await context.close();
  }
});

test("at 960 x 620 the rail's foot fits with the update button and its waiting line", { skip }, async () => {
  const { context, page } = await openBrowser("de-DE", { viewport: { width: 960, height: 620 } });
  try {
    await load(page);
    await page.evaluate(() => {
      for (const id of ["update-button", "update-waiting", "release-notes-show"]) {
        const element = document.getElementById(id);
        element.hidden = false;
        if (!element.textContent) element.textContent = "Tolva 0.2.0";
      }
    });
    const fits = await page.evaluate(() => {
      const rail = document.querySelector(".rail");
      const foot = document.querySelector(".rail-foot").getBoundingClientRect();
      return { scrolls: rail.scrollHeight > rail.clientHeight, bottom: foot.bottom <= innerHeight, sideways: document.documentElement.scrollWidth > innerWidth };
    });
    assert.deepEqual(fits, { scrolls: false, bottom: true, sideways: false });
    await page.screenshot({ path: artifact("frontend-rail-960x620-de.png"), animations: "disabled" });
  } finally {
    await context.close();
  }
});

test("service buttons carry their rune in the seal's tone, or the ring emblem without one", { skip }, async () => {
  const { context, page, problems } = await openBrowser("en-US");
  try {
    await load(page);
    await page.click(".nav-item[data-view=account]");
    await page.evaluate(() => {
      document.querySelector("#account-vastrel").hidden = false;
      document.querySelector("#account-save").hidden = false;
      const plain = document.createElement("button");
      plain.className = "btn";
      plain.id = "plain-service-button";
      plain.textContent = "Plain";
      document.querySelector("#account-devices").append(plain);
    });
    const seals = await page.evaluate(() => {
      const root = getComputedStyle(document.documentElement);
      const seal = (selector) => getComputedStyle(document.querySelector(selector), "::before").backgroundImage;
      const first = (image) => image.split(/,\s*(?=url\(|linear-gradient)/)[0];
      return {
        plain: first(seal("#plain-service-button")) === root.getPropertyValue("--ring-light").trim(),
        primary: first(seal("#account-save")).includes(encodeURIComponent("#fff4c2")),
        danger: first(seal("#account-delete")).includes(encodeURIComponent("#ffe3e6")),
        rune: first(seal("#account-export")) !== first(seal("#account-sign-out")),
      };
    });
    assert.deepEqual(seals, { plain: true, primary: true, danger: true, rune: true });
    await page.screenshot({ path: artifact("frontend-account-service-look.png"), animations: "disabled" });
    assert.deepEqual(problems, []);
  } finally {
    await context.close();
  }
});
