// The launcher's self-update as the player's launcher runs it: its commands,
// set-up and updater, with the update endpoint at a loopback server of this
// program that offers a release signed with a key of this run (the player's
// launcher takes only its built-in https endpoint and key).
//   tolva-crash-launcher-update install FOLDER   the command install_update;
//       the restart into the new launcher ends this program ("restarted")
//   tolva-crash-launcher-update start FOLDER     the launcher's next start
//       (its set-up), then the answer of update_state
// FOLDER/install holds the installed launcher: its program, a text
// "tolva-launcher VERSION", is the version that runs.
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include "app/context.h"
#include "app/launcher.h"
#include "shell/headless.h"
#include "shell/tests/update_server.h"

namespace {

namespace fs = std::filesystem;
using namespace tolva;

constexpr const char* kNewVersion = "0.6.15";

std::string installed_version(const fs::path& program) {
  std::ifstream in(program, std::ios::binary);
  std::string word, version;
  in >> word >> version;
  return version;
}

void print(const nlohmann::json& line) { std::cout << line.dump() << '\n' << std::flush; }

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3 || (std::string(argv[1]) != "install" && std::string(argv[1]) != "start")) {
    std::fprintf(stderr, "usage: tolva-crash-launcher-update install|start FOLDER\n");
    return 2;
  }
  const bool install = std::string(argv[1]) == "install";
  const fs::path program = fs::path(argv[2]) / "install" / "tolva-launcher";
  const std::string running = installed_version(program);

  shell::fake_updates::Server server;
  shell::fake_updates::KeyPair key;
  server.offer(kNewVersion,
               shell::fake_updates::package({{"tolva-launcher", std::string("tolva-launcher ") + kNewVersion + "\n"},
                                             {"resources/", ""},
                                             {"resources/kit/kit.json", "{\"kit\":\"new\"}\n"},
                                             {"resources/kit/lib/", ""},
                                             {"resources/kit/lib/libtolva.a", std::string(200000, 'n')},
                                             {"resources/locales/de.json", "{\"play\":\"Spielen\"}\n"}}),
               key, "- Faster builds\n- Quieter");

  auto context = app::build_context(running);
  if (!context) {
    std::fprintf(stderr, "the installed launcher's version cannot be read: %s\n", context.error().c_str());
    return 2;
  }
  if (install) context->plugins["updater"] = {{"endpoints", {server.endpoint()}}, {"pubkey", key.public_text()}};
  shell::Builder builder = app::assemble({}, {}, {.self_update = !install});
  builder.updater().program(program);
  builder.restart_handler([](const fs::path& into, const std::vector<std::string>&) {
    print({{"restarted", into.string()}});
    std::_Exit(0);
  });
  shell::HeadlessShell shell(std::move(builder), std::move(*context));
  if (!shell.setup_result()) {
    std::fprintf(stderr, "the set-up failed: %s\n", shell.setup_result().error().c_str());
    std::_Exit(2);
  }
  auto answer = shell.invoke(install ? "install_update" : "update_state", nlohmann::json::object(), "main",
                             std::chrono::seconds(60));
  if (!answer) {
    std::fprintf(stderr, "no answer: %s\n", answer.error().c_str());
    std::_Exit(2);
  }
  print({{"ok", answer->ok}, {"value", answer->value}});
  std::_Exit(answer->ok ? 0 : 1);
}
