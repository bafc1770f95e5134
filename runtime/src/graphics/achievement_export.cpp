/*
 * Exports a title's achievements as a JSON document with PNG pictures and reports the outcome as
 * one JSON line. Export picks the data source: a given XDBF file is read directly, while otherwise
 * a runtime is started in tool mode to load default.xex and hand out its data. Both routes end in
 * Write, which saves the pictures first, since each record names its picture only if that was
 * saved, and then the document. Failures inside Export and Write go through Fail, which prints an
 * error line and gives the exit code 1.
 */
#include "graphics/achievement_export.h"

#include <unistd.h>

#include <array>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <optional>
#include <system_error>
#include <vector>

#include <fmt/format.h>

#include "common/files.h"
#include "rex/cvar.h"
#include "rex/kernel/kernel.h"
#include "rex/runtime.h"
#include "rex/sdk_flags.h"
#include "rex/system/kernel_state.h"

REX_DEFINE_FLAG(std::string, export_achievements, "", "Tolva",
                "Write the game's achievements (texts in every language and artwork) to this folder and exit "
                "(used by the launcher)");
REX_DEFINE_FLAG(std::string, export_achievements_from, "", "Tolva",
                "With export_achievements: read the achievements from this XDBF file (a downloadable content "
                "package's spa.bin) instead of default.xex");

namespace tolva {
namespace {

namespace fs = std::filesystem;
using rex::system::XLanguage;
using rex::system::util::XdbfGameData;

struct Language {
  XLanguage value;
  std::string_view code;
};
// The order here is the order of the codes in the exported "languages" list and of the keys in
// each text object.
constexpr std::array<Language, 12> kLanguages{{
    {XLanguage::kEnglish, "en"},
    {XLanguage::kJapanese, "ja"},
    {XLanguage::kGerman, "de"},
    {XLanguage::kFrench, "fr"},
    {XLanguage::kSpanish, "es"},
    {XLanguage::kItalian, "it"},
    {XLanguage::kKorean, "ko"},
    {XLanguage::kTChinese, "zh-Hant"},
    {XLanguage::kPortuguese, "pt"},
    {XLanguage::kSChinese, "zh-Hans"},
    {XLanguage::kPolish, "pl"},
    {XLanguage::kRussian, "ru"},
}};

constexpr const char* kDefaultXex = "game:\\default.xex";

// One write, then a flush: the launcher reads the last line that starts with "{".
void PrintLine(std::FILE* result, const std::string& line) {
  std::fwrite(line.data(), 1, line.size(), result);
  std::fflush(result);
}

// Returns the exit code so that callers can report and leave in one statement. The message is
// escaped because it may hold a path with backslashes or quotes.
int Fail(std::FILE* result, std::string_view message) {
  PrintLine(result, "{\"error\":" + achievement_export::JsonString(message) + "}\n");
  return 1;
}

// Length of the valid UTF-8 sequence at the start of `s`, or 0.
std::size_t Utf8Length(std::string_view s) {
  const auto b = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
  // The index is checked before the byte is read, so a sequence cut off by the end of the text
  // counts as invalid and nothing past the end is touched.
  const auto cont = [&](std::size_t i) { return i < s.size() && (b(i) & 0xC0) == 0x80; };
  const unsigned char c = b(0);
  // Lead bytes start at C2: C0 and C1 could only begin overlong forms of ASCII, and 80 to BF are
  // continuation bytes, which fall through to the final 0.
  if (c >= 0xC2 && c <= 0xDF) return cont(1) ? 2 : 0;
  if (c >= 0xE0 && c <= 0xEF) {
    if (!cont(1) || !cont(2)) return 0;
    // The second byte's range depends on the lead: E0 80 80 would be a long form of U+0000, and ED
    // A0 80 would be the surrogate U+D800.
    if ((c == 0xE0 && b(1) < 0xA0) || (c == 0xED && b(1) > 0x9F)) return 0;  // overlong, surrogate
    return 3;
  }
  if (c >= 0xF0 && c <= 0xF4) {
    if (!cont(1) || !cont(2) || !cont(3)) return 0;
    if ((c == 0xF0 && b(1) < 0x90) || (c == 0xF4 && b(1) > 0x8F)) return 0;  // overlong, past U+10FFFF
    return 4;
  }
  return 0;
}

// A file's whole contents written raw; false when the stream reports a failure.
bool WriteFile(const fs::path& path, const std::uint8_t* data, std::size_t size) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  // Closing flushes the stream's buffer, so the check below also catches a write that fails only
  // at that point, for example on a full disk.
  out.close();
  return !out.fail();
}

}  // namespace

bool AchievementExportRequested() { return !FLAGS_export_achievements_storage_().empty(); }

int ExportAchievements(const fs::path& game_data_root) {
  return achievement_export::Export(game_data_root, FLAGS_export_achievements_storage_(),
                                    FLAGS_export_achievements_from_storage_(), stdout);
}

namespace achievement_export {

std::string JsonString(std::string_view text) {
  std::string out = "\"";
  // Each branch advances the index itself, by one byte or by a whole UTF-8 sequence.
  for (std::size_t i = 0; i < text.size();) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c == '\\' || c == '"') {
      out += '\\';
      out += static_cast<char>(c);
      ++i;
    } else if (c < 0x20) {
      out += fmt::format("\\u{:04x}", c);
      ++i;
    } else if (c < 0x80) {
      out += static_cast<char>(c);
      ++i;
    } else if (const std::size_t n = Utf8Length(text.substr(i)); n > 0) {
      out.append(text.substr(i, n));
      i += n;
    } else {
      // Only one byte is consumed, so decoding resumes at the very next one: E2 82 followed by "A"
      // gives two replacement characters and then "A".
      out += "\\ufffd";
      ++i;
    }
  }
  out += '"';
  return out;
}

int Write(const XdbfGameData& data, std::string_view title_id, const fs::path& out, std::FILE* result) {
  std::vector<Language> languages;
  // A language is exported only if the data has a string table for it; the language list and the
  // text objects below both use this filtered list.
  for (const auto& l : kLanguages)
    if (data.GetEntry(rex::system::util::kStringTable, static_cast<std::uint64_t>(l.value))) languages.push_back(l);

  const fs::path icons = out / "icons";
  std::error_code ec;
  // Creates the output folder as well as the icons folder within it; folders that already exist
  // are no error.
  fs::create_directories(icons, ec);
  if (ec) return Fail(result, "cannot create " + icons.string() + ": " + ec.message());

  // Builds one object with a text for each exported language, such as {"en":"...","de":"..."}.
  const auto texts = [&](std::uint16_t id) {
    std::string s = "{";
    for (std::size_t i = 0; i < languages.size(); ++i) {
      if (i) s += ',';
      s += fmt::format("\"{}\":", languages[i].code);
      s += JsonString(data.GetStringTableEntry(languages[i].value, id));
    }
    return s + "}";
  };

  const auto achievements = data.GetAchievements();
  std::string doc = fmt::format("{{\"titleId\":\"{}\",\"languages\":[", title_id);
  for (std::size_t i = 0; i < languages.size(); ++i) doc += fmt::format("{}\"{}\"", i ? "," : "", languages[i].code);
  doc += "],\"achievements\":[";
  for (std::size_t i = 0; i < achievements.size(); ++i) {
    const auto& a = achievements[i];
    // Stays 0 unless the picture is really on disk, so a nonzero "imageId" in the document has a
    // matching PNG file from this run.
    std::uint32_t written_image = 0;
    if (const auto image = data.GetEntry(rex::system::util::kImage, a.image_id); image && image.size > 0) {
      // A picture that cannot be written only costs this record its icon.
      if (WriteFile(icons / fmt::format("{}.png", a.image_id), image.data, image.size)) written_image = a.image_id;
    }
    if (i) doc += ',';
    doc += fmt::format("{{\"id\":{},\"gamerscore\":{},\"flags\":{},\"imageId\":{},\"label\":", a.id, a.gamerscore,
                       a.flags, written_image);
    doc += texts(a.label_id) + ",\"description\":" + texts(a.description_id) +
           ",\"unachieved\":" + texts(a.unachieved_id) + "}";
  }
  doc += "]}\n";

  const fs::path file = out / "achievements.json";
  // Through a temporary file and a rename, so a failed write keeps an earlier export whole.
  if (!common::write_atomically(file, doc)) return Fail(result, "cannot write " + file.string());
  // Doubled braces are literal ones in a fmt format string, so 50 achievements print
  // {"achievements":50}.
  PrintLine(result, fmt::format("{{\"achievements\":{}}}\n", achievements.size()));
  return 0;
}

int Export(const fs::path& game_data_root, const fs::path& out, const fs::path& source, std::FILE* result) {
  if (!source.empty()) {
    // Only a plain file is read: the stream throws on reading a folder.
    std::error_code kind;
    std::ifstream in;
    // Anything but a regular file leaves the stream unopened and the byte vector empty.
    if (fs::is_regular_file(source, kind)) in.open(source, std::ios::binary);
    std::vector<std::uint8_t> bytes;
    // The iterator reads from the stream's buffer and does not set its end-of-file state, so the
    // test of the stream below is not tripped by simply reaching the end.
    if (in) bytes.assign(std::istreambuf_iterator<char>(in), {});
    const XdbfGameData data(bytes.data(), bytes.size());
    if (!in || in.bad() || data.empty()) return Fail(result, source.string() + " has no achievement data");
    return Write(data, "", out, result);
  }

  std::error_code ec;
  // With an error code passed in, a failing lookup counts as a missing path instead of throwing.
  if (game_data_root.empty() || !fs::exists(game_data_root, ec))
    return Fail(result, "game_data_root is neither a folder nor a disc image");

  rex::Runtime runtime(game_data_root);
  rex::RuntimeConfig config;
  config.kernel_init = rex::kernel::InitializeKernel;
  config.tool_mode = true;
  // The order matters: the kernel hook must be in the configuration before Setup, and the title's
  // data is there to query only once the image is loaded.
  if (rex::XFailed(runtime.Setup(std::move(config)))) return Fail(result, "the runtime could not start");
  if (rex::XFailed(runtime.LoadXexImage(kDefaultXex))) return Fail(result, "default.xex could not be loaded");
  const XdbfGameData& data = runtime.kernel_state()->title_xdbf();
  if (data.empty()) return Fail(result, "default.xex has no achievement data");
  // The title id is padded to eight uppercase hex digits, so 0x4D53 would become "00004D53".
  return Write(data, fmt::format("{:08X}", runtime.kernel_state()->title_id()), out, result);
}

}  // namespace achievement_export
}  // namespace tolva
