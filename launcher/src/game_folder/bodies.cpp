/*
 * Answers three commands by turning a dialog's choice or a path argument into one check against
 * the known versions, sent back as ordered JSON; the dialog commands reply null without a usable
 * path.
 */
#include "game_folder/bodies.h"

#include <filesystem>

#include "game_folder/game_folder.h"

namespace tolva::commands {
namespace {

namespace fs = std::filesystem;
using ordered_json = nlohmann::ordered_json;

Reply check(const Request& r, const fs::path& path) {
  return ordered_json(game_folder::check_folder(path, r.services.known_versions()));
}

// Cancelled, failed and non-local choices all mean nothing usable was chosen.
Reply check_chosen(const Request& r, const shell::DialogAnswer& answer) {
  if (!answer || !*answer) return nullptr;
  auto path = (*answer)->local_path();
  // The outer result and the value inside it can each be empty, so both are tested before the
  // double dereference.
  if (!path || !*path) return nullptr;
  return check(r, **path);
}

}  // namespace

Reply pick_game_folder(Request& r) { return check_chosen(r, r.app.dialogs().pick_folder()); }

Reply pick_game_image(Request& r) {
  shell::DialogOptions options;
  options.filters = {{"Xbox 360 disc image", {"iso"}}};
  return check_chosen(r, r.app.dialogs().pick_file(options));
}

Reply check_game_folder(Request& r) { return check(r, r.arg<std::string>("path")); }

}  // namespace tolva::commands
