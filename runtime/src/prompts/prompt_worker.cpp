// The worker of the button prompts and its search of guest memory for the
// game's prompt atlases.
#include <sys/mman.h>

#include <algorithm>
#include <cstring>
#include <deque>

#include "log/log.h"
#include "prompts/prompt_worker.h"
#include "rex/logging.h"

namespace tolva::prompts {
namespace {

using namespace std::chrono_literals;

// When the queue is full the oldest address makes room for the new one.
constexpr std::size_t kMaxCreated = 1024;
constexpr std::uint32_t kPage = 4096;
constexpr auto kTickPause = 250ms;
// Shortest time between two full scans while some atlas has no instance; kScanAlways applies once
// all have one.
constexpr auto kScanWhileMissing = 30s;
constexpr auto kScanAlways = 120s;

// Guards g_created, which the texture handler fills and CheckCreated empties.
std::mutex g_created_mutex;
std::deque<std::uint32_t> g_created;  // guest addresses of created textures, oldest first

// Residency of the pages of [p, p + size); false when the query fails.
bool Resident(const std::uint8_t* p, std::size_t size, std::vector<unsigned char>& pages) {
  // Rounds up to whole pages: 4097 bytes need two entries. mincore wants p on a page boundary and
  // fails otherwise.
  pages.assign((size + kPage - 1) / kPage, 0);
  return mincore(const_cast<std::uint8_t*>(p), size, pages.data()) == 0;
}

// A failed query counts as not resident, so CheckCreated leaves that address alone.
bool AllResident(const std::uint8_t* p, std::size_t size) {
  std::vector<unsigned char> pages;
  if (!Resident(p, size, pages)) return false;
  return std::all_of(pages.begin(), pages.end(), [](unsigned char v) { return (v & 1) != 0; });
}

}  // namespace

// Only notes the address; the guest memory is looked at later, in CheckCreated. An address may be
// queued twice, since Consider ignores an instance it already has.
void OnTextureCreated(const rex::graphics::CreatedTexture& texture) {
  if (!texture.tiled) return;
  const auto atlases = Atlases();
  const bool atlas_size = std::any_of(atlases.begin(), atlases.end(), [&](const AtlasDef& d) {
    return d.width == texture.width && d.height == texture.height;
  });
  if (!atlas_size) return;
  std::lock_guard lock(g_created_mutex);
  if (g_created.size() >= kMaxCreated) g_created.pop_front();
  g_created.push_back(texture.base_address);
}

ButtonPrompts::Impl::Impl(PromptHost host, bool start_worker) : host_(std::move(host)) {
  for (const AtlasDef& def : host_.atlases) atlases_.push_back(BuildAtlasState(def));
  rex::graphics::SetTextureCreatedHandler(&OnTextureCreated);
  // The thread starts last, when the atlas states it works on are complete.
  if (start_worker) thread_ = std::thread([this] { Run(); });
}

ButtonPrompts::Impl::~Impl() {
  rex::graphics::SetTextureCreatedHandler(nullptr);
  {
    // The flag changes under the mutex, so it cannot slip in between Run's test of it and its
    // wait, which would lose the wake-up.
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  if (thread_.joinable()) thread_.join();
}

void ButtonPrompts::Impl::Run() {
  std::unique_lock lock(mutex_);
  while (!stopping_) {
    // Tick runs unlocked, so the destructor can set stopping_ meanwhile; the loop then ends after
    // the current pass.
    lock.unlock();
    Tick();
    lock.lock();
    wake_.wait_for(lock, kTickPause, [this] { return stopping_; });
  }
}

// Copies the blocks in the order of block_offsets, the same order in which Matches compares them.
bool ButtonPrompts::Impl::Read(const std::uint8_t* base, const AtlasState& state, std::uint32_t physical,
                               std::vector<Block>& out) const {
  out.resize(state.block_offsets.size());
  for (std::size_t i = 0; i < out.size(); ++i) {
    std::memcpy(out[i].data(), base + physical + state.block_offsets[i], out[i].size());
  }
  return true;
}

bool ButtonPrompts::Impl::Matches(const std::uint8_t* base, const AtlasState& state, std::uint32_t physical,
                                  const std::vector<Block>& blocks) const {
  for (std::size_t i = 0; i < blocks.size() && i < state.block_offsets.size(); ++i) {
    if (std::memcmp(blocks[i].data(), base + physical + state.block_offsets[i], blocks[i].size()) != 0) {
      return false;
    }
  }
  return true;
}

void ButtonPrompts::Impl::Consider(const std::uint8_t* base, std::uint32_t physical, AtlasState& state) {
  if (!FingerprintMatches(base + physical, state.def)) return;
  // A scan meets known atlases again, and a second instance for one address must not arise.
  for (const Instance& i : state.instances) {
    if (i.physical == physical) return;
  }
  Instance instance;
  instance.physical = physical;
  Read(base, state, physical, instance.original);
  state.instances.push_back(std::move(instance));
  Info("[Tolva prompts] Found {} at physical 0x{:08X}", state.def.name, physical);
}

void ButtonPrompts::Impl::Validate(const std::uint8_t* base) {
  for (AtlasState& state : atlases_) {
    std::erase_if(state.instances, [&](Instance& i) {
      std::vector<unsigned char> page;
      if (!Resident(base + i.physical, kPage, page) || (page[0] & 1) == 0) return true;
      // Tested before the fingerprint, so an atlas that still holds the drawn blocks stays,
      // whatever its fingerprint says now.
      if (!i.written.empty() && Matches(base, state, i.physical, i.written)) return false;
      if (!FingerprintMatches(base + i.physical, state.def)) {
        Info("[Tolva prompts] {} at 0x{:08X} is gone", state.def.name, i.physical);
        return true;
      }
      if (!i.written.empty()) {
        // The game has put its own texture back: start again from it.
        Read(base, state, i.physical, i.original);
        i.written.clear();
        i.written_key.clear();
      }
      return false;
    });
  }
}

void ButtonPrompts::Impl::CheckCreated(const std::uint8_t* base) {
  std::deque<std::uint32_t> created;
  {
    std::lock_guard lock(g_created_mutex);
    // Taking the whole queue at once keeps the lock short: the handler need not wait for the
    // fingerprint checks below.
    created.swap(g_created);
  }
  for (std::uint32_t address : created) {
    for (AtlasState& state : atlases_) {
      if (address % kTextureAlignment != 0) continue;
      const std::uint32_t physical = address & kPhysicalMask;
      // The sum is made in 64 bits, as a high address plus the size could wrap around in 32 and
      // pass the test.
      if (static_cast<std::uint64_t>(physical) + state.def.byte_size > kPhysicalSize) continue;
      if (AllResident(base + physical, state.def.byte_size)) Consider(base, physical, state);
    }
  }
}

void ButtonPrompts::Impl::MaybeScan(const std::uint8_t* base) {
  const auto now = host_.now();
  const auto elapsed = now - last_scan_;
  const bool missing =
      std::any_of(atlases_.begin(), atlases_.end(), [](const AtlasState& s) { return s.instances.empty(); });
  // After 45 s a scan runs only if some atlas has no instance; after 120 s it runs in any case,
  // which finds further copies.
  if (!(missing && elapsed >= kScanWhileMissing) && elapsed < kScanAlways) return;
  last_scan_ = now;
  std::vector<unsigned char> pages;
  const bool known = Resident(base, kPhysicalSize, pages);
  // Steps by whole pages, so an atlas is found here only if it starts on a page boundary.
  for (std::uint32_t offset = 0; offset <= kPhysicalSize - kPage; offset += kPage) {
    // Pages that are not resident are skipped before anything reads them. If the query failed, no
    // page is skipped.
    if (known && (pages[offset / kPage] & 1) == 0) continue;
    for (AtlasState& state : atlases_) {
      if (static_cast<std::uint64_t>(state.def.byte_size) + offset <= kPhysicalSize) Consider(base, offset, state);
    }
  }
}

}  // namespace tolva::prompts
