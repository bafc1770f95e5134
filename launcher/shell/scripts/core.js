// The core bridge: command calls and events. Defined before any page script.
(() => {
  "use strict";
  if (window.tolvaShell) return;
  const handler = window.webkit?.messageHandlers?.tolva;
  const post = (message) =>
    handler ? handler.postMessage(message) : Promise.reject("the launcher is not reachable");

  // A call answered while the launcher handles its message gets the answer as
  // the reply; one answered later hears it through __tolvaShellAnswer. The ids
  // carry this page's own mark, so an answer meant for an earlier page matches nothing.
  const page = Array.from(crypto.getRandomValues(new Uint32Array(2)), (n) => n.toString(36)).join("");
  const waiting = new Map(); // call id -> resolve
  let nextCall = 1;

  async function invoke(name, args = {}) {
    const id = `${page}.${nextCall++}`;
    const later = new Promise((resolve) => waiting.set(id, resolve));
    let answer;
    try {
      answer = await post({ kind: "invoke", id, name: String(name), args: args ?? {} });
    } catch (error) {
      waiting.delete(id);
      throw error;
    }
    if (answer === undefined) answer = await later;
    waiting.delete(id);
    if (answer && answer.ok) return answer.value;
    throw answer ? answer.error : "the command ended without an answer";
  }

  function answer(id, value) {
    const resolve = waiting.get(id);
    if (!resolve) return;
    waiting.delete(id);
    resolve(value);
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
  Object.defineProperty(window, "__tolvaShellAnswer", { value: answer });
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
