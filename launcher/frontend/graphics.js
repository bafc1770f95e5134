// The render resolution and graphics card choices: the scales the game's own
// menu offers, what "Automatic" stands for on a machine, and which cards can
// be pointed at.
export const BASE_RENDER_SIZE = Object.freeze({ width: 1280, height: 720 });
export const RESOLUTION_SCALES = Object.freeze([1, 1.5, 2, 3]);

const BIG_CHIP = /(^|[^A-Za-z0-9])(Pro|Max|Ultra)([^A-Za-z0-9]|$)/;
const BIG_CHIP_MEMORY_GB = 16;

let detectedSystem = null;

// Every system offers all four.
export function resolutionScalesFor(_os) {
  return [...RESOLUTION_SCALES];
}

// Apple silicon of the Pro, Max and Ultra kinds with 16 GB or more draws at
// twice the console's size; everything else at its own.
export function autoResolutionScale(system) {
  if (!system || typeof system !== "object") return 1;
  if (system.arch != null && system.arch !== "aarch64") return 1;
  if (system.memoryGb != null && Number(system.memoryGb) < BIG_CHIP_MEMORY_GB) return 1;
  return BIG_CHIP.test(String(system.chip ?? "")) ? 2 : 1;
}

export function setDetectedSystem(system) {
  detectedSystem = system ?? null;
}

export function resolveAutoScale() {
  return autoResolutionScale(detectedSystem);
}

export function renderSize(scale) {
  return { width: Math.round(BASE_RENDER_SIZE.width * scale), height: Math.round(BASE_RENDER_SIZE.height * scale) };
}

export function resolutionValue(scale) {
  const { width, height } = renderSize(scale);
  return `${width}x${height}`;
}

// Null for "auto" and for any size the game's menu does not offer.
export function scaleOfResolution(value) {
  return RESOLUTION_SCALES.find((scale) => resolutionValue(scale) === value) ?? null;
}

export function choosableGpus(list) {
  const devices = Array.isArray(list?.devices) ? list.devices : [];
  return devices.filter((gpu) => gpu && typeof gpu.uuid === "string" && gpu.uuid !== "");
}

export function gpuChoiceVisible(list) {
  return choosableGpus(list).length >= 2;
}

// kindLabels: { discrete, integrated } words, so two cards of one make differ.
export function gpuLabel(gpu, kindLabels = {}) {
  const name = String(gpu?.name ?? "");
  const kind = kindLabels[gpu?.type];
  return kind ? `${name} (${kind})` : name;
}

export function selectedGpu(stored, list) {
  return typeof stored === "string" && choosableGpus(list).some((gpu) => gpu.uuid === stored) ? stored : "auto";
}
