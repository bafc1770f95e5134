/*
 * Logs the layout of chosen guest script classes from a detached background thread. StartClassDump
 * launches DumpLoop, which has DumpClasses call ClassDump::Attempt repeatedly until the named
 * classes have been logged or the attempts run out. Each attempt gathers class objects from the
 * guest's object table, adds those that NoteClass queued from other threads, follows their
 * superclasses and logs the ones that fit the list. Guest memory is read through GuestReader,
 * which turns big-endian values into host order. The queue is shared under g_dump_notes_mutex, and
 * the end of the dump is announced by clearing g_dump_active and notifying g_dump_ended.
 */
#include "debug/class_dump.h"

#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <set>
#include <string_view>
#include <thread>
#include <vector>

#include <fmt/format.h>

#include "debug/debug_state.h"
#include "log/log.h"
#include "rex/cvar.h"
#include "rex/logging.h"

REX_DEFINE_FLAG(bool, script_dump_raw, false, "Tolva/Debug",
                "With script_dump_code: also list the bytes the listing does not read (operators, casts) as "
                "offset:hex, and the targets of jumps",
                .lifecycle(::rex::cvar::Lifecycle::kHotReload));

namespace tolva::script {

namespace detail {
// Tells NoteClass whether queuing is worthwhile. It is cleared under g_dump_end_mutex, so a thread
// can wait on g_dump_ended for the end of the dump.
std::atomic<bool> g_dump_active{false};
std::atomic<bool> g_dump_started{false};
std::mutex g_dump_end_mutex;
std::condition_variable g_dump_ended;
std::mutex g_dump_notes_mutex;
// Guarded by g_dump_notes_mutex. The noted set keeps each class ever handed over, while pending
// holds only those the next attempt has still to fetch.
DumpNotes g_dump_notes;
}  // namespace detail

namespace {

// The offsets below are in bytes and are added to a guest object's 32-bit address. They must match
// the guest's own layout, since a wrong one yields plausible-looking garbage rather than an error.
constexpr std::uint32_t kObjectChainNext = 4;
constexpr std::uint32_t kObjectOuter = 0x28;
constexpr std::uint32_t kObjectName = 0x2C;
constexpr std::uint32_t kObjectClass = 0x34;
constexpr std::uint32_t kFieldNext = 0x3C;
constexpr std::uint32_t kStructSuper = 0x40;
constexpr std::uint32_t kStructChildren = 0x44;
constexpr std::uint32_t kPropertyFlags = 0x48;
constexpr std::uint64_t kPropertyParm = 0x80;
// Holds the address of the bytecode; its size in bytes follows 4 bytes later.
constexpr std::uint32_t kStructScript = 0x4C;
constexpr std::uint32_t kPropertyOffset = 0x54;
constexpr std::uint32_t kClassDefaultObject = 0xEC;
// Guest address of a pair of words: the address of the array of chain heads, then the number of
// heads. kGNames has the same shape for the name table.
constexpr std::uint32_t kObjectTable = 0x83473754;
constexpr std::uint32_t kGNames = 0x8343D148;
// Highest attempt number, counting from 0. With 5 seconds between attempts, the 120 pauses add up
// to about ten minutes before the dump gives up.
constexpr int kMaxAttempts = 120;

using detail::g_dump_active;
using detail::g_dump_ended;
using detail::g_dump_end_mutex;
using detail::g_dump_notes;
using detail::g_dump_notes_mutex;
using detail::g_dump_started;

constexpr LogPrefix kDump{"[Tolva dump]"};

// Reads guest memory through the kernel's checked copy, so a bad address gives
// zeros instead of a fault.
class GuestReader {
 public:
  explicit GuestReader(const std::uint8_t* base) : base_(base) {}

  // Succeeds only when the full size was copied. A partial copy counts as failure and may leave
  // some bytes in the buffer, so callers must not use the buffer after false.
  bool Read(std::uint32_t address, void* out, std::size_t size) const {
    iovec local{out, size};
    iovec remote{const_cast<std::uint8_t*>(base_) + address, size};
    return process_vm_readv(::getpid(), &local, 1, &remote, 1, 0) == static_cast<ssize_t>(size);
  }
  // Guest words are big-endian, so the bytes 00 00 00 2C become 0x2C after the swap. A failed read
  // and a stored zero both give 0; callers that need to tell them apart use Read.
  std::uint32_t U32(std::uint32_t address) const {
    std::uint32_t value = 0;
    if (!Read(address, &value, 4)) return 0;
    return std::byteswap(value);
  }
  std::uint8_t U8(std::uint32_t address) const {
    std::uint8_t value = 0;
    return Read(address, &value, 1) ? value : 0;
  }
  std::uint16_t U16(std::uint32_t address) const {
    std::uint8_t bytes[2]{};
    if (!Read(address, bytes, 2)) return 0;
    return static_cast<std::uint16_t>(bytes[0] << 8 | bytes[1]);
  }
  float F32(std::uint32_t address) const { return std::bit_cast<float>(U32(address)); }
  // Joins two separate reads, high word first, so a failure in one zeroes just that half. A flag
  // such as kPropertyParm (0x80) therefore sits in the word at address + 4.
  std::uint64_t U64(std::uint32_t address) const {
    return std::uint64_t{U32(address)} << 32 | U32(address + 4);
  }

  std::uint32_t NameCount() const { return U32(kGNames + 4); }

  static bool InRange(std::uint32_t address) { return address >= 0x40000000 && address < 0xA0000000; }

  // Filters out addresses that cannot be objects: the object and its class must lie in the
  // accepted range, and both name indices must be below the name count. While that count reads as
  // 0 nothing passes, so an early attempt finds no classes and a later one tries again.
  bool PlausibleObject(std::uint32_t object, std::uint32_t names) const {
    if (!InRange(object)) return false;
    std::uint32_t cls = U32(object + kObjectClass);
    return InRange(cls) && U32(object + kObjectName) < names && U32(cls + kObjectName) < names;
  }

  // The table holds 4-byte addresses of entries. An entry starts with a flag word whose lowest bit
  // selects 16-bit characters, and its text begins at +8. At most 128 characters are taken, and
  // those beyond ASCII become '?'. An index out of range or a failed read gives an empty string.
  std::string Name(std::uint32_t index) const {
    std::uint32_t count = 0;
    if (!Read(kGNames + 4, &count, 4)) return {};
    if (index >= std::byteswap(count)) return {};
    std::uint32_t entry = U32(U32(kGNames) + 4 * index);
    if (entry == 0) return {};
    std::uint32_t flags = 0;
    if (!Read(entry, &flags, 4)) return {};
    bool wide = (std::byteswap(flags) & 1) != 0;
    std::uint8_t chars[256];
    if (!Read(entry + 8, chars, wide ? 256 : 128)) return {};
    std::string name;
    for (int i = 0; i < 128; ++i) {
      unsigned c = wide ? (chars[2 * i] << 8 | chars[2 * i + 1]) : chars[i];
      if (c == 0) break;
      name += c >= 128 ? '?' : static_cast<char>(c);
    }
    return name;
  }
  std::string ObjectName(std::uint32_t object) const {
    return object == 0 ? std::string("None") : Name(U32(object + kObjectName));
  }
  std::string ClassName(std::uint32_t object) const {
    std::uint32_t cls = 0;
    if (!Read(object + kObjectClass, &cls, 4) || cls == 0) return "None";
    return Name(U32(std::byteswap(cls) + kObjectName));
  }
  // Reads a string header, the address of 16-bit characters followed by their count. The count
  // includes the terminator, so 6 yields five characters and anything below 2 yields an empty
  // string. The cap of 200 limits the text to 199 characters when the count is garbage.
  std::string String(std::uint32_t address) const {
    std::uint32_t data = U32(address);
    std::uint32_t count = 0;
    if (data == 0 || !Read(address + 4, &count, 4)) return {};
    count = std::byteswap(count);
    if (count < 2) return {};
    std::string text;
    for (std::uint32_t i = 0; i + 1 < std::min<std::uint32_t>(count, 200); ++i) {
      std::uint16_t c = U16(data + 2 * i);
      text += c >= 128 ? '?' : static_cast<char>(c);
    }
    return text;
  }

 private:
  const std::uint8_t* base_;
};

// Keeps its record of logged classes across attempts, so a retry logs only what is new. One
// instance must therefore serve all attempts of a dump.
class ClassDump {
 public:
  ClassDump(const std::uint8_t* base, std::string list, bool dump_code)
      : read_(base), list_(std::move(list)), dump_code_(dump_code) {
    std::size_t start = 0;
    while (true) {
      std::size_t comma = list_.find(',', start);
      entries_.push_back(list_.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
      if (comma == std::string::npos) break;
      start = comma + 1;
    }
    // Only exact names can be counted in advance. The list "A,B*,C" has two commas and one star,
    // so wanted_ is 2 + 1 - 1 = 2. A list holding just one prefix gives 0 and ends after the first
    // attempt.
    long commas = std::count(list_.begin(), list_.end(), ',');
    long stars = std::count(list_.begin(), list_.end(), '*');
    wanted_ = commas + 1 - stars;
  }

  // One attempt; true when the dump is done.
  bool Attempt(int attempt) {
    std::vector<std::uint32_t> list = CollectClasses();
    {
      // The lock covers only the hand-over of the queue, so threads in NoteClass do not wait for
      // the walk and its logging.
      std::lock_guard lock(g_dump_notes_mutex);
      list.insert(list.end(), g_dump_notes.pending.begin(), g_dump_notes.pending.end());
      g_dump_notes.pending.clear();
    }
    std::uint32_t names = read_.NameCount();
    std::set<std::uint32_t> visited;
    // Walks by index because superclasses are appended to the list inside the loop, which could
    // invalidate iterators.
    for (std::size_t i = 0; i < list.size(); ++i) {
      std::uint32_t cls = list[i];
      // Skipping visited addresses also ends the walk if superclass links form a cycle. Appended
      // superclasses get the plausibility test when their turn comes.
      if (!visited.insert(cls).second || !read_.PlausibleObject(cls, names)) continue;
      if (std::uint32_t super = read_.U32(cls + kStructSuper); super != 0) list.push_back(super);
      std::string name = read_.ObjectName(cls);
      for (const std::string& entry : entries_) {
        if (!entry.empty() && entry.back() == '*') {
          // Compares without the star, so "UIScene_*" tests for "UIScene_", and a lone "*" fits
          // every class. The first entry that fits takes the class, and later entries are not
          // tried.
          if (!name.starts_with(std::string_view(entry).substr(0, entry.size() - 1))) continue;
          if (prefix_matches_.find(" " + name + " ") == std::string::npos) {
            prefix_matches_ += name + " ";
            DumpClass(cls, name);
          }
          break;
        }
        if (entry == name) {
          // Deduplicates by name, not address, so a second class object with the same name is not
          // logged, in this attempt or a later one.
          if (dumped_.insert(name).second) DumpClass(cls, name);
          break;
        }
      }
    }
    // Ends once all exact names have been logged, or at attempt 120 whatever was found. Prefix
    // entries never hold the dump open.
    bool done = static_cast<long>(dumped_.size()) >= wanted_ || attempt >= kMaxAttempts;
    if (done) {
      // The string starts out as a single space, so a size above 1 means at least one prefix
      // match. The trailing space is cut off, and the leading one separates the names from the
      // colon.
      if (prefix_matches_.size() > 1) {
        std::string matches = prefix_matches_.substr(0, prefix_matches_.size() - 1);
        Info(kDump, "classes matching prefixes:{}", matches);
      }
      if (static_cast<long>(dumped_.size()) < wanted_) {
        Info(kDump, "gave up: {} of {} classes seen", dumped_.size(), wanted_);
      }
    }
    return done;
  }

 private:
  // Walks every chain of the object table and keeps the objects whose own class is named "Class".
  // Returns an empty list while the table is not yet filled in.
  std::vector<std::uint32_t> CollectClasses() const {
    std::vector<std::uint32_t> found;
    std::uint32_t heads = read_.U32(kObjectTable);
    std::uint32_t count = read_.U32(kObjectTable + 4);
    if (heads == 0 || count == 0) return found;
    std::uint32_t names = read_.NameCount();
    std::set<std::uint32_t> seen;
    // The cap of 1048576 heads keeps a garbage count from making the walk endless.
    for (std::uint32_t i = 0; i < std::min<std::uint32_t>(count, 1048576); ++i) {
      for (std::uint32_t object = read_.U32(heads + 4 * i);
           read_.PlausibleObject(object, names) && seen.insert(object).second;
           object = read_.U32(object + kObjectChainNext)) {
        if (read_.ClassName(object) == "Class") found.push_back(object);
      }
    }
    return found;
  }

  void DumpClass(std::uint32_t cls, const std::string& name) {
    Info(kDump, "class {} extends {} (outer {})", name, read_.ObjectName(read_.U32(cls + kStructSuper)),
         read_.ObjectName(read_.U32(cls + kObjectOuter)));
    DumpFields(cls, "  ", 0);
    if (name == "UIScene_Options") DumpOptionTables(cls);
    if (name == "DunProfileSettings") DumpProfileSettings(cls);
  }

  // Follows the linked list of an owner's children and recurses into structs and states. The seen
  // set is fresh for each owner and stops a list that loops back on itself.
  void DumpFields(std::uint32_t owner, const std::string& indent, int depth) {
    std::set<std::uint32_t> seen;
    for (std::uint32_t field = read_.U32(owner + kStructChildren); field != 0 && seen.insert(field).second;
         field = read_.U32(field + kFieldNext)) {
      std::string kind = read_.ClassName(field);
      std::string name = read_.ObjectName(field);
      if (kind == "Function") {
        DumpFunction(field, name, indent);
      } else if (kind == "ScriptStruct" || kind == "State") {
        Info(kDump, "{}{} {}", indent, kind == "State" ? "state" : "struct", name);
        // Bounds the recursion in case structs contain each other; beyond the limit the heading is
        // still logged, but not the fields.
        if (depth < 8) DumpFields(field, indent + "  ", depth + 1);
      } else if (kind == "Enum") {
        // Enums use 0x40 and 0x44 for the address and count of their values, where classes keep
        // the superclass and children. Each value takes 8 bytes with the name index first, and the
        // listing reads like {0=A, 1=B}.
        std::uint32_t values = read_.U32(field + 0x40);
        std::uint32_t count = std::min<std::uint32_t>(read_.U32(field + 0x44), 64);
        std::string text;
        for (std::uint32_t i = 0; values != 0 && i < count; ++i) {
          text += fmt::format("{}{}={}", i == 0 ? "" : ", ", i, read_.Name(read_.U32(values + 8 * i)));
        }
        Info(kDump, "{}enum {} {{{}}}", indent, name, text);
      } else if (kind.ends_with("Property")) {
        Info(kDump, "{}{} {} @{}", indent, kind, name, read_.U32(field + kPropertyOffset));
      } else {
        Info(kDump, "{}{} {}", indent, kind, name);
      }
    }
  }

  // Splits the children by the kPropertyParm flag: those with it become the parameter list, the
  // rest the locals. Locals, bytecode and code pointers are logged only when code was asked for.
  void DumpFunction(std::uint32_t function, const std::string& name, const std::string& indent) {
    std::string params;
    std::string locals;
    std::set<std::uint32_t> seen;
    for (std::uint32_t child = read_.U32(function + kStructChildren); child != 0 && seen.insert(child).second;
         child = read_.U32(child + kFieldNext)) {
      std::string child_name = read_.ObjectName(child);
      if ((read_.U64(child + kPropertyFlags) & kPropertyParm) != 0) {
        params += (params.empty() ? "" : ", ") + child_name;
      } else {
        locals += " " + child_name;
      }
    }
    Info(kDump, "{}function {}({})", indent, name, params);
    if (!dump_code_) return;
    Info(kDump, "{}  locals:{}", indent, locals);
    DumpCode(function, indent);
    std::string pointers;
    for (std::uint32_t offset = 0; offset <= 0xBC; offset += 4) {
      std::uint32_t v = read_.U32(function + offset);
      // The mask keeps the top seven bits, so values from 0x82000000 to 0x83FFFFFF pass. All 48
      // words from +0 to +0xBC are tested, and each hit is printed with its offset.
      if ((v & 0xFE000000) == 0x82000000) pointers += fmt::format(" +{:X}={:08X}", offset, v);
    }
    Info(kDump, "{}  code pointers:{}", indent, pointers);
  }

  void DumpCode(std::uint32_t function, const std::string& indent) {
    std::uint32_t data = read_.U32(function + kStructScript);
    std::uint32_t size = 0;
    if (!read_.Read(function + kStructScript + 4, &size, 4)) return;
    size = std::byteswap(size);
    // Checked before the allocation, so a garbage size cannot demand a huge buffer.
    if (size == 0 || size > 65536) return;
    std::vector<std::uint8_t> code(size);
    // Unreadable code is replaced by zeros of the same size, so the listing still appears but
    // shows no decoded tokens.
    if (data == 0 || !read_.Read(data, code.data(), size)) code.assign(size, 0);
    if (size <= 400) {
      std::string bytes;
      for (std::uint8_t b : code) bytes += fmt::format("{:02X} ", b);
      Info(kDump, "{}  bytes: {}", indent, bytes);
    }
    Info(kDump, "{}  code: {}", indent, ListCode(code));
  }

  // A rough reading of the engine's bytecode: constants, calls and jumps.
  std::string ListCode(const std::vector<std::uint8_t>& code) const {
    // Read once per listing, so changing the flag at run time cannot switch modes halfway through.
    bool raw = FLAGS_script_dump_raw_storage_();
    std::vector<std::string> tokens;
    auto word = [&](std::size_t at) {
      std::uint32_t v = 0;
      // Bytes past the end count as zero, so an operand cut off by the end of the code is not read
      // out of bounds.
      for (std::size_t i = 0; i < 4; ++i) v = v << 8 | (at + i < code.size() ? code[at + i] : 0);
      return v;
    };
    auto half = [&](std::size_t at) {
      return static_cast<std::uint16_t>((at < code.size() ? code[at] : 0) << 8 |
                                        (at + 1 < code.size() ? code[at + 1] : 0));
    };
    for (std::size_t at = 0; at < code.size();) {
      std::uint8_t op = code[at];
      switch (op) {
        case 0x27: tokens.push_back("#true"); at += 1; break;
        case 0x28: tokens.push_back("#false"); at += 1; break;
        case 0x24:
          tokens.push_back(fmt::format("#b{}", at + 1 < code.size() ? code[at + 1] : 0));
          at += 2;
          break;
        case 0x1E: tokens.push_back(fmt::format("{:f}", std::bit_cast<float>(word(at + 1)))); at += 5; break;
        case 0x16: tokens.push_back("()"); at += 1; break;
        case 0x06:
        case 0x07:
          tokens.push_back(op == 0x06 ? "|jump" : "|if-not");
          // A plain jump always shows its target, a conditional one only in raw mode. The bytes 06
          // 01 2C give "|jump ->12C|".
          if (raw || op == 0x06) tokens.push_back(fmt::format("->{:X}|", half(at + 1)));
          at += 3;
          break;
        case 0x1B:  // a virtual call by name
        case 0x21:  // a name constant
          tokens.push_back(read_.Name(word(at + 1)));
          // Steps over the opcode, the 4-byte name index and 4 more bytes that are not listed.
          at += 9;
          break;
        case 0x1C:  // a final call by object
        case 0x20:  // an object constant
        {
          std::uint32_t object = word(at + 1);
          tokens.push_back(fmt::format("{}'{}'", read_.ClassName(object), read_.ObjectName(object)));
          at += 5;
          break;
        }
        default:
          if (raw) tokens.push_back(fmt::format("{:X}:{:02X}", at, op));
          at += 1;
          break;
      }
    }
    std::string text;
    for (const std::string& token : tokens) text += (text.empty() ? "" : " ") + token;
    return text;
  }

  // Reads the tables from the class's default object, where each is an address followed by a
  // count. Every count is capped, and a null address skips its table even if the count is not
  // zero.
  void DumpOptionTables(std::uint32_t cls) {
    std::uint32_t object = read_.U32(cls + kClassDefaultObject);
    if (object == 0) return;
    std::uint32_t categories = read_.U32(object + 0x3F8);
    std::uint32_t count = std::min<std::uint32_t>(read_.U32(object + 0x3FC), 16);
    for (std::uint32_t c = 0; categories != 0 && c < count; ++c) {
      // Categories are 64 bytes each, so category 2 starts 128 bytes into the array. Buttons take
      // 16 bytes and options 48.
      std::uint32_t at = categories + 64 * c;
      Info(kDump, "category {} '{}' callback '{}' global {}", c, read_.String(at), read_.String(at + 0x18),
           read_.U32(at + 0x24));
      std::uint32_t buttons = read_.U32(at + 0x34);
      std::uint32_t button_count = std::min<std::uint32_t>(read_.U32(at + 0x38), 8);
      for (std::uint32_t b = 0; buttons != 0 && b < button_count; ++b) {
        std::uint32_t button = buttons + 16 * b;
        Info(kDump, "  button {} '{}' type {} handler {}", b, read_.String(button), read_.U8(button + 0xC),
             read_.U8(button + 0xD));
      }
      std::uint32_t options = read_.U32(at + 0x28);
      std::uint32_t option_count = std::min<std::uint32_t>(read_.U32(at + 0x2C), 32);
      for (std::uint32_t o = 0; options != 0 && o < option_count; ++o) {
        std::uint32_t option = options + 48 * o;
        Info(kDump, "  option {} psid {} type {} flags 0x{:08X} slider {}..{} step {} '{}'", o, read_.U32(option),
             read_.U8(option + 4), read_.U32(option + 8), read_.F32(option + 0xC), read_.F32(option + 0x10),
             read_.F32(option + 0x14), read_.String(option + 0x18));
      }
    }
  }

  // The default object's current settings (+0x48, count +0x4C) and mappings
  // (+0x54, count +0x58, 0x28 bytes each).
  void DumpProfileSettings(std::uint32_t cls) {
    std::uint32_t object = read_.U32(cls + kClassDefaultObject);
    if (object == 0) return;
    std::uint32_t settings = read_.U32(object + 0x4C);
    std::uint32_t mappings = read_.U32(object + 0x54);
    // The logged total is the capped value, so 300 mappings would be reported as 256.
    std::uint32_t count = std::min<std::uint32_t>(read_.U32(object + 0x58), 256);
    Info(kDump, "{} profile mappings, {} current settings", count, settings);
    for (std::uint32_t m = 0; mappings != 0 && m < count; ++m) {
      std::uint32_t mapping = mappings + 0x28 * m;
      std::uint32_t values = read_.U32(mapping + 0x10);
      std::uint32_t value_count = std::min<std::uint32_t>(read_.U32(mapping + 0x14), 64);
      std::string value_names;
      for (std::uint32_t v = 0; values != 0 && v < value_count; ++v) {
        // Value entries are 8 bytes with the name index in the second word, unlike enum values,
        // which have it in the first.
        value_names += " " + read_.Name(read_.U32(values + 8 * v + 4));
      }
      Info(kDump, "  mapping {} id {} '{}' type {} range {}..{} step {} values{}", m, read_.U32(mapping),
           read_.Name(read_.U32(mapping + 4)), read_.U8(mapping + 0xC), read_.F32(mapping + 0x18),
           read_.F32(mapping + 0x1C), read_.F32(mapping + 0x20), value_names);
    }
  }

  GuestReader read_;
  std::string list_;
  bool dump_code_;
  std::vector<std::string> entries_;
  // Number of exact names in the list; kept signed to be compared with the size of dumped_, which
  // counts exact matches only.
  long wanted_ = 0;
  std::set<std::string> dumped_;
  // Names are stored with a space on both sides and searched for in the same form, so "Foo" is not
  // taken as present when only "FooBar" is.
  std::string prefix_matches_ = " ";
};

void DumpLoop(const std::uint8_t* base, std::string class_names, bool with_code) {
  // The last attempt ends the dump whatever it found.
  detail::DumpClasses(base, std::move(class_names), with_code, kMaxAttempts + 1,
                      [] { std::this_thread::sleep_for(std::chrono::seconds(5)); });
  {
    // Clearing the flag under the mutex keeps a waiter that has just tested it from missing the
    // notification before it sleeps.
    std::lock_guard lock(g_dump_end_mutex);
    g_dump_active.store(false);
  }
  g_dump_ended.notify_all();
}

}  // namespace

// Pauses only between attempts, never after the last; an empty pause function means retrying at
// once. Returns false when the attempts run out first.
bool detail::DumpClasses(const std::uint8_t* base, std::string class_names, bool with_code, int attempts,
                         const std::function<void()>& pause) {
  ClassDump dump(base, std::move(class_names), with_code);
  for (int attempt = 0; attempt < attempts; ++attempt) {
    if (dump.Attempt(attempt)) return true;
    if (pause && attempt + 1 < attempts) pause();
  }
  return false;
}

void StartClassDump(const std::uint8_t* base, std::string class_names, bool with_code) {
  // The atomic exchange lets exactly one caller through, even if several arrive at the same time.
  if (g_dump_started.exchange(true)) return;
  // Must come before the thread starts; otherwise a quick dump could clear the flag first and this
  // store would leave it set for good.
  g_dump_active.store(true);
  // The thread is detached and keeps the raw base pointer, so the guest memory mapping must
  // outlive the dump.
  std::thread(DumpLoop, base, std::move(class_names), with_code).detach();
}

void NoteClass(std::uint32_t cls) {
  // The flag is tested before locking, so calls made while no dump runs cost just an atomic load.
  if (cls == 0 || !g_dump_active.load()) return;
  std::lock_guard lock(g_dump_notes_mutex);
  // The noted set is not emptied with the queue, so a class already fetched by an attempt is not
  // queued again.
  if (g_dump_notes.noted.insert(cls).second) g_dump_notes.pending.push_back(cls);
}

}  // namespace tolva::script
