// Logging into the launcher's log.
(() => {
  "use strict";
  const shell = window.tolvaShell;
  if (!shell || shell.log) return;
  const invoke = shell.core.invoke;
  const at = (level) => (message) => invoke("log.log", { level, message: String(message) });
  shell.log = { trace: at("trace"), debug: at("debug"), info: at("info"), warn: at("warn"), error: at("error") };
})();
