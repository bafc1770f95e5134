// File, folder and message dialogs.
(() => {
  "use strict";
  const shell = window.tolvaShell;
  if (!shell || shell.dialog) return;
  const invoke = shell.core.invoke;
  shell.dialog = {
    open: (options = {}) => invoke("dialog.open", options),
    save: (options = {}) => invoke("dialog.save", options),
    message: (message, options = {}) =>
      invoke("dialog.message", { ...(typeof options === "string" ? { title: options } : options), message }),
  };
})();
