// The account in the real launcher window against tolva-fake-vastrel: the
// welcome at the first start, an account made and signed in with this
// computer's key, the Account view with its e-mail change, export and
// deletion, the service going away and coming back, and bad answers.
#include <gtest/gtest.h>

// httplib before the X11 headers, whose macros clash with its names.
#include "vastrel/tests/fake_vastrel.h"

#include <gtk/gtk.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <sstream>

#include "app/tests/window_driver.h"

namespace tolva {
namespace {
using namespace window_test;
using vastrel::testing::FakeVastrel;

const fs::path kArtifacts = TOLVA_TEST_ARTIFACTS;

// Photographs once the view's entrance has painted.
void photograph(Driver& page, const std::string& window, const std::string& name) {
  page.settle();
  page.photograph(window, kArtifacts / ("account-" + name + ".png"));
}

std::string text(Driver& page, const std::string& id) {
  auto v = page.poll("return document.getElementById('" + id + "').textContent", [](const json& v) { return v.is_string(); },
                     5s);
  return v.is_string() ? v.get<std::string>() : "";
}

// Waits for a page expression to be true; false after `limit`.
bool until(Driver& page, const std::string& expression, Clock::duration limit = 15s) {
  return page.poll("return Boolean(" + expression + ")", [](const json& v) { return v == true; }, limit) == true;
}

// Fills a field as typing does: its value, then the input event the page follows.
void type(Driver& page, const std::string& id, const std::string& keys) {
  page.poll("const f = document.getElementById('" + id + "'); f.focus(); f.value = " + json(keys).dump() +
                "; f.dispatchEvent(new Event('input', {bubbles: true})); return true",
            [](const json& v) { return v == true; }, 5s);
}

// A real click on an element, brought into view first as the player scrolls.
void press(Driver& page, const std::string& window, const std::string& element) {
  page.poll("(" + element + ").scrollIntoView({block: 'nearest'}); return true", [](const json& v) { return v == true; }, 5s);
  page.settle();
  page.click_at(window, element);
}
void press_id(Driver& page, const std::string& window, const std::string& id) {
  press(page, window, "document.getElementById('" + id + "')");
}

// The visible step of the welcome dialog, or "" when it is closed.
std::string step(Driver& page) {
  auto v = page.poll(R"(const w = document.getElementById("welcome");
                        return w.hidden ? "" : w.dataset.atStep ?? "")",
                     [](const json& v) { return v.is_string(); }, 5s);
  return v.is_string() ? v.get<std::string>() : "";
}

bool wait_step(Driver& page, const std::string& wanted, Clock::duration limit = 20s) {
  return until(page, "(() => { const w = document.getElementById('welcome'); return !w.hidden && w.dataset.atStep === '" +
                         wanted + "' && !document.querySelector('.welcome-box').classList.contains('is-busy') })()",
               limit);
}

// The welcome's new account filled in, as Ash with ash@example.org, up to its submit.
bool fill_new_account(Driver& page, const std::string& window) {
  press(page, window, R"(document.querySelector('[data-welcome-go="create"]'))");
  if (!wait_step(page, "create")) return false;
  type(page, "create-gamertag", "Ash");
  type(page, "create-email", "ash@example.org");
  press_id(page, window, "create-consent");
  return true;
}

// The page keeps the channel's state records it is sent.
void record_channel_states(Driver& page) {
  page.poll(R"(window.__states = [];
               await tolvaShell.event.listen("vastrel-events-state", (e) => __states.push(e?.payload ?? e));
               return true)",
            [](const json& v) { return v == true; }, 10s);
}

// The bodies of the service requests of `path` so far.
std::vector<json> bodies_of(const FakeVastrel& fake, const std::string& path) {
  std::vector<json> out;
  auto received = fake.get("/received");
  if (received.is_array())
    for (const auto& r : received)
      if (r.value("path", "") == path) out.push_back(r["body"]);
  return out;
}

std::vector<std::string> paths_from(const std::vector<std::string>& all, std::size_t from) {
  return {all.begin() + static_cast<std::ptrdiff_t>(std::min(from, all.size())), all.end()};
}
bool has(const std::vector<std::string>& paths, const std::string& path) {
  return std::ranges::find(paths, path) != paths.end();
}

// Answers the save dialog the launcher shows, as its user would: `file`
// chosen and accepted once the dialog shows it, or (without one) the dialog
// cancelled.
bool answer_save_dialog(shell::App app, const std::optional<fs::path>& file) {
  bool named = false;
  for (auto deadline = Clock::now() + tolva::testing::Scaled(20s); Clock::now() < deadline; std::this_thread::sleep_for(100ms)) {
    bool answered = false;
    (void)shell::testing::on_main(app, [&] {
      GList* windows = gtk_window_list_toplevels();
      for (GList* l = windows; l && !answered; l = l->next) {
        auto* w = GTK_WIDGET(l->data);
        if (!GTK_IS_FILE_CHOOSER(w) || !GTK_IS_DIALOG(w) || !gtk_widget_get_visible(w)) continue;
        auto* chooser = GTK_FILE_CHOOSER(w);
        if (file && !named) {
          gtk_file_chooser_set_current_folder(chooser, file->parent_path().c_str());
          gtk_file_chooser_set_current_name(chooser, file->filename().c_str());
          named = true;
          break;
        }
        if (file) {
          char* chosen = gtk_file_chooser_get_filename(chooser);
          bool shown = chosen && fs::path(chosen) == *file;
          g_free(chosen);
          if (!shown) break;
        }
        gtk_dialog_response(GTK_DIALOG(w), file ? GTK_RESPONSE_ACCEPT : GTK_RESPONSE_CANCEL);
        answered = true;
      }
      g_list_free(windows);
    });
    if (answered) return true;
  }
  return false;
}

// The launcher window's id, once it shows; "" after 20 s.
std::string launcher_window() {
  std::string id;
  for (auto deadline = Clock::now() + tolva::testing::Scaled(20s); id.empty() && Clock::now() < deadline; std::this_thread::sleep_for(100ms))
    id = find_window("^Tolva Launcher$");
  return id;
}

// The launcher against `fake` with a home of its own; `signed_in`: started
// again as a player who chose the service before, with the release notes
// closed. `body` gets the page and the launcher window.
void run_against(const FakeVastrel& fake, const std::string& name, bool signed_in,
                 const std::function<void(shell::App, Driver&, const std::string&, const fs::path&)>& body,
                 commands::Services services = {}) {
  setenv("VASTREL_API_URL", fake.url().c_str(), 1);
  fs::create_directories(kArtifacts);
  run_launcher_window(
      name, [](const fs::path&) {},
      [&](shell::App app, const fs::path& home, pid_t&) {
        Driver page(app);
        auto window = signed_in ? open_launcher(page, {{"account", "vastrel"}, {"userName", "Ash"}}) : launcher_window();
        ASSERT_FALSE(window.empty()) << "the launcher window did not show";
        body(app, page, window, home);
      },
      300s, std::move(services));
  unsetenv("VASTREL_API_URL");
}

TEST(AccountWindow, WelcomesAtTheFirstStartAndRunsTheAccountWithThisComputersKey) {
  FakeVastrel fake;
  run_against(fake, "tolva-account-window", false, [&](shell::App app, Driver& page, const std::string& window,
                                                       const fs::path& home) {

    // The first start asks how to play, alone (the release notes wait); the
    // service has heard nothing yet.
    ASSERT_TRUE(wait_step(page, "choose")) << step(page);
    EXPECT_TRUE(until(page, "document.getElementById('release-notes').hidden", 2s));
    photograph(page, window, "welcome");
    EXPECT_TRUE(fake.paths().empty() || !has(fake.paths(), "/v1/auth/session"));

    // A new account: gamertag, e-mail, consent, then the code sent by mail.
    ASSERT_TRUE(fill_new_account(page, window));
    photograph(page, window, "create");
    press_id(page, window, "create-submit");
    ASSERT_TRUE(wait_step(page, "code")) << step(page) << " " << text(page, "welcome");
    EXPECT_NE(text(page, "code-text").find("ash@example.org"), std::string::npos);
    photograph(page, window, "code");
    type(page, "code-input", fake.code());
    ASSERT_TRUE(wait_step(page, "done")) << step(page);
    EXPECT_EQ(text(page, "done-name"), "Ash");
    photograph(page, window, "done");

    // The account holds this computer's key beside the fake's own device,
    // and the key's proof was checked when it was linked.
    auto accounts = fake.state()["accounts"];
    ASSERT_EQ(accounts.size(), 1u) << accounts.dump();
    ASSERT_EQ(accounts[0]["keys"].size(), 2u);
    const std::string own_key = accounts[0]["keys"][1];
    EXPECT_NE(own_key, fake.key());
    const std::string tag = "#" + std::to_string(accounts[0]["tag"].get<int>());
    EXPECT_EQ(text(page, "done-tag"), tag);
    press(page, window, R"(document.querySelector('[data-step="done"] [data-welcome-close]'))");
    ASSERT_TRUE(until(page, "document.getElementById('welcome').hidden"));
    // The release notes that waited show now.
    ASSERT_TRUE(until(page, "!document.getElementById('release-notes').hidden", 10s));
    press_id(page, window, "release-notes-dismiss");
    EXPECT_TRUE(until(page, "document.getElementById('release-notes').hidden"));

    // The Account view: the name and tag, the e-mail still to verify, both devices.
    page.show(window, "account");
    ASSERT_TRUE(until(page, "document.getElementById('account-email').value === 'ash@example.org'"));
    EXPECT_EQ(text(page, "account-name"), "Ash");
    EXPECT_EQ(text(page, "account-tag"), tag);
    EXPECT_TRUE(until(page, "document.getElementById('account-devices').children.length === 2"));
    EXPECT_TRUE(until(page, "!document.getElementById('account-verify').hidden"));
    photograph(page, window, "view");

    // A new e-mail: the service sends a code to it, and nothing changes until it is typed.
    press_id(page, window, "account-change-email");
    ASSERT_TRUE(wait_step(page, "email"));
    type(page, "new-email", "ash@example.net");
    press(page, window, R"(document.querySelector('form[data-step="email"] [type=submit]'))");
    ASSERT_TRUE(wait_step(page, "code"));
    EXPECT_NE(text(page, "code-text").find("ash@example.net"), std::string::npos);
    EXPECT_EQ(fake.state()["accounts"][0]["email"], "ash@example.org");
    photograph(page, window, "email-code");
    type(page, "code-input", "000000");
    EXPECT_TRUE(until(page, R"(!document.querySelector('form[data-step="code"] [data-step-error]').hidden)"));
    EXPECT_EQ(fake.state()["accounts"][0]["email"], "ash@example.org");
    type(page, "code-input", fake.code());
    ASSERT_TRUE(until(page, "document.getElementById('welcome').hidden"));
    EXPECT_TRUE(until(page, "document.getElementById('account-email').value === 'ash@example.net'"));
    EXPECT_EQ(fake.state()["accounts"][0]["email"], "ash@example.net");
    EXPECT_EQ(fake.state()["accounts"][0]["email_verified"], true);

    // The export asks where to save: cancelled, nothing is written; chosen, the file holds the account.
    const fs::path exported = home / "exported" / "vastrel-account.json";
    fs::create_directories(exported.parent_path());
    press_id(page, window, "account-export");
    ASSERT_TRUE(answer_save_dialog(app, std::nullopt)) << "no save dialog";
    std::this_thread::sleep_for(500ms);
    EXPECT_FALSE(fs::exists(exported));
    press_id(page, window, "account-export");
    ASSERT_TRUE(answer_save_dialog(app, exported)) << "no save dialog";
    json saved;
    for (auto deadline = Clock::now() + tolva::testing::Scaled(20s); !saved.is_object() && Clock::now() < deadline; std::this_thread::sleep_for(100ms)) {
      std::ifstream in(exported);
      saved = json::parse(in, nullptr, false);
    }
    EXPECT_EQ(saved.is_object() ? saved.value("/account/email"_json_pointer, "") : "", "ash@example.net") << saved.dump();
    EXPECT_TRUE(until(page, "document.getElementById('toast').textContent === 'Data saved.'"))
        << text(page, "toast");

    // Deleting asks first; cancelled, nothing is sent.
    auto before = fake.paths().size();
    press_id(page, window, "account-delete");
    ASSERT_TRUE(wait_step(page, "delete"));
    EXPECT_NE(text(page, "delete-text").find("ash@example.net"), std::string::npos);
    photograph(page, window, "delete");
    press(page, window, R"(document.querySelector('form[data-step="delete"] [data-welcome-close]'))");
    ASSERT_TRUE(until(page, "document.getElementById('welcome').hidden"));
    for (const auto& p : paths_from(fake.paths(), before)) EXPECT_FALSE(p.starts_with("/v1/account/delete")) << p;
    EXPECT_EQ(fake.state()["accounts"].size(), 1u);
    // Then asked again and confirmed with the mailed code: the account goes, the welcome returns.
    press_id(page, window, "account-delete");
    ASSERT_TRUE(wait_step(page, "delete"));
    press(page, window, R"(document.querySelector('form[data-step="delete"] [type=submit]'))");
    ASSERT_TRUE(wait_step(page, "code"));
    EXPECT_EQ(fake.state()["accounts"].size(), 1u);
    type(page, "code-input", fake.code());
    ASSERT_TRUE(wait_step(page, "choose"));
    EXPECT_TRUE(fake.state()["accounts"].empty());
  });
}

// The launcher's versions registry names the game: the pages ask the service
// about that title and name this computer's device by it, and the account is
// linked with it. The stand-in keeps its own title id (the built-in
// registry's), which the pages show as another game's.
TEST(AccountWindow, NamesTheGameByTheLaunchersRegistryInItsPagesAndItsRequests) {
  auto registry = versions::Registry::parse("title_id = \"5a10c0de\"\n");
  ASSERT_TRUE(registry) << registry.error();
  std::string others = versions::Registry::bundled().title_id;
  for (auto& c : others) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  ASSERT_NE(others, "5A10C0DE");
  commands::Services services;
  services.known_versions = [r = *registry] { return r; };
  FakeVastrel fake;
  run_against(fake, "tolva-title-window", false, [&](shell::App, Driver& page, const std::string& window,
                                                     const fs::path&) {
    ASSERT_TRUE(wait_step(page, "choose")) << step(page);
    ASSERT_TRUE(fill_new_account(page, window));
    press_id(page, window, "create-submit");
    ASSERT_TRUE(wait_step(page, "code")) << step(page);
    type(page, "code-input", fake.code());
    ASSERT_TRUE(wait_step(page, "done")) << step(page);
    press(page, window, R"(document.querySelector('[data-step="done"] [data-welcome-close]'))");
    ASSERT_TRUE(until(page, "!document.getElementById('release-notes').hidden", 10s));
    press_id(page, window, "release-notes-dismiss");

    page.show(window, "account");
    auto devices = page.poll(R"(return [...document.querySelectorAll("#account-devices .device-info strong")]
                                  .map((e) => e.textContent))",
                             [](const json& v) { return v.is_array() && v.size() == 2; }, 20s);
    EXPECT_EQ(devices, json({"Windows · " + others, "Linux · Dunmere 3"}));
    photograph(page, window, "title");

    auto verified = bodies_of(fake, "/v1/account/verify");
    ASSERT_EQ(verified.size(), 1u);
    EXPECT_EQ(verified[0].value("title_id", ""), "5A10C0DE") << verified[0].dump();
    // Without a game folder the pages ask about the launcher's game; never about another.
    std::vector<json> asked;
    for (auto deadline = Clock::now() + tolva::testing::Scaled(20s); Clock::now() < deadline; std::this_thread::sleep_for(100ms)) {
      asked = bodies_of(fake, "/v1/status");
      if (std::ranges::any_of(asked, [](const json& b) { return b.contains("title_id"); })) break;
    }
    ASSERT_TRUE(std::ranges::any_of(asked, [](const json& b) { return b.contains("title_id"); }))
        << json(asked).dump();
    for (const auto& body : asked) EXPECT_EQ(body.value("title_id", "5A10C0DE"), "5A10C0DE") << body.dump();
  }, std::move(services));
}

constexpr const char* kServiceLine = R"(const line = document.getElementById("vastrel-state");
  return {shown: !line.hidden, state: line.dataset.state ?? "", text: document.getElementById("vastrel-state-text").textContent,
          panel: !document.getElementById("service-panel").hidden, states: window.__states ?? []})";

TEST(AccountWindow, SaysWhenTheServiceGoesAwayAndRecoversWhenItIsBack) {
  FakeVastrel fake({"--adopt"});
  run_against(fake, "tolva-service-window", true, [&](shell::App, Driver& page, const std::string& window, const fs::path&) {
    record_channel_states(page);
    auto line = page.poll(kServiceLine, [](const json& v) { return v["state"] == "ok"; }, 30s);
    ASSERT_EQ(line["state"], "ok") << line.dump();
    EXPECT_EQ(line["text"], "Online") << line.dump();
    for (auto until = Clock::now() + tolva::testing::Scaled(20s); fake.state()["streams"] != 1 && Clock::now() < until;)
      std::this_thread::sleep_for(100ms);
    ASSERT_EQ(fake.state()["streams"], 1) << "the page did not open the event channel";
    photograph(page, window, "service-online");

    // Gone: the page hears the channel close, the line says so, and the page still answers at once.
    fake.away();
    line = page.poll(kServiceLine, [](const json& v) { return v["state"] == "off"; }, 30s);
    ASSERT_EQ(line["state"], "off") << line.dump();
    EXPECT_EQ(line["text"], "Can't reach Vastrel");
    EXPECT_EQ(line["panel"], true);
    EXPECT_NE(std::ranges::find(line["states"], json{{"connected", false}}), line["states"].end()) << line.dump();
    auto asked = Clock::now();
    auto status = page.poll(R"(try { await tolvaShell.core.invoke("vastrel_status", {}); return "answered" }
                               catch (e) { return e?.error ?? String(e) })",
                            [](const json& v) { return v.is_string(); }, 20s);
    EXPECT_EQ(status, "network");
    EXPECT_LT(Clock::now() - asked, 5s) << "a request to a closed port waited";
    photograph(page, window, "service-down");

    // Back: the channel opens again by itself and the line follows.
    fake.back();
    line = page.poll(kServiceLine, [](const json& v) { return v["state"] == "ok"; }, 60s);
    EXPECT_EQ(line["state"], "ok") << line.dump();
    EXPECT_EQ(line["panel"], false);
    EXPECT_EQ(line["states"].back(), json({{"connected", true}})) << line.dump();
    for (auto until = Clock::now() + tolva::testing::Scaled(20s); fake.state()["streams"] != 1 && Clock::now() < until;)
      std::this_thread::sleep_for(100ms);
    EXPECT_EQ(fake.state()["streams"], 1);
  });
}

TEST(AccountWindow, BadAnswersChangeNothingAndTheServicesTextStaysText) {
  FakeVastrel fake({"--adopt"});
  const std::string marked = "<i>Brannoc</i><img src=x>#2210";
  fake.post("/account", {{"email", "ash@example.org"}, {"gamertag", "Ash"}});
  fake.post("/friends", {{"friends", json::array({{{"id", 2}, {"name", marked}, {"favourite", false},
                                                   {"presence", {{"status", "online"}, {"busy", false}}}}})}});
  run_against(fake, "tolva-bad-answers-window", true, [&](shell::App, Driver& page, const std::string& window,
                                                          const fs::path&) {

    // Markup in a name from the service is shown as its characters.
    auto shown = page.poll(R"(const body = document.getElementById("friends-body");
                              return {text: body.textContent, elements: body.querySelectorAll("i, img").length})",
                           [&](const json& v) { return v["text"].get<std::string>().find(marked) != std::string::npos; }, 30s);
    EXPECT_NE(shown["text"].get<std::string>().find(marked), std::string::npos) << shown.dump();
    EXPECT_EQ(shown["elements"], 0) << shown.dump();
    page.poll(R"([...document.querySelectorAll("#friends-body .friend")].pop()?.scrollIntoView({block: "center"}); return true)",
              [](const json&) { return true; }, 5s);
    photograph(page, window, "markup-name");

    page.show(window, "account");
    ASSERT_TRUE(until(page, "document.getElementById('account-email').value === 'ash@example.org'", 30s));
    // Answers of the wrong shape, too big, or sent elsewhere leave the view as it was, with a message.
    struct Bad {
      const char* name;
      json answer;
    };
    const Bad bads[] = {
        {"not a record", {{"body", json::array({1, 2})}}},
        {"wrong types", {{"body", {{"email", 5}, {"devices", "none"}, {"gamertag", {{"a", 1}}}}}}},
        {"huge", {{"huge", 40 << 20}}},
        {"redirect", {{"status", 302}, {"location", "http://elsewhere.invalid/v1/account"}, {"body", ""}}},
    };
    for (const auto& bad : bads) {
      auto answer = bad.answer;
      answer["path"] = "/v1/account";
      fake.answer(answer);
      // Connecting again reads the account after the sign-in.
      page.poll(R"(document.getElementById("toast").classList.remove("is-visible");
                   document.getElementById("toast").textContent = ""; return true)",
                [](const json&) { return true; }, 5s);
      page.poll(R"(document.getElementById("account-retry").click(); return true)", [](const json&) { return true; }, 5s);
      auto after = page.poll(R"(return {email: document.getElementById("account-email").value,
                                        devices: document.getElementById("account-devices").children.length,
                                        toast: document.getElementById("toast").textContent})",
                             [](const json& v) { return !v["toast"].get<std::string>().empty(); }, 30s);
      EXPECT_EQ(after["email"], "ash@example.org") << bad.name << ": " << after.dump();
      EXPECT_EQ(after["devices"], 2) << bad.name;
      EXPECT_EQ(after["toast"], "Something went wrong (server). Try again.") << bad.name;
      if (std::string(bad.name) == "wrong types") photograph(page, window, "bad-answer");
    }
  });
}

}  // namespace
}  // namespace tolva
