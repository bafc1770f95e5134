// The core bridge: command calls and events. Defined before any page script.
(() => {
  "use strict";
  if (window.tolvaShell) return;
  const handler = window.webkit?.messageHandlers?.tolva;
  const post = (message) =>
    handler ? handler.postMessage(message) : Promise.reject("the launcher is not reachable");

  async function invoke(name, args = {}) {
    const answer = await post({ kind: "invoke", name: String(name), args: args ?? {} });
    if (answer && answer.ok) return answer.value;
    throw answer ? answer.error : "the command ended without an answer";
  }

  const listeners = new Map(); // event name -> Map(id -> handler)
  let nextId = 1;

  async function listen(event, fn) {
    const id = nextId++;
    await invoke("event.listen", { event, handler: id });
    if (!listeners.has(event)) listeners.set(event, new Map());
    listeners.get(event).set(id, fn);
    return () => unlisten(event, id);
  }

  function unlisten(event, id) {
    const handlers = listeners.get(event);
    if (!handlers || !handlers.delete(id)) return Promise.resolve();
    if (handlers.size === 0) listeners.delete(event);
    return invoke("event.unlisten", { event, eventId: id }).catch(() => {});
  }

  // Called by the launcher; a null payload arrives as no argument.
  function deliver(event, ...payload) {
    const handlers = listeners.get(event);
    if (!handlers) return;
    for (const fn of [...handlers.values()]) {
      try {
        fn(...payload);
      } catch (error) {
        console.error(error);
      }
    }
  }

  Object.defineProperty(window, "__tolvaShellDeliver", { value: deliver });
  Object.defineProperty(window, "__tolvaShellPost", { value: post });
  window.tolvaShell = {
    core: { invoke },
    event: {
      listen,
      unlisten,
      emit: (event, payload) => invoke("event.emit", { event, payload }),
    },
    app: {
      getVersion: () => invoke("app.version"),
      getName: () => invoke("app.name"),
      getIdentifier: () => invoke("app.identifier"),
    },
    webview: {
      onDragDropEvent: (fn) => listen("tolva://drag-drop", fn),
    },
  };
})();
