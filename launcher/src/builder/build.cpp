#include "builder/build.h"

#include <fmt/format.h>
#include <unistd.h>

#include "builder/compile.h"
#include "builder/files.h"
#include "builder/guard.h"
#include "builder/keys.h"
#include "builder/kit.h"
#include "builder/log.h"
#include "builder/state.h"
#include "builder/text.h"
#include "common/paths.h"

namespace tolva::builder {

std::atomic<bool> BUILDING{false};

namespace {

namespace fs = std::filesystem;

constexpr std::string_view kPlayerFiles[] = {"tolva.toml", "logs"};

// "R/" names the folder R: without this its sibling would become "R/.next"
// inside it, and object paths would never lie "inside" "W/".
fs::path without_trailing_slash(fs::path p) {
  while (!p.has_filename() && p.has_relative_path()) p = p.parent_path();
  return p;
}

fs::path with_extension(const fs::path& runtime, std::string_view ext) {
  fs::path p = without_trailing_slash(runtime);
  p.replace_extension(ext);
  return p;
}

bool present(const fs::path& p) {
  std::error_code ec;
  return fs::exists(fs::symlink_status(p, ec));
}

// The old folder goes only once the player's files are out of it, so a move
// that failed is tried again by the next recovery instead of losing them.
void remove_old(const fs::path& old) {
  for (auto name : kPlayerFiles)
    if (present(old / name)) return;
  std::error_code ec;
  fs::remove_all(old, ec);
}

// The player's files come back from the old folder; a copy the kit staged
// under the same name gives way, or the old folder could never go and every
// later swap would fail on it.
void take_player_files(const fs::path& old, const fs::path& runtime) {
  for (auto name : kPlayerFiles) {
    std::error_code ec;
    if (present(old / name) && present(runtime / name)) fs::remove_all(runtime / name, ec);
  }
  move_player_files(old, runtime);
  remove_old(old);
}

// No empty, "." or ".." name: such a path names the same as its text says.
bool plain(std::string_view p) {
  return !p.empty() && p.front() != '.' && p.back() != '/' && p.find("//") == std::string_view::npos &&
         p.find("/.") == std::string_view::npos;
}

// Object paths inside the work folder, relative to it.
std::vector<std::string> relative_objects(const std::vector<std::string>& objects, const fs::path& work) {
  std::vector<std::string> out;
  const std::string prefix = work.native() + "/";
  const bool plain_work = plain(work.native());
  for (const auto& o : objects) {
    // The build's own objects (thousands) are the work folder's text and a
    // plain relative path.
    if (plain_work && o.starts_with(prefix) && plain(std::string_view(o).substr(prefix.size()))) {
      out.push_back(o.substr(prefix.size()));
      continue;
    }
    const fs::path p(o), relative = p.lexically_relative(work);
    if (!common::is_inside(p, work) || relative == ".") continue;
    out.push_back(path_text(relative));
  }
  return out;
}

std::expected<void, BuildError> stage(const Kit& kit, const fs::path& kit_dir, const fs::path& next) {
  for (const auto& entry : kit.stage) {
    fs::path from = kit_dir / entry.from;
    fs::path to = next / entry.to;
    std::error_code ec;
    fs::create_directories(to.parent_path(), ec);
    if (ec) return std::unexpected(io_error(ec));
    if (entry.kind == "directory") {
      if (auto r = copy_tree(from, to); !r) return std::unexpected(io_error(r.error()));
    } else {
      fs::copy_file(from, to, fs::copy_options::overwrite_existing, ec);
      if (ec) return std::unexpected(io_error(ec));
    }
  }
  return {};
}

std::size_t words_size(const std::vector<std::string>& words) {
  std::size_t n = 0;
  for (const auto& w : words) n += w.size() + 1 + sizeof(char*);
  return n;
}

// The words of a response file as clang reads them on this platform: a
// backslash takes the next byte as it is.
std::string response_text(const std::vector<std::string>& words) {
  std::string out;
  for (const auto& w : words) {
    for (char c : w) {
      if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f' || c == '\\' || c == '"' ||
          c == '\'')
        out += '\\';
      out += c;
    }
    out += '\n';
  }
  return out;
}

// A game of thousands of objects under a long work folder path can pass
// what one command line may hold; the linker then reads them from a file.
std::expected<std::vector<std::string>, BuildError> link_command(const Kit& kit, const toolchain::Compiler& compiler,
                                                                 const std::vector<std::string>& inputs,
                                                                 const Placeholders& table, const fs::path& work,
                                                                 std::size_t limit) {
  auto command = fill(kit.link.command, compiler.command, inputs, table);
  if (!limit) {
    const long system = ::sysconf(_SC_ARG_MAX);
    limit = system > 0 ? static_cast<std::size_t>(system) / 4 : 32768;
  }
  if (words_size(command) <= limit) return command;
  const fs::path file = work / "link.rsp";
  if (auto w = replace_file(file, response_text(inputs)); !w) return std::unexpected(io_error(w.error()));
  return fill(kit.link.command, compiler.command, {"@" + path_text(file)}, table);
}

std::expected<void, BuildError> build_inner(const BuildPaths& paths, const fs::path& manifest,
                                            std::string_view xex_sha256, BuildEvents& events, const Host& host) {
  events.progress({Phase::preparing, 0, 0});
  auto compiler = host.compiler ? host.compiler() : std::nullopt;
  if (!compiler) return std::unexpected(BuildError::of(BuildError::Kind::noCompiler));
  auto kit = read_kit(paths.kit);
  if (!kit) return std::unexpected(kit.error());

  // Only the file name picks the kit's manifest.
  auto name = manifest.filename();
  fs::path manifest_source = paths.kit / kit->codegen.manifests / name;
  std::error_code ec;
  if (name.empty() || !fs::is_regular_file(manifest_source, ec))
    return std::unexpected(BuildError::of(BuildError::Kind::unsupportedGame));

  const fs::path& work = paths.work;
  fs::create_directories(work, ec);
  if (ec) return std::unexpected(io_error(ec));
  if (auto available = host.free_space ? host.free_space(work) : std::nullopt; available && *available < kNeededSpace)
    return std::unexpected(BuildError::not_enough_space(*available / 1048576));

  auto log = Log::create(work / "build.log");
  if (!log) return std::unexpected(BuildError::io(log.error()));
  (*log)->write(fmt::format("Kit {} ({}), {}\n", kit->revision, kit->platform, compiler->label));

  // Whether thousands of objects are still there matters only when nothing
  // else already asks for a full build.
  auto previous = read_state(work);
  auto kind = update_kind(previous, kit->keys, xex_sha256, compiler->label, true);
  if (kind != UpdateKind::full)
    kind = update_kind(previous, kit->keys, xex_sha256, compiler->label, objects_kept(work, *previous));

  Placeholders placeholders = base_placeholders(paths);
  CompileContext ctx{*kit, *compiler, placeholders, **log, events, host.workers};
  std::vector<std::string> objects;
  if (kind == UpdateKind::full) {
    (*log)->write("Building the generated code\n");
    auto compiled = translate_and_compile(paths, manifest_source, host, ctx);
    if (!compiled) return std::unexpected(compiled.error());
    objects = std::move(*compiled);
  } else {
    (*log)->write("Linking the kept objects again\n");
    for (const auto& o : previous->objects) objects.push_back(path_text(work / o));
  }

  events.progress({Phase::linking, 0, 0});
  const fs::path next = next_folder(paths.runtime);
  fs::remove_all(next, ec);
  fs::create_directories(next, ec);
  if (ec) return std::unexpected(io_error(ec));

  auto inputs = link_inputs(objects);
  for (const auto& host_object : kit->link.host_objects) inputs.push_back(path_text(paths.kit / host_object));
  Placeholders link_table = placeholders;
  // The program takes its name last, once the folder is whole: a folder with
  // "tolva" in it is one the next start may install (recover).
  const fs::path linked = next / "tolva.linked";
  link_table.emplace_back("{output}", path_text(linked));
  auto link = link_command(*kit, *compiler, inputs, link_table, work, host.command_line_limit);
  if (!link) return std::unexpected(link.error());
  if (auto r = (*log)->run(*link, work); !r)
    return std::unexpected(step_failed(Phase::linking, r.error(), (*log)->path()));
  // The linker's own temporaries go: one whose rename failed was copied into
  // place and stays behind, as big as the program.
  std::vector<fs::path> strays;
  for (fs::directory_iterator it(next, ec), end; !ec && it != end; it.increment(ec))
    if (it->path() != linked) strays.push_back(it->path());
  for (const auto& stray : strays) fs::remove_all(stray, ec);
  if (auto r = stage(*kit, paths.kit, next); !r) return r;
  fs::rename(linked, next / "tolva", ec);
  if (ec) return std::unexpected(io_error(ec));

  events.progress({Phase::installing, 0, 0});
  if (auto r = install(next, paths.runtime); !r) return r;

  BuildState record{kit->revision, kit->keys, std::string(xex_sha256), compiler->label,
                    relative_objects(objects, work)};
  if (auto r = write_state(work, record); !r) return r;
  remove_later(generated_folder(work));
  (*log)->write("Installed.\n");
  return {};
}

}  // namespace

fs::path next_folder(const fs::path& runtime) { return with_extension(runtime, "next"); }
fs::path old_folder(const fs::path& runtime) { return with_extension(runtime, "old"); }
fs::path lock_file(const fs::path& runtime) { return with_extension(runtime, "lock"); }

std::expected<void, BuildError> build(const BuildPaths& paths, const fs::path& manifest, std::string_view xex_sha256,
                                      BuildEvents& events, std::atomic<bool>& busy, const Host& host) {
  if (busy.exchange(true)) return std::unexpected(BuildError::of(BuildError::Kind::alreadyRunning));
  struct Release {
    std::atomic<bool>& flag;
    ~Release() { flag.store(false); }
  } release{busy};
  BuildPaths folders = paths;
  for (fs::path* p : {&folders.kit, &folders.game, &folders.work, &folders.runtime}) *p = without_trailing_slash(*p);
  // Another process's build, install or game: refused before anything is touched.
  auto guard = RuntimeGuard::take(folders.runtime);
  if (!guard && guard.error().busy) return std::unexpected(BuildError::of(BuildError::Kind::alreadyRunning));
  if (!guard) return std::unexpected(BuildError::io(guard.error().text));
  try {
    return build_inner(folders, manifest, xex_sha256, events, host);
  } catch (const std::exception& e) {
    // Allocation failures and the like: the build fails, the launcher goes on.
    return std::unexpected(BuildError::io(e.what()));
  }
}

std::expected<void, BuildError> install(const fs::path& next, const fs::path& runtime) {
  const fs::path old = old_folder(runtime);
  std::error_code ec;
  // An install cut short before: the old program comes back (this one's next replaces it below).
  if (!present(runtime) && present(old)) fs::rename(old, runtime, ec);
  if (present(runtime) && present(old)) take_player_files(old, runtime);
  if (present(runtime)) {
    fs::rename(runtime, old, ec);
    if (ec) return std::unexpected(io_error(ec));
  }
  fs::rename(next, runtime, ec);
  if (ec) return std::unexpected(io_error(ec));
  take_player_files(old, runtime);
  return {};
}

void recover(const fs::path& runtime) {
  const fs::path next = next_folder(runtime);
  const fs::path old = old_folder(runtime);
  // Nothing cut short: a launcher that starts beside a playing one holds nothing.
  if (!present(next) && !present(old)) return;
  // Held elsewhere: an install under way there, which this must not undo.
  auto guard = RuntimeGuard::take(runtime);
  if (!guard && guard.error().busy) return;
  std::error_code ec;
  if (!present(runtime) && fs::is_regular_file(fs::symlink_status(next / "tolva", ec))) fs::rename(next, runtime, ec);
  if (!present(runtime) && present(old)) fs::rename(old, runtime, ec);
  if (present(runtime) && present(old)) take_player_files(old, runtime);
}

void move_player_files(const fs::path& from, const fs::path& to) {
  for (auto name : kPlayerFiles) {
    std::error_code ec;
    if (present(from / name) && !present(to / name)) fs::rename(from / name, to / name, ec);
  }
}

}  // namespace tolva::builder
