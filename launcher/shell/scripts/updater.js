// The launcher's self-update operations.
(() => {
  "use strict";
  const shell = window.tolvaShell;
  if (!shell || shell.updater) return;
  const invoke = shell.core.invoke;
  const withProgress = (name) => async (onProgress) => {
    let unlisten = null;
    if (typeof onProgress === "function") unlisten = await shell.event.listen("tolva://update-download", onProgress);
    try {
      return await invoke(name);
    } finally {
      if (unlisten) unlisten();
    }
  };
  shell.updater = {
    check: () => invoke("updater.check"),
    download: withProgress("updater.download"),
    install: () => invoke("updater.install"),
    downloadAndInstall: withProgress("updater.download_and_install"),
  };
})();
