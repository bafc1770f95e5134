/*
 * Turns the game into object files ready for linking. translate_and_compile prepares the work
 * folder, runs the code generator, reads the list of sources it wrote, precompiles the common
 * header and hands over to compile_all. There a set of threads takes sources from one shared
 * counter, skips objects whose key still matches and stops claiming work after a failure. The
 * order matters: the header's key goes into each object's key, so the header is settled before the
 * sources. Command lines come from the kit's templates, which fill expands word by word.
 */
#include "builder/compile.h"

#include <atomic>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>

#include "builder/files.h"
#include "builder/keys.h"
#include "builder/text.h"

namespace tolva::builder {
namespace {

namespace fs = std::filesystem;

// Matched as literal text: CMake does not run here, so the variable is never expanded.
constexpr std::string_view kListPrefix = "${CMAKE_CURRENT_LIST_DIR}/";

// Length of the Unicode white space character at s[i], or 0.
std::size_t space_at(std::string_view s, std::size_t i) {
  // Plain char may be signed, and bytes from 0x80 up would then compare as negative numbers.
  unsigned char c = static_cast<unsigned char>(s[i]);
  if (c == ' ' || (c >= 0x09 && c <= 0x0D)) return 1;
  auto rest = s.substr(i);
  static constexpr std::string_view kWide[] = {
      "\xC2\x85", "\xC2\xA0", "\xE1\x9A\x80", "\xE2\x80\xA8", "\xE2\x80\xA9", "\xE2\x80\xAF", "\xE2\x81\x9F",
      "\xE3\x80\x80"};
  for (auto w : kWide)
    if (rest.starts_with(w)) return w.size();
  // U+2000 to U+200A
  if (rest.size() >= 3 && c == 0xE2 && static_cast<unsigned char>(rest[1]) == 0x80 &&
      static_cast<unsigned char>(rest[2]) >= 0x80 && static_cast<unsigned char>(rest[2]) <= 0x8A)
    return 3;
  return 0;
}

// The first failure of a compile run; later ones are dropped.
class FailureSlot {
 public:
  bool failed() {
    std::lock_guard lock(mutex_);
    return text_.has_value();
  }
  void store(std::string text) {
    std::lock_guard lock(mutex_);
    if (!text_) text_ = std::move(text);
  }
  // Moving out of a std::optional leaves it engaged, so failed() stays true afterwards. Called
  // once the workers have been joined.
  std::optional<std::string> take() {
    std::lock_guard lock(mutex_);
    return std::move(text_);
  }

 private:
  std::mutex mutex_;
  std::optional<std::string> text_;
};

std::string error_text(const std::error_code& ec) { return ec.message(); }

}  // namespace

fs::path generated_folder(const fs::path& work) { return work / "generated" / "default"; }

Placeholders base_placeholders(const BuildPaths& paths) {
  return {{"{kit}", path_text(paths.kit)},
          {"{generated}", path_text(generated_folder(paths.work))},
          {"{workdir}", path_text(paths.work)}};
}

std::vector<std::string> fill(const std::vector<std::string>& tmpl, const std::vector<std::string>& cxx,
                              const std::vector<std::string>& objects, const Placeholders& placeholders) {
  std::vector<std::string> out;
  for (const auto& word : tmpl) {
    if (word == "{cxx}") {
      out.insert(out.end(), cxx.begin(), cxx.end());
    } else if (word == "{objects}") {
      out.insert(out.end(), objects.begin(), objects.end());
    } else {
      std::string w = word;
      // Pairs apply one after another, so text put in by an earlier pair is searched again for
      // later names. With the work folder /w, "-I{generated}" becomes "-I/w/generated/default".
      for (const auto& [name, value] : placeholders) replace_all(w, name, value);
      out.push_back(std::move(w));
    }
  }
  return out;
}

// Splits the text at white space instead of parsing CMake: "${CMAKE_CURRENT_LIST_DIR}/a.cpp"
// yields "a.cpp", and words without that prefix or not ending in ".cpp" are passed over.
std::vector<std::string> generated_sources(std::string_view text) {
  std::vector<std::string> sources;
  std::size_t i = 0;
  while (i < text.size()) {
    if (auto n = space_at(text, i)) {
      i += n;
      continue;
    }
    std::size_t start = i;
    while (i < text.size() && space_at(text, i) == 0) ++i;
    auto word = text.substr(start, i - start);
    if (!word.starts_with(kListPrefix)) continue;
    auto rest = word.substr(kListPrefix.size());
    if (!rest.ends_with(".cpp")) continue;
    // Drops a repeat only when it directly follows: a.cpp, a.cpp, b.cpp gives a.cpp, b.cpp.
    if (!sources.empty() && sources.back() == rest) continue;
    sources.emplace_back(rest);
  }
  return sources;
}

// Returns the object paths in the order of `sources`, whichever worker finishes first, because
// they are read from the job list and not from the workers.
std::expected<std::vector<std::string>, BuildError> compile_all(const std::vector<std::string>& sources,
                                                                const fs::path& generated, const fs::path& objects,
                                                                std::string_view pch_key, std::string_view kit_text,
                                                                const fs::path& work, const CompileContext& ctx) {
  struct Job {
    fs::path source, object;
  };
  std::vector<Job> jobs;
  for (const auto& s : sources) {
    fs::path object = objects / s;
    // += appends without a separator and keeps the old extension: "x/a.cpp" gives "x/a.cpp.o".
    object += ".o";
    jobs.push_back({generated / s, std::move(object)});
  }
  const std::uint64_t total = jobs.size();
  const fs::path pch = objects / "tolva_pch.pch";
  // fetch_add gives each index to exactly one worker. The counter runs past the end, since each
  // worker that finds no job left has still advanced it.
  std::atomic<std::size_t> next{0};
  std::atomic<std::uint64_t> finished{0};
  FailureSlot failure;

  auto worker = [&] {
    for (;;) {
      // Checked before a job is claimed, so after a failure the other workers finish the source at
      // hand and then stop.
      if (failure.failed()) return;
      std::size_t index = next.fetch_add(1);
      if (index >= jobs.size()) return;
      const Job& job = jobs[index];
      fs::path depfile = job.object;
      depfile += ".d";

      // A copy for each job: the context's table is shared by all workers and must stay unchanged.
      Placeholders table = ctx.placeholders;
      table.emplace_back("{pch}", path_text(pch));
      table.emplace_back("{source}", path_text(job.source));
      table.emplace_back("{object}", path_text(job.object));
      auto command = fill(ctx.kit.compile.command, ctx.compiler.command, {}, table);
      // Added before the key is computed, so the dependency options are part of the command that
      // key_command sees.
      command.insert(command.end(), {"-MD", "-MF", path_text(depfile)});
      auto command_key = key_command(command, kit_text);

      // This reads the dependency file left by an earlier compile. When no key can be made from
      // it, the object counts as stale and is compiled.
      auto known = object_key(job.source, depfile, generated, command_key, pch_key);
      if (!known || !up_to_date(job.object, *known)) {
        // The compiler writes into the object's folder but does not make it.
        std::error_code ec;
        fs::create_directories(job.object.parent_path(), ec);
        if (ec) {
          failure.store(error_text(ec));
          return;
        }
        if (auto r = ctx.log.run(command, work); !r) {
          failure.store(r.error());
          return;
        }
        // Computed again because the compile has just rewritten the dependency file, and the set
        // of included headers may have changed.
        auto fresh = object_key(job.source, depfile, generated, command_key, pch_key);
        if (!fresh) {
          failure.store("the compiler wrote no dependency file for " + path_text(job.source));
          return;
        }
        // Written only after a successful compile, so a failed one records no new key for its
        // object.
        if (auto w = write_file(key_file(job.object), *fresh); !w) {
          failure.store(error_text(w.error()));
          return;
        }
      }
      // fetch_add returns the old value, hence the + 1. Reused objects count too, so a run without
      // failures reaches total. Workers report without a common lock, so a higher count may arrive
      // before a lower one.
      auto done = finished.fetch_add(1) + 1;
      ctx.events.progress({Phase::compiling, done, total});
    }
  };

  unsigned count = ctx.workers ? ctx.workers : hardware_threads();
  {
    // The inner scope ends by destroying the jthreads, which joins them. Only then are the failure
    // and the jobs read below.
    std::vector<std::jthread> threads;
    try {
      for (unsigned i = 0; i < count; ++i) threads.emplace_back(worker);
    } catch (const std::system_error& e) {
      // Threads already started see this failure at their next check and stop; the scope's end
      // still joins them.
      failure.store(std::string("cannot start a compile worker: ") + e.what());
    }
  }
  if (auto text = failure.take()) return std::unexpected(step_failed(Phase::compiling, std::move(*text), ctx.log.path()));
  std::vector<std::string> out;
  for (const auto& job : jobs) out.push_back(path_text(job.object));
  return out;
}

std::expected<std::vector<std::string>, BuildError> translate_and_compile(const BuildPaths& paths,
                                                                          const fs::path& manifest, const Host& host,
                                                                          const CompileContext& ctx) {
  const fs::path& work = paths.work;
  const fs::path objects = work / "obj";
  const fs::path generated = generated_folder(work);
  const fs::path build_key = objects / "kit-build-key";
  std::error_code ec;

  // Objects of another kit build do not link with this kit: the folder starts afresh when the key differs.
  if (auto kept = read_file(build_key); !kept || *kept != ctx.kit.keys.build) remove_later(objects);
  // remove_later has moved an outdated folder away by now, so this makes an empty one; a folder
  // that was kept is left as it is.
  fs::create_directories(objects, ec);
  if (ec) return std::unexpected(io_error(ec));
  // Recorded before anything is compiled, so an interrupted build leaves its objects beside the
  // key of the kit that made them.
  if (auto w = write_file(build_key, ctx.kit.keys.build); !w) return std::unexpected(io_error(w.error()));

  // The generator reads the manifest of this game version from the work folder.
  fs::copy_file(manifest, work / "tolva_manifest.toml", fs::copy_options::overwrite_existing, ec);
  if (ec) return std::unexpected(io_error(ec));

  // The generator reads the game from work/game: a link to the game folder, or, for a disc
  // image, a folder with the image's executable.
  const fs::path game = work / "game";
  // symlink_status looks at the entry itself. A link to the game folder is therefore removed as a
  // link, without touching the player's files, and a dangling link is still found.
  auto st = fs::symlink_status(game, ec);
  if (fs::exists(st)) {
    if (fs::is_directory(st))
      fs::remove_all(game, ec);
    else
      fs::remove(game, ec);
    if (ec) return std::unexpected(io_error(ec));
  }
  // A missing entry can leave an error in ec, which is no failure here.
  ec.clear();
  // A regular file is taken for a disc image; anything else is linked as a game folder.
  if (fs::is_regular_file(paths.game, ec)) {
    fs::create_directory(game, ec);
    if (ec) return std::unexpected(io_error(ec));
    if (auto r = host.copy_xex_from_image(paths.game, game / "default.xex"); !r)
      return std::unexpected(
          step_failed(Phase::translating, "could not read the disc image: " + r.error(), ctx.log.path()));
  } else {
    // A relative target would be resolved from the link's own folder, not from the current
    // directory, hence the absolute path.
    fs::create_directory_symlink(fs::absolute(paths.game), game, ec);
    if (ec) return std::unexpected(io_error(ec));
  }

  // Generate the code; the list it writes says what to compile.
  ctx.events.progress({Phase::translating, 0, 0});
  // The manifest is named relative to the work folder, where it was copied above.
  std::vector<std::string> generator = {path_text(paths.kit / ctx.kit.codegen.generator), "codegen",
                                        "tolva_manifest.toml"};
  if (auto r = ctx.log.run(generator, work); !r)
    return std::unexpected(step_failed(Phase::translating, r.error(), ctx.log.path()));
  auto list = read_file(generated / "sources.cmake");
  if (!list) return std::unexpected(io_error(list.error()));
  auto sources = generated_sources(*list);
  if (sources.empty())
    return std::unexpected(step_failed(Phase::translating, "codegen listed no sources", ctx.log.path()));

  // The common header, precompiled again only when its key changed.
  ctx.events.progress({Phase::compiling, 0, sources.size()});
  const fs::path header = generated / "tolva_pch.h";
  const fs::path pch = objects / "tolva_pch.pch";
  Placeholders table = ctx.placeholders;
  table.emplace_back("{header}", path_text(header));
  table.emplace_back("{pch}", path_text(pch));
  auto precompile = fill(ctx.kit.compile.precompile, ctx.compiler.command, {}, table);
  const std::string kit_text = path_text(paths.kit);
  // Two keys for one header: check_key covers the command exactly as spelled and decides whether
  // to precompile again, while pch_key covers key_command's form of it and goes into the key of
  // each object.
  auto check_key = key(header, join(precompile, " "), ctx.compiler.label);
  if (!check_key) return std::unexpected(BuildError::io(check_key.error()));
  auto pch_key = key(header, key_command(precompile, kit_text), ctx.compiler.label);
  if (!pch_key) return std::unexpected(BuildError::io(pch_key.error()));
  if (!up_to_date(pch, *check_key)) {
    if (auto r = ctx.log.run(precompile, work); !r)
      return std::unexpected(step_failed(Phase::compiling, r.error(), ctx.log.path()));
    if (auto w = write_file(key_file(pch), *check_key); !w) return std::unexpected(io_error(w.error()));
  }

  // Compile every generated source against that header.
  return compile_all(sources, generated, objects, *pch_key, kit_text, work, ctx);
}

}  // namespace tolva::builder
