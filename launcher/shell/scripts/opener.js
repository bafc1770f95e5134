// Opening addresses in the desktop's default application, and the link rule:
// a plain primary click that the page left alone, on a link that targets a
// new window or is clicked with Ctrl or Shift, to a web, mail or telephone
// address, opens outside the launcher instead of in the web view.
(() => {
  "use strict";
  const shell = window.tolvaShell;
  if (!shell || shell.opener) return;
  const invoke = shell.core.invoke;
  shell.opener = {
    openUrl: (url) => invoke("opener.open_url", { url: String(url) }),
  };
  const schemes = ["http:", "https:", "mailto:", "tel:"];
  window.addEventListener("click", (event) => {
    if (event.defaultPrevented || event.button !== 0 || event.metaKey || event.altKey) return;
    const target = event.target instanceof Element ? event.target : event.target?.parentElement;
    const link = target?.closest("a[href]");
    if (!link) return;
    if (!(link.target === "_blank" || event.ctrlKey || event.shiftKey)) return;
    let url;
    try {
      url = new URL(link.href, location.href);
    } catch {
      return;
    }
    if (!schemes.includes(url.protocol)) return;
    event.preventDefault();
    window.__tolvaShellPost({ kind: "link", url: url.href });
  });
})();
