import { test } from "node:test";
import assert from "node:assert/strict";
import {
  autoResolutionScale,
  choosableGpus,
  gpuChoiceVisible,
  gpuLabel,
  renderSize,
  resolutionScalesFor,
  resolutionValue,
  resolveAutoScale,
  scaleOfResolution,
  selectedGpu,
  setDetectedSystem,
} from "../graphics.js";

test("automatic resolution doubles only on big Apple silicon with enough memory", () => {
  const cases = [
    [{ chip: "Apple M3 Pro", memoryGb: 18, arch: "aarch64" }, 2],
    [{ chip: "Apple M3 Pro", memoryGb: 8, arch: "aarch64" }, 1],
    [{ chip: "Apple M3 Pro", memoryGb: 18, arch: "x86_64" }, 1],
    [{ chip: "Apple M2 Max" }, 2],
    [{ chip: "Apple M1 Ultra", memoryGb: 64 }, 2],
    [{ chip: "Apple M4", memoryGb: 32, arch: "aarch64" }, 1],
    [{ chip: "Apple M4 pro", memoryGb: 32, arch: "aarch64" }, 1],
    [{ chip: "Apple M4 Promax", memoryGb: 32 }, 1],
    [null, 1],
  ];
  for (const [system, scale] of cases) assert.equal(autoResolutionScale(system), scale, JSON.stringify(system));
  setDetectedSystem({ chip: "Apple M2 Max" });
  assert.equal(resolveAutoScale(), 2);
  setDetectedSystem(null);
  assert.equal(resolveAutoScale(), 1);
});

test("render sizes are the console's 1280 x 720 scaled, and only those are settings", () => {
  assert.deepEqual(resolutionScalesFor("linux"), [1, 1.5, 2, 3]);
  assert.deepEqual(resolutionScalesFor("macos"), [1, 1.5, 2, 3]);
  assert.deepEqual(renderSize(3), { width: 3840, height: 2160 });
  assert.equal(resolutionValue(1.5), "1920x1080");
  assert.equal(scaleOfResolution("1920x1080"), 1.5);
  for (const value of ["1600x900", "auto", "", undefined, "2560X1440"]) assert.equal(scaleOfResolution(value), null, String(value));
});

test("only cards with an id can be chosen, and one card leaves nothing to choose", () => {
  const a = { name: "Radeon 780M", uuid: "a", type: "integrated", vendorId: 4098 };
  const b = { name: "GeForce RTX 4060", uuid: "b", type: "discrete", vendorId: 4318 };
  const noId = { name: "llvmpipe", type: "cpu" };
  assert.deepEqual(choosableGpus({ devices: [noId, a, b] }), [a, b]);
  assert.deepEqual(choosableGpus(null), []);
  assert.deepEqual(choosableGpus({}), []);
  assert.equal(gpuChoiceVisible({ devices: [a, noId] }), false);
  assert.equal(gpuChoiceVisible({ devices: [a, b] }), true);
  const words = { discrete: "dedicated", integrated: "integrated" };
  assert.equal(gpuLabel(a, words), "Radeon 780M (integrated)");
  assert.equal(gpuLabel(b, words), "GeForce RTX 4060 (dedicated)");
  assert.equal(gpuLabel(noId, words), "llvmpipe");
  assert.equal(selectedGpu("b", { devices: [a, b] }), "b");
  assert.equal(selectedGpu("gone", { devices: [a, b] }), "auto");
  assert.equal(selectedGpu(null, { devices: [a, b] }), "auto");
});
