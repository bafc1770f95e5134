// The pages' markup as shipped, through an HTML validator: no errors.
import { test } from "node:test";
import assert from "node:assert/strict";
import { join } from "node:path";
import { HtmlValidate, StaticConfigLoader } from "html-validate";
import { ROOT } from "./harness.js";

const PAGES = ["index.html", "update.html"];

const validator = new HtmlValidate(
  new StaticConfigLoader({
    extends: ["html-validate:recommended", "html-validate:document"],
    rules: {
      // Every text and label comes from the locale files once the page loads,
      // so the markup alone has none: the accessibility test checks them as shown.
      "empty-heading": "off",
      "text-content": "off",
      "input-missing-label": "off",
      // The pages load only the launcher's own embedded files.
      "require-sri": "off",
      // Each view opens with its own title, and one view shows at a time.
      "heading-level": ["error", { allowMultipleH1: true }],
      // The update window's bar is the theme's own drawing, with a busy state of its own.
      "prefer-native-element": ["error", { exclude: ["progressbar"] }],
    },
  }),
);

test("the pages validate", async () => {
  for (const page of PAGES) {
    const report = await validator.validateFile(join(ROOT, page));
    const errors = report.results.flatMap((result) =>
      result.messages.map((message) => `${page}:${message.line}:${message.column} ${message.message} (${message.ruleId})`),
    );
    assert.deepEqual(errors, [], page);
  }
});

test("the validator finds what it is here to find", async () => {
  const report = await validator.validateString(
    '<!DOCTYPE html><html lang="en"><head><title>t</title></head><body><main>' +
      '<label><span>Email</span><input id="a" type="email"><button type="button">Change</button></label>' +
      '<p id="x"></p><p id="x"></p></main></body></html>',
  );
  const rules = report.results.flatMap((result) => result.messages.map((message) => message.ruleId));
  assert.deepEqual([...new Set(rules)].sort(), ["multiple-labeled-controls", "no-dup-id"]);
});
