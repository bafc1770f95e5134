/*
 * Makes the script patch in one run: it reads two game packages from a folder or a disc image,
 * picks the full add-on patch, a characters-only patch or none by the installed content, and
 * updates the output folder. RunPatchMaker does this from a MakerRun, which MakeDlcPatch fills
 * from the program's flags. The built bytes are read back and compared with the tables before the
 * output folder is touched. Results and failures both go through Report as one JSON line, with 0
 * returned for success and 1 for failure.
 */
#include "patch/maker.h"

#include <algorithm>
#include <fstream>
#include <iostream>
#include <iterator>
#include <memory>
#include <set>

#include "dlc/achievements.h"
#include "dlc/characters.h"
#include "dlc/lzx.h"
#include "log/log.h"
#include "patch/builder.h"
#include "rex/cvar.h"
#include "rex/filesystem/disc_image_device.h"
#include "rex/logging.h"
#include "rex/sdk_flags.h"

// Empty, the default, means that no patch run is requested; DlcPatchRequested tests just that.
REX_DEFINE_FLAG(std::string, make_dlc_patch, "", "Tolva",
                "Write Tolva's script patch for Ashen Veil, made from the game files, into this "
                "folder and exit (used by the launcher)",
                .lifecycle(::rex::cvar::Lifecycle::kHotReload));

namespace tolva::dlc {
namespace {

namespace fs = std::filesystem;

// The script patch writer keeps the engine patch to itself in this build.
constexpr bool kWithEngine = false;

constexpr LogPrefix kDlc{"[Tolva DLC]"};

// Sends the same JSON to the log and to the stream, flushes it so that a waiting reader gets the
// line at once, and hands back exit_code so that callers can return the call directly.
int Report(std::ostream& out, const std::string& json, int exit_code) {
  Info(kDlc, "Script patch: {}", json);
  out << (json + "\n");
  out.flush();
  return exit_code;
}

// The message may hold quotes or the backslashes of a path, so it goes through JsonString to keep
// the line valid JSON.
int Fail(std::ostream& out, const std::string& message) {
  return Report(out, "{\"ok\":false,\"error\":" + JsonString(message) + "}", 1);
}

// An existing empty file gives empty bytes, which is not the same as nothing.
std::optional<Bytes> ReadFile(const fs::path& path) {
  // A folder of that name opens, and reads as nothing.
  std::error_code ec;
  if (!fs::is_regular_file(path, ec)) return std::nullopt;
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  Bytes b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) return std::nullopt;
  return b;
}

// Compares plain ASCII ranges, so the answer does not depend on the locale. The scan in
// InstalledCharacterValues ends a value with this test, and JsonList relies on it to leave out
// escaping.
bool IsValueChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// Values come from the scan below, which admits only these characters.
std::string JsonList(const std::vector<std::string>& values) {
  std::string s = "[";
  for (std::size_t i = 0; i < values.size(); ++i) {
    for (char c : values[i])
      if (!IsValueChar(c)) throw FormatError{"a character value holds an unexpected byte"};
    s += (i ? ",\"" : "\"") + values[i] + "\"";
  }
  return s + "]";
}

// Compares the bare export name, without its owner.
bool HasExport(const ue3::Patch& p, const std::string& name) {
  return std::any_of(p.exports.begin(), p.exports.end(), [&](const ue3::PatchExport& e) { return e.name == name; });
}

// The patch's enum may hold further values; only those in e.added are looked for, in any order.
bool HasEnum(const ue3::Patch& p, const EnumShape& e) {
  return std::any_of(p.enums.begin(), p.enums.end(), [&](const ue3::PatchEnum& pe) {
    return pe.name == e.name && std::all_of(e.added.begin(), e.added.end(), [&](const std::string& v) {
             return std::find(pe.values.begin(), pe.values.end(), v) != pe.values.end();
           });
  });
}

// What the written patch lacks of the tables it was built from, read back
// from its bytes; empty when it has all. The add-on's patch needs every
// table, so empty tables are a lack too, not an empty success.
std::string Lacks(const Bytes& bytes, const Tables& t, bool add_on) {
  const ue3::Patch p = ue3::Patch::Read(bytes);
  for (const EnumShape& e : t.enums)
    if ((add_on || Builder::IsCharacterEnum(e)) && !HasEnum(p, e)) return "the values of " + e.name;
  // A characters-only patch is judged by its character enums alone, as the checks below ask for
  // classes and functions that only the add-on's patch carries.
  if (!add_on) return "";
  const std::pair<const char*, bool> tables[] = {
      {"new classes", t.classes.empty()},   {"members", t.members.empty()},
      {"functions", t.functions.empty()},   {"states", t.states.empty()},
      {"enum values", t.enums.empty()},     {"script edits", t.scripts.empty()},
      {"default edits", t.default_edits.empty()},
  };
  for (const auto& [what, empty] : tables)
    if (empty) return "the add-on's " + std::string(what);
  for (const ClassShape& c : t.classes) {
    // A class counts as present only together with its default object, which Builder::NewClass
    // exports under the Default__ prefix.
    if (!HasExport(p, c.name) || !HasExport(p, "Default__" + c.name)) return "the class " + c.name;
    for (const FunctionShape& f : c.functions)
      if (!HasExport(p, f.name)) return "the function " + c.name + "." + f.name;
    for (const auto& [state, script] : c.states)
      if (!HasExport(p, state)) return "the state " + c.name + "." + state;
  }
  for (const auto& [owner, prop] : t.members)
    if (!HasExport(p, prop.name)) return "the member " + owner + "." + prop.name;
  for (const FunctionShape& f : t.functions)
    if (!HasExport(p, f.name)) return "the function " + f.owner + "." + f.name;
  for (const StateShape& s : t.states)
    if (!HasExport(p, s.name)) return "the state " + s.owner + "." + s.name;
  for (const ScriptShape& s : t.scripts) {
    // Patch scripts are keyed with the package in front and a colon in place of the first dot: in
    // package DunGame, "A.B" is looked up as "DunGame.A:B", and "A.B.C" as "DunGame.A:B.C".
    const std::string path = p.package + "." + s.path.substr(0, s.path.find('.')) + ":" +
                             s.path.substr(s.path.find('.') + 1);
    if (std::none_of(p.scripts.begin(), p.scripts.end(), [&](const ue3::PatchScript& ps) { return ps.path == path; }))
      return "the script of " + s.path;
  }
  for (const DefaultEdit& d : t.default_edits)
    if (std::none_of(p.defaults.begin(), p.defaults.end(),
                     [&](const auto& def) { return def.first == "Default__" + d.owner; }))
      return "the defaults of " + d.owner;
  return "";
}

}  // namespace

std::string JsonString(const std::string& text) {
  static const char* kHex = "0123456789abcdef";
  std::string s = "\"";
  // The loop has no step of its own, since each branch moves i by the number of bytes it used up,
  // from one to four.
  for (std::size_t i = 0; i < text.size();) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c == '\\' || c == '"') {
      s += '\\';
      s += static_cast<char>(c);
      ++i;
    } else if (c < 0x20) {
      s += "\\u00";
      s += kHex[c >> 4];
      s += kHex[c & 15];
      ++i;
    } else if (c < 0x80) {
      s += static_cast<char>(c);
      ++i;
    } else {
      // A well-formed UTF-8 sequence is copied; any other byte would make the line invalid JSON.
      std::size_t len = c >= 0xF0 && c <= 0xF4 ? 4 : c >= 0xE0 ? 3 : c >= 0xC2 && c <= 0xDF ? 2 : 0;
      // Bytes from F5 up also pass the E0 test above and would count as three-byte leads, so their
      // length is put back to 0.
      if (c >= 0xF5) len = 0;
      // The length is checked against the end of the text first, so the loop below never reads
      // past it.
      bool ok = len > 0 && i + len <= text.size();
      for (std::size_t k = 1; ok && k < len; ++k)
        ok = (static_cast<unsigned char>(text[i + k]) & 0xC0) == 0x80;
      // The second byte is limited further for two leads: after E0, a value below A0 would be an
      // overlong form, and after ED, a value from A0 up would encode a surrogate.
      if (ok && len == 3) {
        const auto c1 = static_cast<unsigned char>(text[i + 1]);
        ok = !(c == 0xE0 && c1 < 0xA0) && !(c == 0xED && c1 >= 0xA0);
      }
      // Likewise for four bytes: F0 followed by less than 90 is overlong, and F4 followed by 90 or
      // more lies above U+10FFFF.
      if (ok && len == 4) {
        const auto c1 = static_cast<unsigned char>(text[i + 1]);
        ok = !(c == 0xF0 && c1 < 0x90) && !(c == 0xF4 && c1 >= 0x90);
      }
      if (ok) {
        s.append(text, i, len);
        i += len;
      } else {
        // Only one byte is given up, and the scan goes on at the next. A text that ends in the
        // cut-off sequence E2 82 thus yields two replacement characters.
        s += "\\ufffd";
        ++i;
      }
    }
  }
  return s + "\"";
}

std::vector<std::string> InstalledCharacterValues(const fs::path& save_root) {
  if (save_root.empty()) return {};
  const fs::path content = save_root / "0000000000000000" / kTitleFolder / "00000002";
  // The set gives the sorted order and drops a value that several packages name.
  std::set<std::string> values;
  std::error_code ec;
  // The error_code forms keep a missing content folder from throwing: the loop then does not run
  // and the list is empty. An error while stepping ends the scan with what was found so far.
  for (fs::directory_iterator it(content, ec), end; !ec && it != end; it.increment(ec)) {
    std::ifstream in(it->path() / "Xbox360-DunGame.ini", std::ios::binary);
    if (!in) continue;
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::erase(text, '\0');  // UTF-16 text of ASCII becomes plain ASCII
    const std::string key = "ProfileId=";
    // Finds each key in the file, and the value runs up to the first character that IsValueChar
    // refuses. "ProfileId=DAVI_1" followed by a line end gives DAVI_1; values without one of the
    // two prefixes are passed over.
    for (std::size_t p = text.find(key); p != std::string::npos; p = text.find(key, p + key.size())) {
      std::size_t e = p + key.size();
      while (e < text.size() && IsValueChar(text[e])) ++e;
      const std::string v = text.substr(p + key.size(), e - p - key.size());
      if (v.starts_with("RUVA_") || v.starts_with("DAVI_")) values.insert(v);
    }
  }
  return {values.begin(), values.end()};
}

// Null out and tables fall back to std::cout and AshenVeilTables. Reading, building and checking
// all come before the first change to the output folder, so a failure in them leaves the earlier
// files as they were.
int RunPatchMaker(const MakerRun& run) {
  std::ostream& out = run.out ? *run.out : std::cout;
  const Tables& tables = run.tables ? *run.tables : AshenVeilTables();
  try {
    std::optional<DiscReader> disc;
    std::error_code ec;
    // A regular file as the game root is taken for a disc image, and anything else for an
    // extracted folder. An unset open_disc fails the run here, just like an image that cannot be
    // opened.
    if (fs::is_regular_file(run.game_data_root, ec)) {
      if (run.open_disc) disc = run.open_disc(run.game_data_root);
      if (!disc) return Fail(out, "the game's disc image could not be read");
    }
    const fs::path cooked = run.game_data_root / "DunGame" / "CookedXbox360";
    auto read = [&](const std::string& name) -> std::optional<Bytes> {
      std::optional<Bytes> raw =
          disc ? (*disc)("DunGame\\CookedXbox360\\" + name) : ReadFile(cooked / name);
      if (!raw) return std::nullopt;
      return DecompressChunk(*raw);
    };
    std::optional<Bytes> script_bytes = read("DunGame.xxx");
    if (!script_bytes) return Fail(out, "DunGame.xxx is missing or could not be read");
    std::optional<Bytes> engine_bytes = read("Engine.xxx");
    if (!engine_bytes) return Fail(out, "Engine.xxx is missing or could not be read");

    const std::vector<std::string> characters = InstalledCharacterValues(run.save_root);
    std::string kind = "none";
    Bytes script_patch;
    Bytes engine_patch;
    CharacterSort sort;
    try {
      const Package script(std::move(*script_bytes));
      const Package engine(std::move(*engine_bytes));
      // Each job gets a Builder of its own, because a Builder collects what is added to it. The
      // two packages stay alive for all of them.
      sort = Builder(script, engine, "DunGame").SortCharacters(characters, tables);
      // Without a save root there is nowhere to look for installed content, so the full add-on
      // patch is built.
      const bool add_on = run.save_root.empty() ||
                          (run.find_add_on && !run.find_add_on(run.save_root).empty());
      if (add_on) {
        kind = "ashen_veil";
        script_patch = Builder(script, engine, "DunGame").Build(tables);
        // This is built and its size reported even while kWithEngine keeps it from being written,
        // so an error here fails the run too.
        engine_patch = Builder(engine, engine, "Engine").BuildEngine(tables);
      } else if (!sort.added.empty()) {
        // With no add-on and no character to add, kind stays "none" and script_patch stays empty,
        // which still counts as success.
        kind = "characters";
        script_patch = Builder(script, engine, "DunGame").BuildCharacters(tables);
      }
      if (!script_patch.empty()) {
        if (const std::string lack = Lacks(script_patch, tables, add_on); !lack.empty())
          return Fail(out, "the patch made lacks " + lack + ", so none is written");
      }
    } catch (const FormatError& e) {
      return Fail(out, "these game files do not have what the patch needs: " + e.what);
    }

    // An unknown character is only warned about and listed in the result; it does not stop the
    // run.
    for (const std::string& v : sort.unknown)
      Warn(kDlc,
           "An installed package names the character {}, which neither the game nor the patch has: choosing it "
           "gives the first character",
           v);

    const fs::path folder = run.output / "DunGame" / "Patches";
    fs::create_directories(folder, ec);
    if (ec) return Fail(out, "cannot create " + folder.string());
    const auto file = [&](const std::string& pkg, const char* ext) {
      return folder / ("ScriptPatch_" + pkg + ext);
    };
    // Removes the files of a package that gets no patch this time, so that one from an earlier run
    // does not stay in use. The error code is ignored, as the files are often absent.
    for (const auto& [pkg, keeps] : {std::pair<std::string, bool>{"DunGame", !script_patch.empty()},
                                     std::pair<std::string, bool>{"Engine", kWithEngine}}) {
      if (keeps) continue;
      fs::remove(file(pkg, ".bin"), ec);
      fs::remove(file(pkg, ".bin_us"), ec);
    }
    for (const auto& [pkg, patch] : {std::pair<std::string, const Bytes*>{"DunGame", &script_patch},
                                     std::pair<std::string, const Bytes*>{"Engine", &engine_patch}}) {
      if (patch->empty() || (pkg == "Engine" && !kWithEngine)) continue;
      // The companion file holds the size of the patch before PackStored, as decimal text: a patch
      // of 1234 bytes gives "1234" and a line end.
      const std::string size = std::to_string(patch->size()) + "\r\n";
      // Each file goes through a temporary and a rename, so a failed run
      // leaves the earlier files whole.
      auto bin = ue3::WriteFileReplacing(file(pkg, ".bin"), PackStored(*patch));
      // If the .bin could not be written, its failure is passed on and the size file is not tried.
      auto us = bin ? ue3::WriteFileReplacing(file(pkg, ".bin_us"), Bytes(size.begin(), size.end()))
                    : bin;
      if (!bin || !us) return Fail(out, "cannot write the patch into " + folder.string());
    }

    Info(kDlc, "Script patch: {} ({} bytes; {} character values the packages name, {} added by the patch, {} unknown)",
         kind, script_patch.size(), characters.size(), sort.added.size(), sort.unknown.size());
    return Report(out,
                  "{\"ok\":true,\"kind\":\"" + kind + "\",\"patch_size\":" +
                      std::to_string(script_patch.size()) + ",\"engine_patch_size\":" +
                      std::to_string(engine_patch.size()) + ",\"characters\":" + JsonList(characters) +
                      ",\"unknown_characters\":" + JsonList(sort.unknown) + "}",
                  0);
  } catch (const FormatError& e) {
    // FormatError keeps its text in a data member named what, not in a function as std::exception
    // does, so it needs its own handler.
    return Fail(out, e.what);
  } catch (const std::exception& e) {
    return Fail(out, e.what());
  }
}

bool DlcPatchRequested() { return !FLAGS_make_dlc_patch_storage_().empty(); }

// Leaves out and tables null, so the run prints to std::cout and uses the built-in tables.
int MakeDlcPatch(const fs::path& game_data_root) {
  MakerRun run;
  run.output = FLAGS_make_dlc_patch_storage_();
  run.game_data_root = game_data_root;
  run.save_root = FLAGS_user_data_root_storage_();
  run.find_add_on = FindAshenVeilPackage;
  run.open_disc = [](const fs::path& image) -> std::optional<DiscReader> {
    // The returned reader shares ownership of the device, which keeps the image open for as long
    // as a copy of the reader exists. A unique_ptr would not do, since std::function needs a
    // copyable callable.
    auto disc = std::make_shared<rex::filesystem::DiscImageDevice>("", image);
    if (!disc->Initialize()) return std::nullopt;
    return DiscReader([disc](const std::string& path) -> std::optional<ue3::Bytes> {
      ue3::Bytes bytes;
      if (!rex::filesystem::ReadEntry(disc->ResolvePath(path), bytes)) return std::nullopt;
      return bytes;
    });
  };
  return RunPatchMaker(run);
}

}  // namespace tolva::dlc
