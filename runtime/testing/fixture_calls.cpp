/*
 * Runs a text script, one statement a line, that builds classes, functions and objects in guest
 * memory and then calls guest routines on them, logging what comes back. RunFixtureCalls splits a
 * line with Words and hands it to a World, whose Run picks the handler by the first word.
 * FixtureScriptBody and FixtureScriptCall play the game's side: they answer from g_returns, which
 * the returns statement fills, and a body can lead back into the same World through g_world and
 * g_during. A name must be declared before a line uses it. A Failure skips its line, and the
 * script goes on.
 */
#include "testing/fixture_calls.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <memory>
#include <map>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <SDL2/SDL.h>
#include <fmt/format.h>
#include <fmt/ranges.h>

#include "app/game_app.h"
#include "debug/frame_capture.h"
#include "input/mouse_look.h"
#include "menu/render_settings.h"
#include "menu_patches/menu_patches.h"
#include "online/room_overlay.h"
#include "online/vastrel_overlay.h"
#include "rex/logging.h"
#include "rex/input/input_system.h"
#include "rex/system/graphics_system.h"
#include "rex/system/kernel_state.h"
#include "rex/system/xam/vastrel.h"
#include "rex/ui/imgui_drawer.h"
#include "rex/ui/virtual_key.h"
#include "rex/ui/window.h"
#include "rex/ui/windowed_app_context.h"
#include "script/hooks.h"
#include "script/reflection.h"
#include "script/script.h"
#include "script/trace.h"
#include "testing/fixture_statements.h"
#include "testing/fixture_textures.h"
#include "testing/deadline.h"
#include "testing/guest_builder.h"
#include "testing/vastrel_stand_in.h"
#include "input/scripted_pad.h"

REX_DEFINE_FLAG(std::string, fixture_calls, "", "Testing",
                "File of scripted calls for the stand-in game's fixture mode; empty: the calls its build embedded");

// Body enters the first with a built call frame, CallFrom the second with the called function in
// r6 as well, and Fatal the third with a text's address in r3.
REX_GUEST_FUNCTION(sub_822DF9E0);
REX_GUEST_FUNCTION(sub_822DF4D0);
REX_GUEST_FUNCTION(sub_82319958);
// The engine's routines the add-on's fixups replace, which the game's own code calls.
REX_GUEST_FUNCTION(sub_822ED198);
REX_GUEST_FUNCTION(sub_8243CB08);
// The online match's setter of its host migration progress.
REX_GUEST_FUNCTION(sub_826E83B8);

namespace tolva::testing {

void fixture::Info(const std::string& text) {
  if (spdlog::logger* log = rex::log::core()) log->info("[Tolva fixture] {}", text);
}

// Takes off one pair of surrounding quotes. A lone quote is shorter than a pair and comes back as
// it is.
std::string fixture::Text(std::string_view word) {
  if (word.size() >= 2 && word.front() == '"' && word.back() == '"') return std::string(word.substr(1, word.size() - 2));
  return std::string(word);
}

namespace {

using namespace fixture;

constexpr std::uint32_t kObjectSize = 0x1000;
constexpr std::uint64_t kReplicatedFlag = 0x20;

// What the game's own body of a script function returns, by the function.
std::mutex g_returns_mutex;
// Keyed by the function's guest address. The value is the result's raw bytes in guest order, 4 for
// a word and 12 for a string, ready to be stored as they are. The mutex above guards this map and
// g_during.
std::map<std::uint32_t, std::vector<std::uint8_t>> g_returns;
// A statement the game's body of a function runs, as its own calls would.
std::map<std::uint32_t, std::vector<std::string>> g_during;

// Where a property, parameter or local lies and how to read it. The offset counts from the object
// or from the frame's locals; mask is nonzero for a bool, and dim stays 0 for a property that is
// no fixed-size array.
struct Field {
  std::uint32_t offset = 0;
  std::string kind;
  std::uint32_t mask = 0;
  std::uint32_t address = 0;  // the property object
  std::uint32_t element_size = 4;
  std::uint32_t dim = 0;  // elements of a fixed-size array
};

// Routines outside the image's table that the game's code calls and the kit replaces.
const std::pair<std::uint32_t, rex::PPCFunc*> kKitRoutines[] = {
    {0x822ED198, sub_822ED198},
    {0x8243CB08, sub_8243CB08},
    {0x826E83B8, sub_826E83B8},
};

struct FunctionInfo {
  std::uint32_t address = 0;
  std::map<std::string, Field, std::less<>> fields;  // parameters and locals
};

// The script's view of a guest class. AddProperty raises end as it lays properties out, and
// PropertyOf follows super, which is empty for a class without one.
struct ClassInfo {
  std::uint32_t address = 0;
  std::string super;
  std::map<std::string, Field, std::less<>> properties;
  std::uint32_t end = 0x60;  // past its last property; objects' properties start at 0x60
};

// A script's word for a kind, with the engine's property class and the bytes one element takes.
// The sizes drive the layout in AddProperty; the 12-byte kinds are three words: data address,
// count and capacity.
const std::map<std::string_view, std::pair<const char*, std::uint32_t>> kKinds = {
    {"int", {"IntProperty", 4}},       {"float", {"FloatProperty", 4}},  {"byte", {"ByteProperty", 1}},
    {"bool", {"BoolProperty", 4}},     {"object", {"ObjectProperty", 4}}, {"name", {"NameProperty", 4}},
    {"array", {"ArrayProperty", 12}},  {"string", {"StrProperty", 12}},
};

// RunFunction uses the register number as the index, so the order must stay r0 to r31.
constexpr rex::ppc::Register PPCContext::*kRegisters[] = {
    &PPCContext::r0,  &PPCContext::r1,  &PPCContext::r2,  &PPCContext::r3,  &PPCContext::r4,  &PPCContext::r5,
    &PPCContext::r6,  &PPCContext::r7,  &PPCContext::r8,  &PPCContext::r9,  &PPCContext::r10, &PPCContext::r11,
    &PPCContext::r12, &PPCContext::r13, &PPCContext::r14, &PPCContext::r15, &PPCContext::r16, &PPCContext::r17,
    &PPCContext::r18, &PPCContext::r19, &PPCContext::r20, &PPCContext::r21, &PPCContext::r22, &PPCContext::r23,
    &PPCContext::r24, &PPCContext::r25, &PPCContext::r26, &PPCContext::r27, &PPCContext::r28, &PPCContext::r29,
    &PPCContext::r30, &PPCContext::r31,
};

// KIND, or KIND[N] for a fixed-size array of N elements.
PropertyShape Shape(std::string_view name, std::string_view kind) {
  std::uint32_t dim = 0;
  if (const auto open = kind.find('['); open != std::string_view::npos) {
    // For "int[4]" the bracket is at 3, so the digits are one character from index 4. For "int["
    // the length wraps round and the substring is empty, which from_chars refuses.
    const auto digits = kind.substr(open + 1, kind.size() - open - 2);
    auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), dim);
    // Comparing end with the end of the digits refuses trailing text such as "4x", which
    // from_chars would otherwise read as 4.
    if (!kind.ends_with(']') || ec != std::errc() || end != digits.data() + digits.size() || dim == 0 || dim > 64)
      throw Failure{fmt::format("not a fixed-size array of 1 to 64 elements: {}", kind)};
    kind = kind.substr(0, open);
    if (kind != "int" && kind != "float" && kind != "byte") throw Failure{"a fixed-size array holds int, float or byte"};
  }
  auto it = kKinds.find(kind);
  if (it == kKinds.end()) throw Failure{fmt::format("unknown kind {}", kind)};
  PropertyShape shape;
  shape.name = std::string(name);
  shape.kind = it->second.first;
  shape.element_size = it->second.second;
  // A bool is one bit of a 32-bit word; Store and Show use this mask to touch that bit alone.
  if (kind == "bool") shape.mask = 1;
  shape.array_dim = dim;
  return shape;
}

// Quotes stay part of the word, because Word and Code later tell a quoted text from a number by
// them, and Text takes them off. The line `set a.b "x y" # note` gives three words, the last being
// "x y" with its quotes. Outside quotes a '#' ends the line even in the middle of a word.
std::vector<std::string> Words(std::string_view line) {
  std::vector<std::string> words;
  std::string word;
  bool quoted = false, any = false;
  for (char c : line) {
    if (c == '"') {
      quoted = !quoted;
      word += c;
      any = true;
    } else if (c == '#' && !quoted) {
      break;
    } else if ((c == ' ' || c == '\t') && !quoted) {
      if (any) words.push_back(word);
      word.clear();
      any = false;
    } else {
      word += c;
      any = true;
    }
  }
  if (quoted) throw Failure{"an unclosed quote"};
  if (any) words.push_back(word);
  return words;
}

// Cuts at the first match only, so "A.B.C" split at '.' gives "A" and "B.C". Text without the
// character is a Failure, so callers can rely on getting both parts.
std::pair<std::string, std::string> Split(std::string_view text, char at) {
  auto cut = text.find(at);
  if (cut == std::string_view::npos) throw Failure{fmt::format("{} lacks '{}'", text, at)};
  return {std::string(text.substr(0, cut)), std::string(text.substr(cut + 1))};
}

// Keeps the guest addresses behind the script's names for one run of the script. It holds
// references to the memory and to the guest thread's context, so both must outlive it.
class World {
 public:
  World(rex::memory::Memory& memory, PPCContext& ctx, std::uint8_t* base)
      : g_(memory), memory_(memory), ctx_(ctx), base_(base) {}
  bool Restarting() const { return restarting_; }
  // A statement the game's body of `function`, running on `object`, makes.
  void RunDuring(const std::vector<std::string>& w, std::uint32_t frame);

  // The list must hold at least the verb; the callers here check that before they call. In the
  // lines with Need, the comma runs Need first, and its Failure keeps the handler from reading
  // words that are not there. The other handlers check their own counts. Statements that carry a
  // statement come back here with the rest of their words.
  void Run(const std::vector<std::string>& w) {
    const std::string& verb = w[0];
    if (verb == "class") return Need(w, 2, 3), AddClass(w[1], w.size() > 2 ? w[2] : "");
    if (verb == "property") return Need(w, 3, 4), AddProperty(w[1], w[2], w.size() > 3 ? w[3] : "");
    if (verb == "function") return AddFunction(w);
    if (verb == "object") return Need(w, 3, 4), AddObject(w[1], w[2], w.size() > 3 ? w[3] : "");
    if (verb == "block") return Need(w, 3, 3), AddBlock(w[1], Word(w[2]));
    if (verb == "set") return Need(w, 3, 3), Set(w[1], w[2]);
    if (verb == "array") return Array(w);
    if (verb == "body") return Body(w);
    if (verb == "call") return CallFrom(w);
    if (verb == "fatal") return Need(w, 2, 2), Fatal(Text(w[1]));
    if (verb == "run") return RunFunction(w);
    if (verb == "show") return Need(w, 2, 2), Show(w[1]);
    if (verb == "elements") return Need(w, 2, 2), Elements(w[1]);
    if (verb == "sound") return Need(w, 2, 2), script::PlayMenuSound(static_cast<script::MenuSound>(Word(w[1])));
    // Word gives unsigned bits and the cast brings the sign back: "-5" is 0xFFFFFFFB as a word and
    // -5 again as a movement.
    if (verb == "mouse") return Need(w, 3, 3), MoveMouse(static_cast<std::int32_t>(Word(w[1])), static_cast<std::int32_t>(Word(w[2])));
    if (verb == "key") return Need(w, 2, 3), Key(w[1], w.size() > 2 ? w[2] : "press");
    if (verb == "wait") return Need(w, 2, 2), Wait(w[1]);
    if (verb == "clock") return Need(w, 2, 2), HoldClock(w[1]);
    if (verb == "pad") return Need(w, 1, 1), ReadPad();
    if (verb == "frames") return Need(w, 2, 2), PadFrames(w[1]);
    if (verb == "click") return Need(w, 3, 3), Click(static_cast<std::int32_t>(Word(w[1])), static_cast<std::int32_t>(Word(w[2])));
    if (verb == "repeat") return Repeat(w);
    if (verb == "until") return Until(w);
    if (verb == "vastrel") return Need(w, 1, 1), Info(VastrelNow());
    if (verb == "friends") return Need(w, 1, 1), Info(VastrelLists());
    if (verb == "friend_lines") return Need(w, 1, 1), Info(FriendLines());
    if (verb == "shaders") return Need(w, 2, 3), Shaders(Word(w[1]), w.size() > 2 ? Word(w[2]) : 300);
    // The file is the last word in both forms; a word between the verb and the file is optional.
    if (verb == "capture") return Need(w, 2, 3), Capture(w.size() > 2 ? w[1] : "", Text(w.back()));
    if (verb == "window") return Need(w, 3, 3), ResizeWindow(Word(w[1]), Word(w[2]));
    if (verb == "drawn") return Need(w, 3, 3), Drawn(w[1], Text(w[2]));
    if (verb == "undrawn") return Need(w, 3, 3), Drawn(w[1], Text(w[2]), false);
    if (verb == "unlock") return Need(w, 2, 2), Unlock(Word(w[1]));
    if (verb == "returns") return Returns(w);
    if (verb == "during") return During(w);
    if (verb == "restart") return Restart(w);
    if (verb == "code") return Code(w);
    if (verb == "name") return Names(w);
    if (verb == "params") return Need(w, 1, 1), Params();
    if (verb == "bytecode") return Need(w, 1, 1), Bytecode();
    if (verb == "request") return Need(w, 2, 3), Request(w);
    if (verb == "answer") return Need(w, 3, 3), Answer(w[1], w[2]);
    if (verb == "atlas") return Need(w, 3, 3), Atlas(w[1], w[2]);
    if (verb == "badge") return Need(w, 2, 2), Texture(w[1], "blank mutator badge", PlaceFixtureBlankBadge(memory_));
    if (verb == "dump") return Need(w, 4, 4), Dump(Address(w[1]), Word(w[2]), Text(w[3]));
    if (verb == "flag") return Need(w, 3, 3), SetOption(w[1], Text(w[2]));
    if (verb == "options" && w.size() == 3 && w[1] == "store") return StoreOptionsRound(Word(w[2]));
    if (verb == "options" && w.size() == 2 && w[1] == "show") return ShowOptionRows();
    if (verb == "effects") return Effects(w);
    if (verb == "press") return Press(w);
    if (verb == "menus") return Need(w, 1, 1), Info(fmt::format("Where in the menus: {}", static_cast<int>(script::WhereInMenus())));
    throw Failure{fmt::format("unknown statement {}", verb)};
  }

 private:
  // Both limits count the verb itself, while the message counts only what follows it: Need(w, 2,
  // 3) reports "1 to 2 words".
  static void Need(const std::vector<std::string>& w, std::size_t least, std::size_t most) {
    if (w.size() < least || w.size() > most) throw Failure{fmt::format("{} takes {} to {} words", w[0], least - 1, most - 1)};
  }

  ClassInfo& ClassOf(std::string_view name) {
    auto it = classes_.find(name);
    if (it == classes_.end()) throw Failure{fmt::format("no class {}", name)};
    return it->second;
  }
  FunctionInfo& FunctionOf(std::string_view qualified) {
    auto it = functions_.find(qualified);
    if (it == functions_.end()) throw Failure{fmt::format("no function {}", qualified)};
    return it->second;
  }
  // A property of the class or of one of its supers.
  const Field& PropertyOf(std::string_view cls, std::string_view name) {
    // Starts at the class itself, so its own property wins over one of the same name in a super.
    // The Failure names the class asked for, not the super where the search ended.
    for (const ClassInfo* c = &ClassOf(cls);;) {
      if (auto it = c->properties.find(name); it != c->properties.end()) return it->second;
      if (c->super.empty()) throw Failure{fmt::format("{} has no property {}", cls, name)};
      c = &ClassOf(c->super);
    }
  }
  // An object by its id, a class by its name, a function or a property by
  // "Class.Name", or a guest address.
  std::uint32_t Thing(std::string_view id) {
    // The order of these tests settles clashes: an object's id hides a class of the same name, and
    // a function hides a property with the same "Class.Name". Whatever matches nothing reaches
    // FunctionOf, which throws, so an unknown id never turns into address 0.
    if (auto it = objects_.find(id); it != objects_.end()) return it->second.first;
    if (auto it = classes_.find(id); it != classes_.end()) return it->second.address;
    if (id.starts_with("0x")) return Word(id);
    if (std::uint32_t field = FunctionField(id)) return field;
    if (!functions_.contains(id) && id.find('.') != std::string_view::npos) {
      auto [cls, name] = Split(id, '.');
      if (auto c = classes_.find(cls); c != classes_.end())
        if (auto p = c->second.properties.find(name); p != c->second.properties.end()) return p->second.address;
    }
    return FunctionOf(id).address;
  }
  // A parameter or local of a function by "CLASS.FUNCTION.NAME"; 0 for another name.
  std::uint32_t FunctionField(std::string_view id) {
    // Cuts at the last dot: "A.B.c" is field "c" of function "A.B". With a single dot it returns
    // 0, and Thing goes on to try the id as a property or a function.
    const auto cut = id.rfind('.');
    if (cut == std::string_view::npos || id.find('.') == cut) return 0;
    auto function = functions_.find(id.substr(0, cut));
    if (function == functions_.end()) return 0;
    auto field = function->second.fields.find(id.substr(cut + 1));
    return field == function->second.fields.end() ? 0 : field->second.address;
  }
  // "THING+OFFSET".
  std::uint32_t Address(std::string_view target) {
    auto [thing, offset] = Split(target, '+');
    return Thing(thing) + Word(offset);
  }

  // Turns a word of the script into 32 bits, by its form and not by the property it is meant for.
  // '@' gives an address and quotes give a name's index. "1.5" gives the float bits 0x3FC00000,
  // but "1" gives the integer 1, so a float property needs "1.0".
  std::uint32_t Word(std::string_view value) {
    if (value.starts_with('@')) return Thing(value.substr(1));
    if (value.starts_with('"')) return g_.Name(Text(value));
    if (value == "$quit") return static_cast<std::uint32_t>(tolva::menu::MainMenuQuitOption());
    if (value == "$versus") return static_cast<std::uint32_t>(tolva::menu::VersusOnlineOption());
    if (value == "nan") return 0x7FC00000;
    if (value.find('.') != std::string_view::npos) return std::bit_cast<std::uint32_t>(std::stof(std::string(value)));
    // Parsed in 64 bits so that negative and large unsigned values both pass: "-1" and
    // "4294967295" end up as 0xFFFFFFFF.
    std::int64_t number = 0;
    const bool hex = value.starts_with("0x");
    const char* first = value.data() + (hex ? 2 : 0);
    auto [end, ec] = std::from_chars(first, value.data() + value.size(), number, hex ? 16 : 10);
    if (ec != std::errc() || end != value.data() + value.size()) throw Failure{fmt::format("not a value: {}", value)};
    return static_cast<std::uint32_t>(number);
  }

  void Store(std::uint32_t at, const Field& field, std::string_view value) {
    // A string's text is its own, quoted or not: no value to read.
    if (field.kind == "StrProperty") {
      const std::string text = Text(value);
      g_.WriteFString(at, std::u16string(text.begin(), text.end()));
      return;
    }
    const std::uint32_t word = Word(value);
    if (field.kind == "ByteProperty") {
      g_.Put<std::uint8_t>(at, static_cast<std::uint8_t>(word));
    } else if (field.kind == "BoolProperty") {
      // Other bools may share the word, so only the bits of this mask change.
      const std::uint32_t old = g_.Get<std::uint32_t>(at);
      g_.Put<std::uint32_t>(at, word ? old | field.mask : old & ~field.mask);
    } else {
      g_.Put<std::uint32_t>(at, word);
    }
  }

  void AddClass(const std::string& name, const std::string& super) {
    if (classes_.contains(name)) throw Failure{fmt::format("class {} twice", name)};
    // ClassOf throws for an unknown super, so a super must be declared before its subclasses.
    const std::uint32_t super_address = super.empty() ? 0 : ClassOf(super).address;
    classes_[name] = {g_.Class(name, super_address), super, {}};
  }
  // One class is the other or one of its supers.
  bool Related(std::string_view a, std::string_view b) {
    // Climbs from sub through its supers, counting sub itself. Related tries both directions, so
    // two subclasses of one super are not related to each other and may use the same offsets.
    auto below = [&](std::string_view sub, std::string_view super) {
      for (;; sub = ClassOf(sub).super) {
        if (sub == super) return true;
        if (ClassOf(sub).super.empty()) return false;
      }
    };
    return below(a, b) || below(b, a);
  }
  void AddProperty(const std::string& qualified, const std::string& kind, const std::string& how) {
    if (!how.empty() && how != "replicated") throw Failure{fmt::format("a property is replicated or not, not {}", how)};
    auto [cls, name] = Split(qualified, '.');
    ClassInfo& c = ClassOf(cls);
    PropertyShape shape = Shape(name, kind);
    if (!how.empty()) shape.flags = kReplicatedFlag;
    // As in the engine, a class's properties lie past its supers' (and here past its subclasses'
    // too, whatever order the lines come in), so no two of an object's properties share bytes.
    std::uint32_t start = 0x60;
    // With an int at 0x60 in A, a byte added to its subclass B starts at 0x64 and ends at 0x65;
    // the next int in B is then rounded up to 0x68.
    for (auto& [other, info] : classes_)
      if (Related(cls, other)) start = std::max(start, info.end);
    // Bytes need no alignment; arrays and strings are 12 bytes long but hold words, so 4 is enough
    // for them.
    const std::uint32_t align = std::min<std::uint32_t>(shape.element_size, 4);
    shape.offset = (start + align - 1) / align * align;
    // A plain property has dim 0 but still takes one element, hence the max; byte[3] takes 3
    // bytes.
    c.end = *shape.offset + shape.element_size * std::max<std::uint32_t>(shape.array_dim, 1);
    const std::uint32_t field = g_.Property(c.address, shape);
    // The offset is read back from the guest's property object, so the script reads and writes
    // where the hooks will look.
    c.properties[name] = {g_.Get<std::uint32_t>(field + kPropertyOffset), shape.kind, shape.mask, field,
                          shape.element_size, shape.array_dim};
  }
  // The words after the name are NAME:KIND for a parameter and ~NAME:KIND for a local: "function
  // A.B x:int ~y:float" has one of each.
  void AddFunction(const std::vector<std::string>& w) {
    if (w.size() < 2) throw Failure{"function takes a name"};
    auto [cls, name] = Split(w[1], '.');
    FunctionShape function{.name = name};
    for (std::size_t i = 2; i < w.size(); ++i) {
      const bool local = w[i].starts_with('~');
      auto [field, kind] = Split(std::string_view(w[i]).substr(local ? 1 : 0), ':');
      (local ? function.locals : function.params).push_back(Shape(field, kind));
    }
    FunctionInfo info{g_.Function(ClassOf(cls).address, function), {}};
    // Offsets are not known yet, so they start at 0 and the loop below fills them in.
    for (const auto* list : {&function.params, &function.locals}) {
      for (const PropertyShape& p : *list) info.fields[p.name] = {0, p.kind, p.mask};
    }
    // The builder laid the fields out: read their offsets back from the field list.
    for (std::uint32_t f = g_.Get<std::uint32_t>(info.address + kStructChildren); f != 0;
         f = g_.Get<std::uint32_t>(f + kFieldNext)) {
      for (auto& [field_name, field] : info.fields) {
        // Guest fields carry a name's index instead of its text, so the script's name is turned
        // into an index for the comparison.
        if (g_.Name(field_name) == g_.Get<std::uint32_t>(f + kObjectName)) {
          field.offset = g_.Get<std::uint32_t>(f + kPropertyOffset);
          field.address = f;
        }
      }
    }
    functions_[w[1]] = std::move(info);
  }
  void AddObject(const std::string& id, const std::string& cls, const std::string& outer) {
    if (objects_.contains(id)) throw Failure{fmt::format("object {} twice", id)};
    // As large as the game's scenes, whose words the hooks read at up to +0x424: a raw word set
    // there must not land in the next block.
    objects_[id] = {g_.Object(ClassOf(cls).address, id, outer.empty() ? 0 : Thing(outer), kObjectSize), cls};
  }
  void AddBlock(const std::string& id, std::uint32_t size) {
    if (objects_.contains(id)) throw Failure{fmt::format("object {} twice", id)};
    const std::uint32_t block = g_.Alloc(size);
    // Written as zeros, so a word the script does not set reads as 0.
    g_.PutBytes(block, std::vector<std::uint8_t>(size));
    // The empty class name makes ID.PROPERTY fail for a block; its words are reached as ID+OFFSET.
    objects_[id] = {block, ""};
  }
  // "ID.PROPERTY" (ID.PROPERTY[I]: an element of a fixed-size array): where it lies, and its field.
  std::pair<std::uint32_t, const Field*> PropertyAt(const std::string& target) {
    auto [id, name] = Split(target, '.');
    auto it = objects_.find(id);
    if (it == objects_.end()) throw Failure{fmt::format("no object {}", id)};
    std::uint32_t index = 0;
    // Only a name that ends with ']' is taken apart; the index goes through Word, and the name
    // loses its bracket before the lookup.
    if (const auto open = name.find('['); open != std::string::npos && name.ends_with(']')) {
      index = Word(std::string_view(name).substr(open + 1, name.size() - open - 2));
      name.resize(open);
    }
    const Field& field = PropertyOf(it->second.second, name);
    // A plain property counts as one element, so it accepts [0] and nothing higher. For an int[4]
    // at 0x60, element 2 lies at 0x68 and element 4 is refused.
    if (index >= std::max<std::uint32_t>(field.dim, 1)) throw Failure{fmt::format("{} has no element {}", name, index)};
    return {it->second.first + field.offset + index * field.element_size, &field};
  }
  void Set(const std::string& target, const std::string& value) {
    // A '+' means a raw address: the whole 32-bit word is written whatever property lies there.
    // Without it, Store goes by the property's kind.
    if (target.find('+') != std::string::npos) {
      g_.Put<std::uint32_t>(Address(target), Word(value));
      return;
    }
    const auto [at, field] = PropertyAt(target);
    Store(at, *field, value);
  }
  // Reads guest memory back: the word at ID+OFFSET, or a property as its kind holds it.
  void Show(const std::string& target) {
    if (target.find('+') != std::string::npos) {
      return Info(fmt::format("{} = 0x{:08X}", target, g_.Get<std::uint32_t>(Address(target))));
    }
    const auto [at, field] = PropertyAt(target);
    std::string value;
    if (field->kind == "ByteProperty") {
      value = fmt::format("{}", g_.Get<std::uint8_t>(at));
    } else if (field->kind == "BoolProperty") {
      value = (g_.Get<std::uint32_t>(at) & field->mask) != 0 ? "1" : "0";
    } else if (field->kind == "IntProperty") {
      value = fmt::format("{}", static_cast<std::int32_t>(g_.Get<std::uint32_t>(at)));
    } else if (field->kind == "FloatProperty") {
      value = fmt::format("{}", std::bit_cast<float>(g_.Get<std::uint32_t>(at)));
    } else {
      // Objects show their address and names their index. Arrays and strings show the first of
      // their three words, the address of their data.
      value = fmt::format("0x{:08X}", g_.Get<std::uint32_t>(at));
    }
    Info(fmt::format("{} = {}", target, value));
  }
  void Array(const std::vector<std::string>& w) {
    if (w.size() < 3) throw Failure{"array takes a property and a stride"};
    auto [id, name] = Split(w[1], '.');
    auto it = objects_.find(id);
    if (it == objects_.end()) throw Failure{fmt::format("no object {}", id)};
    const std::uint32_t stride = Word(w[2]);
    // A value takes four bytes, so a smaller stride would run into the next element, and the last
    // one past the end of the buffer.
    if (stride < 4) throw Failure{"an array's stride is at least 4"};
    // Each value fills the first four bytes of its element in big-endian order and the rest stays
    // zero. With stride 8, the values 1 and 2 put their low bytes at 3 and 11. Without values the
    // array is empty.
    std::vector<std::uint8_t> elements((w.size() - 3) * stride);
    for (std::size_t i = 3; i < w.size(); ++i) {
      const std::uint32_t word = Word(w[i]);
      for (int b = 0; b < 4; ++b) elements[(i - 3) * stride + b] = static_cast<std::uint8_t>(word >> (24 - 8 * b));
    }
    g_.WriteArray(it->second.first + PropertyOf(it->second.second, name).offset, stride,
                  static_cast<std::uint32_t>(w.size() - 3), elements);
  }
  // Reads NAME=VALUE words from index `from` on and stores each at its field's offset in the
  // frame's locals. Fields that are not named keep what the builder gave them.
  void SetFields(const FunctionInfo& function, std::uint32_t locals, const std::vector<std::string>& w,
                 std::size_t from) {
    for (std::size_t i = from; i < w.size(); ++i) {
      auto [name, value] = Split(w[i], '=');
      auto it = function.fields.find(name);
      if (it == function.fields.end()) throw Failure{fmt::format("no parameter or local {}", name)};
      Store(locals + it->second.offset, it->second, value);
    }
  }
  void Body(const std::vector<std::string>& w) {
    if (w.size() < 3) throw Failure{"body takes an object and a function"};
    const FunctionInfo& function = FunctionOf(w[2]);
    // The frame must exist before SetFields, which writes into its locals; Enter then comes last,
    // because it replaces the whole context but for r3 to r6.
    ScriptCall call = g_.Call(function.address, Thing(w[1]));
    SetFields(function, call.locals, w, 3);
    Enter(call.ctx);
    sub_822DF9E0(call.ctx, base_);
  }
  void CallFrom(const std::vector<std::string>& w) {
    if (w.size() < 5 || w[3] != "from") throw Failure{"call takes an object, a function, from and a caller"};
    const FunctionInfo& caller = FunctionOf(w[4]);
    // The frame belongs to the caller, so the NAME=VALUE words set the caller's parameters and
    // locals, not those of the function being called.
    ScriptCall call = g_.Call(caller.address, Thing(w[1]));
    SetFields(caller, call.locals, w, 5);
    // "none": the engine found no function (a parent call the game's classes lack).
    call.ctx.r6.u64 = w[2] == "none" ? 0 : FunctionOf(w[2]).address;
    Enter(call.ctx);
    sub_822DF4D0(call.ctx, base_);
  }
  // The game's function at an address, as its own code calls it.
  void RunFunction(const std::vector<std::string>& w) {
    if (w.size() < 2) throw Failure{"run takes a function's address"};
    const std::uint32_t address = Word(w[1]);
    rex::PPCFunc* function = nullptr;
    // The table ends at an entry without a host function. The kit's routines are looked up
    // afterwards, so one of them wins when an address is in both lists.
    for (const rex::PPCFuncMapping* m = GeneratedImageInfo().func_mappings; m && m->host; ++m)
      if (m->guest == address) function = m->host;
    for (auto [guest, host] : kKitRoutines)
      if (guest == address) function = host;
    if (!function) throw Failure{fmt::format("no function at {:08X}", address)};
    // A copy, so neither the registers set below nor those the function changes reach the guest
    // thread's own context.
    PPCContext ctx = ctx_;
    for (std::size_t i = 2; i < w.size(); ++i) {
      auto [name, value] = Split(w[i], '=');
      if (name == "lr") {  // the caller's return address
        ctx.lr.u64 = Word(value);
        continue;
      }
      // Starts out of range on purpose of the check below: for a bare "r" from_chars reads nothing
      // yet stops at the end of the name, so only the untouched 32 gets it refused. A number too
      // big for the type leaves n alone in the same way.
      std::uint32_t n = 32;
      const char* end = name.data() + name.size();
      if (!name.starts_with('r') || std::from_chars(name.data() + 1, end, n).ptr != end || n >= 32)
        throw Failure{fmt::format("no register {}", name)};
      (ctx.*kRegisters[n]).u64 = Word(value);
    }
    function(ctx, base_);
    // The result is logged only when the statement gave at least one register.
    if (w.size() > 2) Info(fmt::format("{:08X} returns r3 = 0x{:08X}", address, ctx.r3.u32));
  }
  // "repeat N MS STATEMENT...": the statement N times, MS milliseconds apart,
  // as the game's main loop presents its frames.
  void Repeat(const std::vector<std::string>& w) {
    // A repeat directly inside a repeat is refused, which keeps the limits below from multiplying.
    if (w.size() < 4 || w[3] == "repeat") throw Failure{"repeat takes a count, milliseconds and a statement"};
    const std::uint32_t count = Word(w[1]), ms = Word(w[2]);
    if (count > 100000 || ms > 1000) throw Failure{"repeat runs at most 100000 times, at most 1000 ms apart"};
    const std::vector<std::string> statement(w.begin() + 3, w.end());
    for (std::uint32_t i = 0; i < count; ++i) {
      // The pause comes between runs and not before the first: 3 runs at 100 ms sleep for 200 ms
      // in all. A Failure in the statement leaves the loop and drops the remaining runs.
      if (i > 0) std::this_thread::sleep_for(std::chrono::milliseconds(ms));
      Run(statement);
    }
  }
  // "until WORD SECONDS STATEMENT...": the statement every 50 ms until the
  // Vastrel client is so (or the time is up), as the game's frames go by.
  void Until(const std::vector<std::string>& w) {
    if (w.size() < 4 || w[3] == "until") throw Failure{"until takes a state, seconds and a statement"};
    const std::string& word = w[1];
    const double seconds = std::stod(w[2]);
    // Written as a negated range so that a NaN, for which both comparisons are false, is refused
    // too.
    if (!(seconds > 0 && seconds <= 120)) throw Failure{"until waits at most 120 seconds"};
    // If the state holds already, the statement is not run at all.
    if (!VastrelIs(word)) {
      const std::vector<std::string> statement(w.begin() + 3, w.end());
      const auto end = std::chrono::steady_clock::now() + Scaled(std::chrono::duration<double>(seconds));
      while (!VastrelIs(word) && std::chrono::steady_clock::now() < end) {
        Run(statement);
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
      }
    }
    // Running out of time is no Failure: the line says "Still not" and the script goes on.
    Info(fmt::format("{} Vastrel {}: {}", VastrelIs(word) ? "Now" : "Still not", word, VastrelNow()));
  }
  void During(const std::vector<std::string>& w) {
    if (w.size() < 3) throw Failure{"during takes a function and a statement"};
    const std::uint32_t function = FunctionOf(w[1]).address;
    std::lock_guard lock(g_returns_mutex);
    // The words are kept as they are and are not checked now; a mistake in them shows when the
    // body of the function runs. A later during for the same function replaces this one.
    g_during[function] = std::vector<std::string>(w.begin() + 2, w.end());
  }
  // "returns CLASS.FUNCTION VALUE" (a word) or "... string TEXT" (a string the game made).
  void Returns(const std::vector<std::string>& w) {
    const bool text = w.size() == 4 && w[2] == "string";
    if (w.size() != 3 && !text) throw Failure{"returns takes a function and a value, or string and a text"};
    const std::uint32_t function = FunctionOf(w[1]).address;
    std::vector<std::uint8_t> bytes;
    if (text) {
      // Just the string's 12-byte header is kept. The characters stay in guest memory, so every
      // call that returns this value hands out the same address.
      bytes = g_.GetBytes(g_.FString(Text(w[3])), 12);
    } else {
      const std::uint32_t word = Word(w[2]);
      // Big-endian, as the guest reads a word: 1 becomes 00 00 00 01.
      bytes = {static_cast<std::uint8_t>(word >> 24), static_cast<std::uint8_t>(word >> 16),
               static_cast<std::uint8_t>(word >> 8), static_cast<std::uint8_t>(word)};
    }
    std::lock_guard lock(g_returns_mutex);
    g_returns[function] = std::move(bytes);
  }
  // The game's accepted restart, once per MARK: the instance started again
  // finds the file and goes on; the one that restarts makes no more calls.
  // With a statement, that statement is the player's way to the restart
  // (the game's own restart message box): it must reach the restart handler.
  void Restart(const std::vector<std::string>& w) {
    if (w.size() < 2) throw Failure{"restart takes a mark file"};
    const std::string mark = Text(w[1]);
    if (std::ifstream(mark)) return Info("Started again");
    // The mark is made before the restart is asked for. The other way round, the next instance
    // could find no mark and ask for a restart again.
    if (!std::ofstream(mark)) throw Failure{fmt::format("restart: cannot write {}", mark)};
    if (w.size() == 2) {
      script::RequestRestart();
    } else if (!RestartsThrough(std::vector<std::string>(w.begin() + 2, w.end()))) {
      throw Failure{"the statement made no restart"};
    }
    // Set only once the restart was really asked for; RunFixtureCalls then reads no further line.
    restarting_ = true;
  }
  void Fatal(const std::string& text) {
    const std::uint32_t at = g_.Alloc(static_cast<std::uint32_t>(text.size() + 1));
    g_.PutBytes(at, {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()});
    PPCContext ctx = ctx_;
    ctx.r3.u64 = at;
    ctx.r4.u64 = ctx.r5.u64 = ctx.r6.u64 = 0;
    sub_82319958(ctx, base_);
  }
  // The guest thread's own registers, with the call's in place.
  void Enter(PPCContext& call) {
    // The routine runs with the thread's own stack pointer and other registers, and only r3 to r6
    // come from the built call. A register the call needs must therefore be set before Enter, as
    // CallFrom does with r6.
    PPCContext ctx = ctx_;
    ctx.r3 = call.r3;
    ctx.r4 = call.r4;
    ctx.r5 = call.r5;
    ctx.r6 = call.r6;
    call = ctx;
  }

  void Code(const std::vector<std::string>& w);
  void Request(const std::vector<std::string>& w);
  void Params() {
    // There is a frame to describe only while RunDuring is at work; the last entry is the
    // innermost body.
    if (running_.empty()) throw Failure{"params is made by a game's body (during)"};
    Info(fmt::format("The game's body runs {}", script::DescribeCall(base_, running_.back().frame, 0)));
  }
  // "elements ID+OFFSET": a dynamic array of words (at most 16 shown).
  void Elements(const std::string& target) {
    const std::uint32_t at = Address(target);
    const std::uint32_t data = g_.Get<std::uint32_t>(at), count = g_.Get<std::uint32_t>(at + 4);
    std::string words;
    // An array without data lists nothing, whatever its count says. The line below gives the full
    // count and the capacity.
    for (std::uint32_t i = 0; data != 0 && i < std::min<std::uint32_t>(count, 16); ++i)
      words += fmt::format(" {}", g_.Get<std::uint32_t>(data + 4 * i));
    Info(fmt::format("{}: {} elements of {}:{}", target, count, g_.Get<std::uint32_t>(at + 8), words));
  }
  // The running function's bytecode as the game's interpreter finds it, in hexadecimal.
  void Bytecode() {
    if (running_.empty()) throw Failure{"bytecode is made by a game's body (during)"};
    const std::uint32_t function = running_.back().function;
    const std::uint32_t code = g_.Get<std::uint32_t>(function + kStructBytecode);
    const std::uint32_t size = g_.Get<std::uint32_t>(function + kStructBytecode + 4);
    if (code == 0 || size > 0x1000) throw Failure{"the body's function has no bytecode"};
    std::string hex;
    for (std::uint8_t byte : g_.GetBytes(code, size)) hex += fmt::format("{}{:02X}", hex.empty() ? "" : " ", byte);
    Info(fmt::format("The game's body of {} runs the bytecode {}", script::QualifiedName(base_, function), hex));
  }
  void Names(const std::vector<std::string>& w) {
    for (std::size_t i = 1; i < w.size(); ++i) g_.Name(Text(w[i]));
  }
  void Answer(const std::string& function, const std::string& param);
  bool RestartsThrough(const std::vector<std::string>& statement);
  // A texture of the game's, named like an object.
  void Texture(const std::string& id, std::string_view what, std::uint32_t address) {
    if (objects_.contains(id)) throw Failure{fmt::format("object {} twice", id)};
    // Address 0 is how the placing functions report that they placed nothing.
    if (address == 0) throw Failure{fmt::format("no texture {} in guest memory", what)};
    objects_[id] = {address, ""};
    Info(fmt::format("The game loads its texture {} at {:08X}", what, address));
  }
  // A prompt atlas; once more under the same ID, the game loads it again over that copy.
  void Atlas(const std::string& id, const std::string& name) {
    auto it = objects_.find(id);
    // The first use of the id goes through Texture, which also registers it; a later one passes
    // the known address and leaves the entry as it is.
    if (it == objects_.end()) return Texture(id, name, PlaceFixturePromptAtlas(memory_, name));
    if (PlaceFixturePromptAtlas(memory_, name, it->second.first) == 0) throw Failure{fmt::format("no texture {} at {}", name, id)};
    Info(fmt::format("The game loads its texture {} again at {:08X}", name, it->second.first));
  }
  void Dump(std::uint32_t address, std::uint32_t size, const std::string& file) {
    // The sum is taken in 64 bits. In 32 bits 0xFFFFFFF0 + 0x20 would wrap to 0x10 and pass the
    // test.
    if (size > 0x1000000 || std::uint64_t{address} + size > rex::memory::kGuestSpaceSize)
      throw Failure{"dump writes at most 16 MiB of the guest space"};
    std::ofstream out(file, std::ios::binary);
    out.write(reinterpret_cast<const char*>(memory_.TranslateVirtual(address)), size);
    // A file that could not be opened is found here too, because the stream stays failed through
    // write and flush.
    if (!out.flush()) throw Failure{fmt::format("dump: cannot write {}", file)};
    Info(fmt::format("Dumped {} bytes at {:08X}", size, address));
  }

  GuestBuilder g_;
  rex::memory::Memory& memory_;
  PPCContext& ctx_;
  std::uint8_t* base_;
  // std::less<> lets these maps be searched with a string_view without building a string first.
  std::map<std::string, ClassInfo, std::less<>> classes_;
  std::map<std::string, FunctionInfo, std::less<>> functions_;
  std::map<std::string, std::pair<std::uint32_t, std::string>, std::less<>> objects_;  // address, class
  bool restarting_ = false;
  // The game's bodies making statements, innermost last.
  struct Running {
    std::uint32_t function, object, frame;
  };
  // A stack, because a statement made by one body can call a function whose body makes statements
  // of its own. Params, Bytecode and Answer look at its last entry.
  std::vector<Running> running_;
};

void World::RunDuring(const std::vector<std::string>& w, std::uint32_t frame) {
  running_.push_back({g_.Get<std::uint32_t>(frame + kFrameFunction), g_.Get<std::uint32_t>(frame + kFrameObject), frame});
  // Takes the entry off when a statement throws as well, so running_ keeps matching the bodies
  // that are really running.
  struct Pop {
    std::vector<Running>& running;
    ~Pop() { running.pop_back(); }
  } pop{running_};
  // "A ; B": the body makes both, in order.
  for (auto from = w.begin(); from != w.end();) {
    // The ';' must be a word of its own: "show a.b ; params" makes two statements, but "a;b" is
    // one word. Empty parts are passed over, and a Failure in the first statement drops those
    // behind it.
    auto to = std::find(from, w.end(), ";");
    if (to != from) Run(std::vector<std::string>(from, to));
    from = to == w.end() ? to : to + 1;
  }
}

// "code CLASS.FUNCTION ITEM...": the function's bytecode, ITEM a byte (0x1F),
// a "text" (its letters, then a NUL) or word:VALUE (four bytes, big-endian).
void World::Code(const std::vector<std::string>& w) {
  if (w.size() < 3) throw Failure{"code takes a function and its bytes"};
  const std::uint32_t function = FunctionOf(w[1]).address;
  std::vector<std::uint8_t> bytes;
  // The items are joined without gaps: 0x1F "Hi" gives 1F 48 69 00, and word:1 gives 00 00 00 01.
  // In word:"NAME" the value is the name's index, since Word reads it.
  for (std::size_t i = 2; i < w.size(); ++i) {
    const std::string& item = w[i];
    if (item.starts_with('"')) {
      const std::string text = Text(item);
      bytes.insert(bytes.end(), text.begin(), text.end());
      bytes.push_back(0);
    } else if (item.starts_with("word:")) {
      const std::uint32_t word = Word(std::string_view(item).substr(5));
      for (int b = 0; b < 4; ++b) bytes.push_back(static_cast<std::uint8_t>(word >> (24 - 8 * b)));
    } else {
      const std::uint32_t byte = Word(item);
      if (byte > 0xFF) throw Failure{fmt::format("not a byte: {}", item)};
      bytes.push_back(static_cast<std::uint8_t>(byte));
    }
  }
  const std::uint32_t code = g_.Alloc(static_cast<std::uint32_t>(bytes.size()));
  g_.PutBytes(code, bytes);
  // The function holds its bytecode as an address with the size in the next word. Both are
  // overwritten, so the last code statement for a function counts.
  g_.Put<std::uint32_t>(function + kStructBytecode, code);
  g_.Put<std::uint32_t>(function + kStructBytecode + 4, static_cast<std::uint32_t>(bytes.size()));
}

// "answer CLASS.FUNCTION PARAM", made by the game's body of a function that
// opens a message box: the box shows the first two string constants of that
// function's bytecode (its title and message keys) and the player accepts
// it, so the game calls CLASS.FUNCTION on the same object with PARAM the box's
// accept alias, the first name constant of that bytecode.
void World::Answer(const std::string& function, const std::string& param) {
  if (running_.empty()) throw Failure{"answer is made by a game's body (during)"};
  const auto [opener, object, frame] = running_.back();
  const std::uint32_t code = g_.Get<std::uint32_t>(opener + kStructBytecode);
  const std::uint32_t size = g_.Get<std::uint32_t>(opener + kStructBytecode + 4);
  if (code == 0 || size > 0x10000) throw Failure{"the box's function has no bytecode"};
  const std::vector<std::uint8_t> bytes = g_.GetBytes(code, size);
  std::vector<std::string> texts;
  std::optional<std::uint32_t> alias;
  // The scan knows only the bytes 0x1F and 0x21 and passes over others one at a time. It does not
  // decode instructions, so an operand with one of these values ahead of the constants would be
  // taken for a constant.
  for (std::size_t p = 0; p < bytes.size(); ++p) {
    if (bytes[p] == 0x1F) {
      auto end = std::find(bytes.begin() + static_cast<std::ptrdiff_t>(p) + 1, bytes.end(), 0);
      if (end == bytes.end()) break;
      texts.emplace_back(bytes.begin() + static_cast<std::ptrdiff_t>(p) + 1, end);
      // Moves to the NUL, and the loop's ++p then goes past it: for 1F 48 69 00 at 0, p becomes 3
      // and the scan continues at 4.
      p = static_cast<std::size_t>(end - bytes.begin());
    } else if (bytes[p] == 0x21 && p + 9 <= bytes.size() && !alias) {
      // The index is the four bytes after 0x21, high byte first. The constant takes nine bytes in
      // all, so p moves by 8 here and by 1 in the loop.
      alias = std::uint32_t{bytes[p + 1]} << 24 | std::uint32_t{bytes[p + 2]} << 16 | std::uint32_t{bytes[p + 3]} << 8 |
              bytes[p + 4];
      p += 8;
    }
  }
  if (texts.size() < 2 || !alias) throw Failure{"the box's function names no title, message and accept alias"};
  Info(fmt::format("The game's message box {}: {}; the player accepts ({})", texts[0], texts[1],
                   script::NameText(base_, *alias)));
  // Body takes words of the script, so the object and the alias are written as hexadecimal text,
  // which Thing and Word read back as the same numbers. The call is nested in the body that is
  // still running.
  Body({"body", fmt::format("0x{:08X}", object), function, fmt::format("{}=0x{:X}", param, *alias)});
}

// "request WHAT [PLAYLIST]": a request of the port's own menus (the graphics
// and versus online menus), which the next tick carries out in the game.
void World::Request(const std::vector<std::string>& w) {
  const std::string& what = w[1];
  // A lobby request without its playlist does not match here and ends as "no request lobby" below.
  if (what == "lobby" && w.size() == 3) return script::RequestMatchmadeLobby(static_cast<std::int32_t>(Word(w[2])));
  if (w.size() != 2) throw Failure{"only a lobby request takes a playlist"};
  if (what == "calibration") return script::RequestBrightnessCalibration();
  if (what == "graphics_closed") return script::GraphicsMenuClosed();
  if (what == "journal") return script::RequestJournal();
  if (what == "invite") return script::RequestMatchInvite();
  if (what == "join") return script::JoinSystemLinkPartyInRoom();
  throw Failure{fmt::format("no request {}", what)};
}

// Runs the statement with the restart handler watched; true when it was called.
bool World::RestartsThrough(const std::vector<std::string>& statement) {
  bool restarted = false;
  std::function<void()> handler = script::RestartHandler();
  // The watcher passes the call on to the earlier handler, so the restart still happens. Only a
  // call made before Run returns is counted.
  script::SetRestartHandler([&restarted, handler] {
    restarted = true;
    if (handler) handler();
  });
  // The watcher refers to the local `restarted`, so the old handler has to be back before this
  // function ends, and the destructor sees to that even when Run throws.
  struct PutBack {
    std::function<void()>& handler;
    ~PutBack() { script::SetRestartHandler(handler); }
  } put_back{handler};
  Run(statement);
  return restarted;
}

// The world of the calls being made, for the statements bodies run.
World* g_world = nullptr;

// An empty optional means that the named file could not be opened. An empty file is a script
// without statements, not an error.
std::optional<std::string> CallsText(std::string_view embedded) {
  const std::string& path = FLAGS_fixture_calls_storage_();
  if (path.empty()) return std::string(embedded);
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

void LogFailure(const std::string& text) {
  if (spdlog::logger* log = rex::log::core()) log->error("[Tolva fixture] {}", text);
}

}  // namespace

void RunFixtureCalls(PPCContext& ctx, std::uint8_t* base, std::string_view embedded) {
  // The fixture edition plays the online menus against the stand-in its options name.
  UseVastrelStandIn();
  rex::system::KernelState* kernel = rex::system::kernel_state();
  if (!kernel || !kernel->memory()) return LogFailure("no guest memory for the fixture world");
  std::optional<std::string> text = CallsText(embedded);
  if (!text) return LogFailure(fmt::format("cannot read the scripted calls {}", FLAGS_fixture_calls_storage_()));
  World world(*kernel->memory(), ctx, base);
  // Set before the first line runs, because a body called by that line may already need it, and
  // cleared at the end before `world` goes away.
  g_world = &world;
  std::istringstream lines(*text);
  int number = 0;
  // Restarting is asked before the next line is read, so nothing after a restart statement is run.
  for (std::string line; !world.Restarting() && std::getline(lines, line);) {
    // Blank lines and comments are counted too, so the number in a message is the line's place in
    // the script.
    ++number;
    try {
      std::vector<std::string> words = Words(line);
      if (!words.empty()) world.Run(words);
    } catch (const Failure& f) {
      LogFailure(fmt::format("line {}: {}; skipped", number, f.text));
    } catch (const std::exception& e) {
      LogFailure(fmt::format("line {}: {}; skipped", number, e.what()));
    }
  }
  g_world = nullptr;
}

// Stands for the game's own body of a function: r4 holds the frame, which names the function, and
// r5 the place for the result. The statements from during run first, then the value from returns
// is stored.
void FixtureScriptBody(PPCContext& ctx, std::uint8_t* base) {
  const std::uint32_t function = rex::memory::Load<std::uint32_t>(base, ctx.r4.u32 + kFrameFunction);
  std::vector<std::uint8_t> value;
  std::vector<std::string> during;
  {
    // Both entries are copied and the lock is let go before the statements run. They may take the
    // same mutex themselves, through returns, during or another body, and would hang on it here. A
    // returns made by such a statement counts from the next call on.
    std::lock_guard lock(g_returns_mutex);
    if (auto it = g_returns.find(function); it != g_returns.end()) value = it->second;
    if (auto it = g_during.find(function); it != g_during.end()) during = it->second;
  }
  spdlog::logger* log = rex::log::core();
  if (!during.empty() && g_world) {
    // Kept over the statements and put back, so the value is stored at the place this call was
    // given.
    const std::uint32_t r5 = ctx.r5.u32;
    try {
      g_world->RunDuring(during, ctx.r4.u32);
    } catch (const Failure& f) {
      LogFailure(fmt::format("during {}: {}; skipped", script::QualifiedName(base, function), f.text));
    }
    ctx.r5.u32 = r5;
  }
  // Without a scripted value, or without a place to put it, the body just logs that it ran and
  // leaves guest memory alone.
  if (value.empty() || ctx.r5.u32 == 0) {
    if (log) log->info("[Tolva fixture] The game's body of {} runs", script::QualifiedName(base, function));
    return;
  }
  rex::memory::StoreBytes(base, ctx.r5.u32, value.data(), value.size());
  if (log) log->info("[Tolva fixture] The game's body of {} runs and returns its result", script::QualifiedName(base, function));
}

// Finds the called function in r6 instead of in the frame, which belongs to the caller. It returns
// the scripted value but makes no during statements.
void FixtureScriptCall(PPCContext& ctx, std::uint8_t* base) {
  std::vector<std::uint8_t> value;
  {
    std::lock_guard lock(g_returns_mutex);
    if (auto it = g_returns.find(ctx.r6.u32); it != g_returns.end()) value = it->second;
  }
  spdlog::logger* log = rex::log::core();
  if (value.empty() || ctx.r5.u32 == 0) {
    if (log) log->info("[Tolva fixture] The game's call of {} runs", script::QualifiedName(base, ctx.r6.u32));
    return;
  }
  rex::memory::StoreBytes(base, ctx.r5.u32, value.data(), value.size());
  if (log) log->info("[Tolva fixture] The game's call of {} runs and returns its result", script::QualifiedName(base, ctx.r6.u32));
}

void FixtureSetMigrationProgress(PPCContext& ctx, std::uint8_t* base) {
  // Only the low byte of r4 counts, since the field is one byte wide.
  const auto progress = static_cast<std::uint8_t>(ctx.r4.u32);
  rex::memory::Store<std::uint8_t>(base, ctx.r3.u32 + kMigrationProgress, progress);
  if (spdlog::logger* log = rex::log::core()) log->info("[Tolva fixture] The game sets the migration progress to {}", progress);
}

// Takes the array's address in r3, the wanted element count in r4 and the element size in r5.
void FixtureGrowArray(PPCContext& ctx, std::uint8_t* base) {
  rex::system::KernelState* kernel = rex::system::kernel_state();
  const std::uint32_t array = ctx.r3.u32, wanted = ctx.r4.u32, element_size = ctx.r5.u32;
  // Multiplied in 64 bits, so that 0x10000 elements of 0x10000 bytes do not come out as 0. A size
  // of zero or over 1 MiB allocates nothing, and data stays 0.
  const std::uint64_t size = std::uint64_t{wanted} * element_size;
  std::uint32_t data = 0;
  if (kernel && kernel->memory() && size > 0 && size <= 0x100000)
    data = kernel->memory()->LookupHeap(0x90000000)->Alloc(static_cast<std::uint32_t>(size), 16);
  const std::uint32_t old_data = rex::memory::Load<std::uint32_t>(base, array);
  // When the array shrinks, no more than the wanted elements are copied, so the copy fits the new
  // block.
  const std::uint32_t kept = std::min(rex::memory::Load<std::uint32_t>(base, array + 4), wanted);
  if (data != 0 && old_data != 0) std::copy_n(base + old_data, std::uint64_t{kept} * element_size, base + data);
  // Stores just the address, which is 0 when nothing was allocated. Count and capacity are left to
  // the caller; PatchTravelURL, for one, writes the capacity itself after a growth call and treats
  // a null address as no room.
  rex::memory::Store<std::uint32_t>(base, array, data);
  if (spdlog::logger* log = rex::log::core())
    log->info("[Tolva fixture] The game's array growth gives {} elements of {} bytes ({} kept)", wanted, element_size, kept);
}

// Logs and returns, so it does not end the process or the script by itself.
void FixtureFatalError(PPCContext&, std::uint8_t*) {
  if (spdlog::logger* log = rex::log::core()) log->info("[Tolva fixture] The game's fatal-error handler runs");
}

}  // namespace tolva::testing
