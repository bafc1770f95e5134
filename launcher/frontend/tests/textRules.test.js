import { test } from "node:test";
import assert from "node:assert/strict";
import { TEXT_RULES, ruleOf } from "../textRules.js";

const { gamertag, email, code } = TEXT_RULES;

test("clean keeps what a field accepts, character by character", () => {
  const cases = [
    [gamertag, " 1Nim  bus/Prime", "Nim busPrime"],
    [gamertag, "Ana  María", "Ana Mara"],
    [gamertag, "Abcdefghijklmnopq", "Abcdefghijklmno"],
    [gamertag, "Nimbus ", "Nimbus "],
    [gamertag, "12 34", ""],
    [gamertag, "a:b/c\\d", "abcd"],
    [gamertag, "Ünter", "nter"],
    [gamertag, "", ""],
    [email, " .me@example.com", "me@example.com"],
    [email, "a b@c d.com", "ab@cd.com"],
    [email, "名前@example.com", "example.com"],
    [code, "12a34b56", "123456"],
    [code, "1234567", "123456"],
    [code, " 0 1 2", "012"],
  ];
  for (const [rule, text, want] of cases) assert.equal(rule.clean(text), want, `clean ${JSON.stringify(text)}`);
});

test("canAppend follows the character, first-character, length and space rules", () => {
  const fifteen = "Abcdefghijklmno";
  const cases = [
    [gamertag, fifteen.slice(0, 14), "p", true],
    [gamertag, fifteen, "p", false], // a 16th character
    [gamertag, "Ana", "é", false],
    [gamertag, "Ana", " ", true], // may end with a space while typing
    [gamertag, "Ana ", " ", false], // never two spaces in a row
    [gamertag, "", "7", false],
    [gamertag, "", " ", false],
    [gamertag, "", "Z", true],
    [gamertag, "A", "7", true],
    [email, "", ".", false],
    [email, "", "9", true],
    [email, "me", " ", false],
    [email, "me", "~", true],
    [email, "x".repeat(253), "y", true],
    [email, "x".repeat(254), "y", false],
    [code, "12345", "6", true],
    [code, "123456", "7", false],
    [code, "12", "x", false],
  ];
  for (const [rule, text, ch, want] of cases) {
    assert.equal(rule.canAppend(text, ch), want, `canAppend(${JSON.stringify(text)}, ${JSON.stringify(ch)})`);
  }
});

test("lengths count code points, so a character outside the BMP is one character", () => {
  assert.equal(gamertag.accepts("😀"), false);
  assert.equal(email.accepts("ab"), false); // one character at a time
  assert.equal(email.clean("a😀b"), "ab");
  assert.deepEqual([gamertag.maxLength, email.maxLength, code.maxLength], [15, 254, 6]);
});

test("accepts says whether a character may ever be part of the field", () => {
  const cases = [
    [gamertag, "7", true],
    [gamertag, " ", true],
    [gamertag, "_", false],
    [email, ".", true],
    [email, " ", false],
    [email, "\t", false],
    [email, "\u007f", false],
    [code, "٣", false], // Arabic-Indic three is no ASCII digit
  ];
  for (const [rule, ch, want] of cases) assert.equal(rule.accepts(ch), want, `accepts ${JSON.stringify(ch)}`);
});

test("ruleOf names the field's rule, or null for none or an unknown one", () => {
  const field = (rule) => ({ getAttribute: (name) => (name === "data-text-rule" ? rule : null) });
  assert.equal(ruleOf(field("gamertag")), gamertag);
  assert.equal(ruleOf(field("code")), code);
  assert.equal(ruleOf(field(null)), null);
  assert.equal(ruleOf(field("phone")), null);
  assert.equal(ruleOf(field("toString")), null);
  assert.equal(ruleOf(null), null);
});
