// The diagnostics panel's texts: entry details, left-out names and save failures.
import { test } from "node:test";
import assert from "node:assert/strict";
import { entryDetail, leftOutNames, saveFailure } from "../diagnostics.js";

const t = (key) => key;
const size = (bytes) => `${bytes}B`;

test("entries show their kind and, unless empty, their size", () => {
  assert.equal(entryDetail({ kind: "gameLog", bytes: 12 }, t, size), "diagnostic.kind.gameLog · 12B");
  assert.equal(entryDetail({ kind: "summary", bytes: 0 }, t, size), "diagnostic.kind.summary");
  const entries = [
    { name: "a", included: true },
    { name: "b", included: false },
    { name: "c", included: false },
  ];
  assert.deepEqual(leftOutNames(entries), ["b", "c"]);
});

test("a failed save names the three known kinds and reads anything else as an input/output error", () => {
  const cases = [
    [{ kind: "nothingChosen", detail: "" }, "diagnostic.error.nothingChosen", ""],
    [{ kind: "diskFull", detail: "ENOSPC" }, "diagnostic.error.diskFull", "ENOSPC"],
    [{ kind: "unwritable", detail: "/x" }, "diagnostic.error.unwritable", "/x"],
    [{ kind: "somethingElse", detail: "odd" }, "diagnostic.error.io", "odd"],
    ["plain text", "diagnostic.error.io", "plain text"],
    [new Error("boom"), "diagnostic.error.io", "boom"],
  ];
  for (const [error, key, detail] of cases) assert.deepEqual(saveFailure(error), { key, vars: { detail }, state: "error" });
});
