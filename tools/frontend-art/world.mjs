// Paints the service's world for the front end: six places (opaque) and four
// characters (cut out), drawn on a canvas in headless Chromium and written as
// WebP into launcher/frontend/world/.
//   node tools/frontend-art/world.mjs   (TOLVA_CHROMIUM may name the browser)
import { mkdirSync, writeFileSync } from "node:fs";
import { fileURLToPath } from "node:url";
import { chromium } from "playwright-core";

const OUT = fileURLToPath(new URL("../../launcher/frontend/world/", import.meta.url));

const PLACES = [
  { file: "llegada-1280.webp", width: 1280, height: 719, sky: ["#ffd9a8", "#9fd3ff"], ground: "#6f9a6b", seed: 3, arches: 1 },
  { file: "plaza-1280.webp", width: 1280, height: 719, sky: ["#fff0c4", "#7fb8f0"], ground: "#c9b38a", seed: 7, arches: 3 },
  { file: "archivo-1280.webp", width: 1280, height: 719, sky: ["#e9d3b0", "#6a5a85"], ground: "#7a5c3c", seed: 11, arches: 5 },
  { file: "portal.webp", width: 660, height: 888, sky: ["#ffe7b0", "#5aa9f0"], ground: "#4a6a8a", seed: 5, arches: 1 },
  { file: "boveda.webp", width: 660, height: 888, sky: ["#c8d8f0", "#1e2a4f"], ground: "#2c3553", seed: 13, arches: 2 },
  { file: "observatorio.webp", width: 660, height: 888, sky: ["#4a5a85", "#0d1430"], ground: "#1b2440", seed: 17, arches: 0 },
];

const CHARACTERS = [
  { file: "greeter.webp", width: 620, height: 640, body: "#ffe07a", trim: "#2f5ea8", hat: true },
  { file: "keeper.webp", width: 551, height: 640, body: "#9fd3ff", trim: "#8a5a12", hat: false },
  { file: "courier.webp", width: 627, height: 640, body: "#ffc0a0", trim: "#1e2a4f", hat: true },
  { file: "night-owl.webp", width: 606, height: 640, body: "#4a5a85", trim: "#ffc93c", hat: false },
];

function paint(job) {
  const canvas = document.createElement("canvas");
  canvas.width = job.width;
  canvas.height = job.height;
  const g = canvas.getContext("2d");
  const { width: w, height: h } = job;
  let seed = job.seed ?? 1;
  const random = () => ((seed = (seed * 16807) % 2147483647) / 2147483647);

  if (job.sky) {
    const sky = g.createLinearGradient(0, 0, 0, h);
    sky.addColorStop(0, job.sky[1]);
    sky.addColorStop(0.7, job.sky[0]);
    g.fillStyle = sky;
    g.fillRect(0, 0, w, h);
    g.fillStyle = "rgba(255, 255, 255, 0.7)";
    for (let i = 0; i < 60; i += 1) g.fillRect(random() * w, random() * h * 0.5, 2, 2);
    const sun = g.createRadialGradient(w * 0.72, h * 0.28, 0, w * 0.72, h * 0.28, h * 0.22);
    sun.addColorStop(0, "rgba(255, 243, 196, 0.95)");
    sun.addColorStop(1, "rgba(255, 243, 196, 0)");
    g.fillStyle = sun;
    g.fillRect(0, 0, w, h);
    for (let layer = 0; layer < 3; layer += 1) {
      g.fillStyle = layer === 2 ? job.ground : `rgba(30, 42, 79, ${0.25 + layer * 0.2})`;
      g.beginPath();
      g.moveTo(0, h);
      const base = h * (0.55 + layer * 0.12);
      for (let x = 0; x <= w; x += w / 12) g.lineTo(x, base - random() * h * 0.12);
      g.lineTo(w, h);
      g.fill();
    }
    for (let i = 0; i < job.arches; i += 1) {
      const x = (w / (job.arches + 1)) * (i + 1);
      const aw = Math.min(w, h) * 0.16;
      g.fillStyle = "rgba(255, 243, 204, 0.85)";
      g.fillRect(x - aw / 2, h * 0.48, aw, h * 0.3);
      g.fillStyle = job.sky[1];
      g.beginPath();
      g.arc(x, h * 0.58, aw * 0.32, Math.PI, 0);
      g.lineTo(x + aw * 0.32, h * 0.78);
      g.lineTo(x - aw * 0.32, h * 0.78);
      g.fill();
    }
    if (job.arches === 0) {
      g.fillStyle = "#e3f2ff";
      g.beginPath();
      g.arc(w * 0.5, h * 0.62, w * 0.2, Math.PI, 0);
      g.fill();
      g.fillRect(w * 0.3, h * 0.62, w * 0.4, h * 0.12);
    }
  } else {
    const cx = w / 2;
    g.fillStyle = job.body;
    g.strokeStyle = job.trim;
    g.lineWidth = w * 0.02;
    g.beginPath();
    g.ellipse(cx, h * 0.62, w * 0.3, h * 0.32, 0, 0, Math.PI * 2);
    g.fill();
    g.stroke();
    g.beginPath();
    g.arc(cx, h * 0.3, w * 0.2, 0, Math.PI * 2);
    g.fill();
    g.stroke();
    g.fillStyle = "#18223f";
    for (const side of [-1, 1]) {
      g.beginPath();
      g.arc(cx + side * w * 0.075, h * 0.29, w * 0.03, 0, Math.PI * 2);
      g.fill();
    }
    g.strokeStyle = "#18223f";
    g.lineWidth = w * 0.012;
    g.beginPath();
    g.arc(cx, h * 0.33, w * 0.06, 0.2 * Math.PI, 0.8 * Math.PI);
    g.stroke();
    if (job.hat) {
      g.fillStyle = job.trim;
      g.beginPath();
      g.moveTo(cx - w * 0.22, h * 0.17);
      g.lineTo(cx + w * 0.22, h * 0.17);
      g.lineTo(cx, h * 0.02);
      g.fill();
    }
    g.fillStyle = job.trim;
    g.beginPath();
    g.arc(cx, h * 0.62, w * 0.05, 0, Math.PI * 2);
    g.fill();
  }
  return canvas.toDataURL("image/webp", 0.82);
}

const browser = await chromium.launch({
  executablePath: process.env.TOLVA_CHROMIUM || "/usr/bin/chromium",
  headless: true,
  chromiumSandbox: process.getuid?.() !== 0,
});
try {
  const page = await browser.newPage();
  mkdirSync(OUT, { recursive: true });
  for (const job of [...PLACES, ...CHARACTERS]) {
    const data = await page.evaluate(paint, job);
    if (!data.startsWith("data:image/webp;base64,")) throw new Error(`${job.file}: this browser cannot write WebP`);
    writeFileSync(OUT + job.file, Buffer.from(data.split(",")[1], "base64"));
    console.log(`wrote world/${job.file} (${job.width} x ${job.height})`);
  }
} finally {
  await browser.close();
}
