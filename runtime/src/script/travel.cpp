// Rewrites a campaign travel URL in guest memory before the engine acts on
// it: no listen server unless this machine hosts a System Link session, and
// a campaign start goes to the add-on campaign's first chapter when that
// campaign was chosen.
#include <cctype>
#include <cstdint>
#include <string>

#include <fmt/format.h>

#include "log/log.h"
#include "rex/logging.h"
#include "rex/memory/endian.h"
#include "rex/ppc/context.h"
#include "script/hooks.h"
#include "script/reflection.h"
#include "script/state.h"
#include "script/vastrel.h"

// PatchTravelURL calls it with the array's address in r3, the wanted element count in r4 and the
// element size in bytes in r5.
REX_GUEST_IMPORT(sub_822B0E30);  // reallocates a guest dynamic array

namespace tolva::script {
namespace {

// Byte offsets in an FString: the characters' address is at 0, the count of units with the
// terminator at 4, the capacity in units at 8.
constexpr std::uint32_t kStringCount = 4;
constexpr std::uint32_t kStringCapacity = 8;
// No URL the game travels to comes near this; a larger count is not a URL.
constexpr std::uint32_t kMaxUrlUnits = 0x4000;
constexpr int kLastMainChapter = 30;
constexpr const char* kFirstAddOnChapter = "31";
constexpr std::string_view kLoadCheckpoint = "?loadcheckpoint";

// An option ends at the end of the URL or at the next separator, so "?listener" and "?listen=1" do
// not count as listen.
bool EndsListenOption(const std::string& url, std::size_t at) {
  return at >= url.size() || url[at] == '?' || url[at] == '&' || url[at] == '#';
}

// Finds options in a lowercase copy and makes each edit in both strings, so that an index into one
// fits the other. The word counts only after '?' or '&', so a map called "listen" stays.
void DropListenOptions(std::string& url) {
  std::string lower = Lower(url);
  std::size_t at = lower.find("listen");
  while (at != std::string::npos) {
    char before = at == 0 ? '\0' : lower[at - 1];
    std::size_t after = at + 6;
    if ((before != '?' && before != '&') || !EndsListenOption(lower, after)) {
      at = lower.find("listen", at + 6);
      continue;
    }
    // With another option behind it, the '?' goes over to that option: in "map?listen&a=1", eight
    // characters from index 3 become "?", giving "map?a=1". Plain erasure would leave "map&a=1".
    if (before == '?' && after < lower.size() && (lower[after] == '?' || lower[after] == '&')) {
      url.replace(at - 1, 8, "?");
      lower.replace(at - 1, 8, "?");
    } else {
      url.erase(at - 1, 7);
      lower.erase(at - 1, 7);
    }
    // The search steps back to the edited spot, because the next listen may now start right behind
    // the separator there: "?listen?listen" becomes "?listen" first and then empty.
    at = lower.find("listen", at - 1);
  }
}

// Chapters above 30 are left alone, so a second run changes nothing more.
// "chapter=5?loadcheckpoint" becomes "chapter=31"; a URL without "chapter=" is untouched, and
// "chapter=" without digits gets 31.
void StartAddOnCampaign(std::string& url) {
  std::size_t chapter = url.find("chapter=");
  if (chapter == std::string::npos) return;
  std::size_t digits = chapter + 8;
  std::size_t end = digits;
  while (end < url.size() && std::isdigit(static_cast<unsigned char>(url[end]))) ++end;
  std::string number = url.substr(digits, end - digits);
  // Ten digits or more are beyond any chapter, whatever they say.
  if (!number.empty() && (number.size() > 9 || std::stoi(number) > kLastMainChapter)) return;
  url.replace(digits, end - digits, kFirstAddOnChapter);
  if (std::size_t load = url.find(kLoadCheckpoint); load != std::string::npos) url.erase(load, kLoadCheckpoint.size());
}

}  // namespace

void PatchTravelURL(PPCContext& ctx, std::uint8_t* base, std::uint32_t fstring_addr) {
  if (fstring_addr == 0) return;
  std::uint32_t chars = LoadU32(base, fstring_addr);
  std::uint32_t count = LoadU32(base, fstring_addr + kStringCount);
  std::uint32_t capacity = LoadU32(base, fstring_addr + kStringCapacity);
  // The count includes the terminator, so below 2 there is no text to look at.
  if (chars == 0 || count < 2) return;
  if (count > capacity || count > kMaxUrlUnits) {
    Warn("[Tolva travel] Invalid FString capacity (count={}, max={}); URL left unchanged", count,
         capacity);
    return;
  }
  std::string url;
  url.reserve(count - 1);
  for (std::uint32_t i = 0; i + 1 < count; ++i) {
    std::uint16_t unit = rex::memory::Load<std::uint16_t>(base, chars + 2 * i);
    url.push_back(unit < 0x80 ? static_cast<char>(unit) : '?');
  }
  if (!Lower(url).starts_with("dungame_p")) return;

  std::string new_url = url;
  if (rex::system::xam::HostingSystemLinkSession()) {
    if (spdlog::logger* log = rex::log::core()) {
      log->info("[Tolva campaign] System Link host: travel URL keeps listen: '{}'", url);
    }
  } else {
    DropListenOptions(new_url);
  }
  if (g_dlc_campaign_chosen.load()) StartAddOnCampaign(new_url);
  if (new_url == url) return;

  auto need = static_cast<std::uint32_t>(new_url.size() + 1);
  if (need > capacity) {
    // r3 to r5 carry the arguments here, so the values they had are put back afterwards.
    std::uint64_t r3 = ctx.r3.u64, r4 = ctx.r4.u64, r5 = ctx.r5.u64;
    ctx.r3.u64 = fstring_addr;
    ctx.r4.u64 = need;
    ctx.r5.u64 = 2;
    __imp__sub_822B0E30(ctx, base);
    ctx.r3.u64 = r3;
    ctx.r4.u64 = r4;
    ctx.r5.u64 = r5;
    // Growth may move the characters, so their address is read again before anything is written.
    chars = LoadU32(base, fstring_addr);
    if (chars != 0) StoreU32(base, fstring_addr + kStringCapacity, need);
    capacity = LoadU32(base, fstring_addr + kStringCapacity);
  }
  if (chars == 0 || need > capacity) {
    Warn("[Tolva campaign] Travel URL '{}' could not become '{}': no room for it", url, new_url);
    return;
  }
  for (std::size_t i = 0; i < new_url.size(); ++i) {
    rex::memory::Store<std::uint16_t>(base, chars + 2 * static_cast<std::uint32_t>(i),
                                      static_cast<unsigned char>(new_url[i]));
  }
  rex::memory::Store<std::uint16_t>(base, chars + 2 * (need - 1), 0);
  StoreU32(base, fstring_addr + kStringCount, need);
  if (spdlog::logger* log = rex::log::core()) {
    log->info("[Tolva campaign] Travel URL: '{}' -> '{}'", url, new_url);
  }
}

}  // namespace tolva::script
