// The panel that chooses which service server a development launcher talks
// to. The published launcher says it is none, and the panel never shows.
import * as platform from "./platform.js";
import { errorText } from "./format.js";

// An address of the HTTP or HTTPS scheme, with no white space in it.
export function serverAddressOk(text) {
  return /^https?:\/\/\S+$/i.test(text);
}

export async function setupDevServer({ t, toast, onLocaleChange, reload = () => location.reload(), bridge = platform }) {
  const $ = (id) => document.getElementById(id);
  let server;
  try {
    server = await bridge.vastrelServer();
  } catch (error) {
    console.info("The launcher names no development server:", error);
    return;
  }
  if (!server?.dev) return;

  const choice = $("dev-server-choice");
  const url = $("dev-server-url");
  const now = () => ($("dev-server-now").textContent = t("devServer.now", { url: String(server.url ?? "") }));
  choice.value = ["local", "production", "other"].includes(server.choice) ? server.choice : "production";
  url.hidden = choice.value !== "other";
  if (choice.value === "other") url.value = String(server.url ?? "");
  now();
  onLocaleChange(now);
  $("dev-server-panel").hidden = false;

  choice.addEventListener("change", () => {
    url.hidden = choice.value !== "other";
    if (!url.hidden) url.focus();
  });
  $("dev-server-apply").addEventListener("click", async () => {
    const other = choice.value === "other";
    const wanted = other ? url.value.trim() : choice.value;
    if (other && !serverAddressOk(wanted)) {
      toast(t("devServer.badUrl"));
      return;
    }
    try {
      await bridge.setVastrelServer(wanted);
    } catch (error) {
      toast(errorText(error));
      return;
    }
    // Identity, service state, friends and their channel all come from the new server.
    reload();
  });
}
