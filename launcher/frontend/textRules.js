// What each text field accepts, for typing, pasting and the on-screen keyboard.
// Lengths count Unicode code points.

function textRule({ maxLength, character, first }) {
  const accepts = (ch) => typeof ch === "string" && [...ch].length === 1 && character.test(ch);
  const canAppend = (text, ch) => {
    const before = String(text ?? "");
    const length = [...before].length;
    return (
      accepts(ch) &&
      length < maxLength &&
      (length > 0 || first.test(ch)) &&
      !(ch === " " && before.endsWith(" "))
    );
  };
  const clean = (text) => {
    let result = "";
    let length = 0;
    for (const ch of String(text ?? "")) {
      if (length === maxLength) break;
      if (canAppend(result, ch)) {
        result += ch;
        length += 1;
      }
    }
    return result;
  };
  return Object.freeze({ maxLength, accepts, canAppend, clean });
}

export const TEXT_RULES = Object.freeze({
  // ASCII only: the name becomes a profile folder name and passes through a
  // 16-byte buffer in the game, where a multi-byte character could be cut.
  gamertag: textRule({ maxLength: 15, character: /^[A-Za-z0-9 ]$/, first: /^[A-Za-z]$/ }),
  email: textRule({ maxLength: 254, character: /^[!-~]$/, first: /^[A-Za-z0-9]$/ }),
  code: textRule({ maxLength: 6, character: /^[0-9]$/, first: /^[0-9]$/ }),
});

export function ruleOf(field) {
  const name = field?.getAttribute?.("data-text-rule");
  return name != null && Object.hasOwn(TEXT_RULES, name) ? TEXT_RULES[name] : null;
}
