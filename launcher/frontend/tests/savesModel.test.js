// The Saves view's texts: states, backups, questions and failures.
import { test } from "node:test";
import assert from "node:assert/strict";
import { backupKindKey, backupMeta, confirmTexts, moveFailure, saveErrorText, statusKeys } from "../savesView.js";

const t = (key, vars) => (vars ? `${key} ${JSON.stringify(vars)}` : key);
const date = (ms) => `d${ms}`;
const size = (bytes) => `${bytes}B`;

test("backup kinds and save states map to their texts", () => {
  const kinds = [
    ["manual", "saves.kindManual"],
    ["beforeRepair", "saves.kindBeforeRepair"],
    ["beforeReset", "saves.kindBeforeReset"],
    ["beforeMove", "saves.kindBeforeMove"],
    ["beforeReplace", "saves.kindBeforeReplace"],
    ["somethingNew", "saves.kindOther"],
    [undefined, "saves.kindOther"],
  ];
  for (const [kind, key] of kinds) assert.equal(backupKindKey(kind), key, String(kind));
  const states = [
    ["ok", "ok", "saves.stateOk"],
    ["corrupted", "warn", "saves.stateCorrupted"],
    ["empty", "", "saves.stateEmpty"],
    ["unheardOf", "", "saves.stateEmpty"],
  ];
  for (const [status, badge, text] of states) {
    assert.equal(statusKeys(status).badge, badge, status);
    assert.equal(statusKeys(status).text, text, status);
  }
});

test("a backup's meta line and the question name its moment, or its id without one", () => {
  assert.equal(backupMeta({ id: "b1", createdMs: 5, sizeBytes: 10 }, date, size), "d5 · 10B");
  assert.equal(backupMeta({ id: "b1" }, date, size), "b1 · 0B");
  const cases = [
    [null, null],
    [{ action: "reset" }, { text: "saves.confirmReset", yes: "saves.resetConfirm" }],
    [{ action: "restore", backup: { id: "b1", createdMs: 5 } }, { text: 'saves.confirmRestore {"date":"d5"}', yes: "saves.restore" }],
    [{ action: "restore", backup: { id: "gone" } }, { text: 'saves.confirmRestore {"date":"gone"}', yes: "saves.restore" }],
  ];
  for (const [pending, expected] of cases) assert.deepEqual(confirmTexts(pending, t, date), expected);
});

test("failed save operations and moves say why", () => {
  const errors = [
    [{ kind: "backupMissing", detail: "x" }, "saves.errorBackupMissing"],
    [{ kind: "io", detail: "disk full" }, 'saves.errorFailed {"detail":"disk full"}'],
    ["plain", 'saves.errorFailed {"detail":"plain"}'],
  ];
  for (const [error, text] of errors) assert.equal(saveErrorText(error, t), text);
  const moves = [
    [{ kind: "destinationHasSaves", detail: "" }, { conflict: "/new", message: null }],
    [{ kind: "nestedFolders", detail: "" }, { conflict: null, message: "toast.savesNested" }],
    [{ kind: "io", detail: "denied" }, { conflict: null, message: 'toast.savesFailed {"detail":"denied"}' }],
    [new Error("boom"), { conflict: null, message: 'toast.savesFailed {"detail":"boom"}' }],
  ];
  for (const [error, expected] of moves) assert.deepEqual(moveFailure(error, "/new", t), expected);
});
