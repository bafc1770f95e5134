// What the service's state means for the pages, on its own.
import { test } from "node:test";
import assert from "node:assert/strict";
import { formatNotice, minutesUntil, noticeKey, olderThan, serviceView } from "../vastrelService.js";

const NOW = Date.parse("2026-12-31T12:00:00Z");
const iso = (ms) => new Date(ms).toISOString();
const status = (changes = {}) => ({
  emailCodes: true,
  maintenance: false,
  maintenanceUntil: null,
  motd: null,
  game: { online: true, maintenance: false, maintenanceUntil: null, motd: null, minLauncher: null },
  warnings: [],
  ...changes,
});
const game = (changes) => ({ online: true, maintenance: false, maintenanceUntil: null, motd: null, minLauncher: null, ...changes });

test("notices are rebuilt from the allowlist", () => {
  const cases = [
    ["<b>open", "<b>open</b>"],
    ["a</i>b", "ab"],
    ["<p><b>x</p>y", "<p><b>x</b></p>y"],
    ["a<script>alert(1)</script>b", "ab"],
    ["a<script>alert(1)", "a"],
    ['a<img src="https://tracker.example/p.gif">b', "ab"],
    ["<blink>text</blink>", "text"],
    ['<a href="javascript:alert(1)">x</a>', "<a>x</a>"],
    ['<a href="http://plain.example">x</a>', "<a>x</a>"],
    ['<A HREF=" HTTPS://site.example/r ">x</A>', '<a href="HTTPS://site.example/r">x</a>'],
    ['<a href="mailto:help@vastrel.example" onclick="x()">m</a>', '<a href="mailto:help@vastrel.example">m</a>'],
    ['<span style="color: #2f5ea8;">c</span>', '<span style="color: #2f5ea8;">c</span>'],
    ['<span style="color:red; background:url(https://x.example)">c</span>', "<span>c</span>"],
    ["Tom & Jerry &amp; &#233; &#xE9; &eacute;", "Tom &amp; Jerry &amp; &#233; &#xE9; &eacute;"],
    ["a<!-- hidden -->b", "ab"],
    ["a<!-- never closed", "a"],
    ["1 < 2 > 0", "1 &lt; 2 &gt; 0"],
    ['<P CLASS="x">p</P>', "<p>p</p>"],
    ["line<br/>next<hr>", "line<br>next<hr>"],
    // Letters whose lower case is longer or shorter do not move where a dropped element ends.
    ["İİİİİİİİİİ<script>x</script>kept <b>text</b>", "İİİİİİİİİİkept <b>text</b>"],
    ["<b>İİİİİİİİİİstanbul</b><style>p{}</STYLE>Ankara", "<b>İİİİİİİİİİstanbul</b>Ankara"],
    ["<SCRİPT>shown</SCRİPT>", "&lt;SCRİPT&gt;shown&lt;/SCRİPT&gt;"],
    [null, ""],
  ];
  for (const [input, want] of cases) assert.equal(formatNotice(input), want, String(input));
});

test("versions compare as three numbers", () => {
  assert.equal(olderThan("1.2.10", "1.2.9"), false);
  assert.equal(olderThan("1.2.9", "1.2.10"), true);
  assert.equal(olderThan("1.2.3", "1.2.3"), false);
  assert.equal(olderThan("1.2.3-beta", "1.2.4"), true);
  assert.equal(olderThan("0.1.0", "v9.0.0"), false);
  assert.equal(olderThan("0.1.0", "9.0"), false);
});

test("the block is the first that applies, in the service's own order", () => {
  assert.deepEqual(serviceView(null, "0.1.0", NOW), { block: { kind: "down" }, notices: [], warnings: [] });
  const block = (s) => serviceView(s, "0.1.0", NOW).block;
  assert.deepEqual(block(status({ maintenance: true, game: game({ minLauncher: "0.2.0", online: false }) })), {
    kind: "outdated",
    min: "0.2.0",
  });
  assert.deepEqual(block(status({ maintenance: true, game: game({ online: false }) })), { kind: "gameOff" });
  assert.equal(block(status({ maintenance: true, maintenanceUntil: iso(NOW) })), null);
  assert.deepEqual(block(status({ maintenance: true, maintenanceUntil: iso(NOW + 1) })), {
    kind: "maintenance",
    scope: "all",
    until: NOW + 1,
  });
  assert.deepEqual(block(status({ maintenance: true, maintenanceUntil: "soon" })), {
    kind: "maintenance",
    scope: "all",
    until: null,
  });
  assert.deepEqual(block(status({ game: game({ maintenance: true }) })), { kind: "maintenance", scope: "game", until: null });
  assert.equal(block(status()), null);
});

test("countdowns keep only known future actions, soonest first", () => {
  const warnings = [
    { action: "restart", scope: "all", at: iso(NOW + 600_000) },
    { action: "close_rooms", scope: "game", at: iso(NOW + 120_000) },
    { action: "restart", scope: "game", at: iso(NOW + 60_000) },
    { action: "game_off", scope: "all", at: iso(NOW + 60_000) },
    { action: "restart", scope: "all", at: iso(NOW) },
    { action: "maint_on", scope: "all", at: iso(NOW + 60_000) },
    { action: "maint_on", scope: "game", at: iso(NOW + 90_000) },
    { action: "explode", scope: "all", at: iso(NOW + 60_000) },
  ];
  const view = serviceView(status({ maintenance: true, warnings }), "0.1.0", NOW);
  assert.deepEqual(
    view.warnings.map((w) => [w.key, w.thenKey, w.at]),
    [
      ["warnMaintenanceGame", "thenMaintenance", NOW + 90_000],
      ["warnCloseRooms", "thenCloseRooms", NOW + 120_000],
      ["warnRestart", "thenRestart", NOW + 600_000],
    ],
  );
  assert.equal(minutesUntil(NOW + 30_000, NOW), 1);
  assert.equal(minutesUntil(NOW + 60_000, NOW), 1);
  assert.equal(minutesUntil(NOW - 5000, NOW), 1);
  assert.equal(minutesUntil(NOW + 61_000, NOW), 2);
});

test("notices come for everyone first, then for the game, keyed by their text", () => {
  const view = serviceView(status({ motd: "<b>all", game: game({ motd: "game" }) }), "0.1.0", NOW);
  assert.deepEqual(view.notices, [
    { scope: "all", html: "<b>all</b>" },
    { scope: "game", html: "game" },
  ]);
  assert.equal(noticeKey(view.notices[0]), "all:<b>all</b>");
});
