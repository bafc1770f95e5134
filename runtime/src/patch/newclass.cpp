// New script classes: the class, its default object, copies of the parent's
// component templates, and its own properties, functions and states.
#include <map>
#include <set>
#include <stdexcept>

#include "patch/builder.h"

namespace tolva::dlc {
namespace {

bool StartsWith(const std::string& s, const std::string& prefix) {
  return s.size() >= prefix.size() && s.compare(0, prefix.size(), prefix) == 0;
}

}  // namespace

// Adds the class and its default object as exports first, because the components, members and
// default values refer to them by index. Their contents are filled in through Blob once the parts
// are known; the class body comes last, as it lists the member chain, the functions and the
// components. A missing parent or a failing script throws FormatError and ends the build.
void Builder::NewClass(const ClassShape& c) {
  using Pairs = std::vector<std::pair<std::string, std::int32_t>>;
  const bool engine_parent = StartsWith(c.parent, "Engine.");
  // The prefix "Engine." is seven characters long, so "Engine.Actor" becomes "Actor".
  const std::string parent_short = engine_parent ? c.parent.substr(7) : c.parent;
  std::int32_t parent = 0;
  ue3::ClassData templ;
  Pairs parent_components;
  if (engine_parent) {
    parent = Ref(c.parent);
    // An Engine parent is only a reference here, with no class data in this package. The first
    // class that directly extends it stands in as the template for flags, probe mask, config name
    // and within. Class exports are those with cls 0, and found is one-based, so 0 means none.
    std::int32_t found = 0;
    for (std::size_t i = 0; i < pkg_.exports().size() && found == 0; ++i)
      if (pkg_.exports()[i].cls == 0 && pkg_.exports()[i].super == parent)
        found = static_cast<std::int32_t>(i) + 1;
    if (found == 0) throw FormatError{"no DunGame class extends " + c.parent};
    templ = ue3::ParseClass(pkg_.Data(found));
    parent_components = ImportComponents(c.parent);
  } else {
    parent = pkg_.FindClass(c.parent);
    if (parent == 0) throw FormatError{"no class " + c.parent};
    templ = ue3::ParseClass(pkg_.Data(parent));
    for (const auto& [name, obj] : templ.components) parent_components.emplace_back(pkg_.Text(name), obj);
  }
  // These names decide below which copied components also go into the class's own component table.
  std::set<std::string> component_map;
  for (const auto& p : parent_components) component_map.insert(p.first);

  const std::int32_t cls = Add(c.name, 0, 0, RF_PUBLIC_LOADED | RF_STANDALONE, parent, 0);
  const std::int32_t archetype = engine_parent ? Ref("Engine.Default__" + parent_short)
                                               : Ref(package_ + ".Default__" + c.parent);
  const std::int32_t def = Add("Default__" + c.name, cls, 0, RF_PUBLIC_LOADED | RF_CLASS_DEFAULT_OBJECT,
                               0, archetype);

  // The parent default object's component templates.
  Pairs templates;
  if (engine_parent) {
    templates = ImportComponents(c.parent);
  } else if (const std::int32_t pdef = pkg_.Find("Default__" + c.parent); pdef != 0) {
    // A missing default object leaves the template list empty here, but is reported as an error
    // further down.
    for (std::int32_t child : pkg_.Children(pdef)) templates.emplace_back(pkg_.ObjName(child), child);
  }
  Pairs class_components;
  std::map<std::string, std::int32_t> new_components;
  for (const auto& [name, t] : templates) {
    std::int32_t tcls = 0;
    // References are signed and one-based: 5 is export 4, and -3 is import 2. An import names its
    // class by package and name, which Ref turns into a reference of this package.
    if (t > 0) {
      tcls = pkg_.exports().at(static_cast<std::size_t>(t - 1)).cls;
    } else {
      const ue3::Import& imp = pkg_.imports().at(static_cast<std::size_t>(-t - 1));
      tcls = Ref(imp.class_package + "." + imp.class_name);
    }
    const std::int32_t comp = Add(name, tcls, def, RF_PUBLIC_LOADED, 0, t);
    ue3::Writer w;
    const bool mapped = component_map.contains(name);
    // Only components in the parent's component map get these leading name fields and an entry in
    // class_components. The others are still copied, so that default values can point at them.
    if (mapped) {
      w.I32(0);
      w.I32(NameIndex(name));
      w.I32(0);
    }
    w.I32(NetIndex());
    w.I32(none_);
    w.I32(0);
    if (IsA(t, "StaticMeshComponent") || IsA(t, "BrushComponent")) w.I32(0);
    Blob(comp) = std::move(w.b);
    if (mapped) class_components.emplace_back(name, comp);
    new_components.emplace(name, comp);
  }

  // Default object: the parent's component tags pointed at the new copies.
  {
    // The parent's tags hold references numbered in the package they come from, so names and
    // children have to be looked up there and not in the package being patched.
    const Package& owner = engine_parent ? engine_ : pkg_;
    const std::int32_t pdef = owner.Find("Default__" + parent_short);
    if (pdef == 0) throw FormatError{"no default object for " + c.parent};
    std::map<std::int32_t, std::string> children;
    for (std::int32_t child : owner.Children(pdef)) children.emplace(child, owner.ObjName(child));
    // Maps an old component to its copy by way of its name; 0 means that there is no copy to point
    // at.
    auto replacement = [&](std::int32_t ref) -> std::int32_t {
      auto it = children.find(ref);
      if (it == children.end()) return 0;
      auto nc = new_components.find(it->second);
      return nc == new_components.end() ? 0 : nc->second;
    };
    const Bytes pdata = owner.Data(pdef);
    ue3::Writer w;
    w.I32(NetIndex());
    // Parsing starts at offset 4, after the leading net index, for which the new object has its
    // own. Only tags that end up pointing at a copied component are carried over.
    for (const ue3::Tag& tag : ue3::ParseTags(owner, pdata, 4, nullptr)) {
      if ((tag.kind == "ObjectProperty" || tag.kind == "ComponentProperty") && tag.value.size() == 4) {
        if (const std::int32_t r = replacement(LoadI32(tag.value, 0)); r != 0) {
          Bytes v(4);
          StoreI32(v, 0, r);
          Tag(w, tag, v);
        }
      } else if (tag.kind == "ArrayProperty" && tag.value.size() >= 4) {
        const std::int32_t n = LoadI32(tag.value, 0);
        // An array of references holds a count and four bytes for each element, so three elements
        // make 16 bytes. Arrays of another size hold something else and are skipped; the 64-bit
        // product cannot overflow.
        if (n <= 0 || tag.value.size() != 4 + 4 * static_cast<std::uint64_t>(n)) continue;
        Bytes v = tag.value;
        bool any = false;
        bool all_children = true;
        for (std::int32_t i = 0; i < n; ++i) {
          const std::int32_t element = LoadI32(v, 4 + 4 * static_cast<std::size_t>(i));
          all_children = all_children && children.contains(element);
          if (const std::int32_t r = replacement(element); r != 0) {
            StoreI32(v, 4 + 4 * static_cast<std::size_t>(i), r);
            any = true;
          }
        }
        // With an Engine parent, an element left unreplaced would still be an index into Engine's
        // tables and mean something else here. Such an array is therefore kept only if all its
        // elements are children of the parent's default object.
        if (any && (!engine_parent || all_children)) Tag(w, tag, v);
      }
    }
    // The class's own defaults follow the inherited component tags, and the None name then closes
    // the list.
    for (const DefaultTag& d : c.defaults) w.Raw(Tagged(d));
    w.I32(none_);
    w.I32(0);
    Blob(def) = std::move(w.b);
  }

  std::vector<std::int32_t> properties;
  for (const Prop& p : c.properties) properties.push_back(Property(cls, p.name, p));
  std::vector<std::int32_t> functions;
  for (const FunctionShape& f : c.functions) functions.push_back(Function(f, cls));
  std::vector<std::int32_t> states;
  for (const auto& [name, script] : c.states) {
    const std::int32_t st = Add(name, Ref("Core.State"), cls, RF_PUBLIC_LOADED, 0, 0);
    if (!script) throw FormatError{"state " + c.name + "." + name + " has no script"};
    bytecode::AssembledState a;
    // Errors from assembling are thrown again as FormatError with the class and state in front, so
    // that the message tells which script failed.
    try {
      a = bytecode::AssembleState(script(*this), NameIndex("Begin"), none_);
    } catch (const std::runtime_error& e) {
      throw FormatError{c.name + "." + name + ": " + e.what()};
    }
    ue3::Writer w;
    w.I32(NetIndex());
    w.I32(none_);
    w.I32(0);
    w.I32(0);
    w.I32(0);
    w.I32(0);
    // Two sizes come before the code: the script's size in memory and its size as stored. They are
    // separate values and must keep this order.
    w.U32(a.memory_size);
    w.U32(static_cast<std::uint32_t>(a.code.size()));
    w.Raw(a.code);
    w.U32(0);
    w.U16(a.label_table);
    w.U32(0);
    w.U32(0);
    Blob(st) = std::move(w.b);
    states.push_back(st);
  }
  // Links states first, then functions in reverse, then properties in order: S, F1, F2, P1, P2
  // becomes S, F2, F1, P1, P2. The first of them is what the class body names as its first child.
  std::vector<std::int32_t> chain = states;
  chain.insert(chain.end(), functions.rbegin(), functions.rend());
  chain.insert(chain.end(), properties.begin(), properties.end());
  Link(chain);

  // The template's within class applies unless the shape names another, which must exist in this
  // package.
  std::int32_t within = templ.within;
  if (!c.within.empty()) {
    within = pkg_.FindClass(c.within);
    if (within == 0) throw FormatError{"no class " + c.within};
  }
  ue3::Writer w;
  w.I32(NetIndex());
  w.I32(0);
  w.I32(parent);
  w.I32(chain.empty() ? 0 : chain.front());
  w.U32(0);
  w.U32(0);
  w.U32(templ.probe_mask);
  w.U16(0xFFFF);
  w.U32(templ.state_flags);
  w.U32(static_cast<std::uint32_t>(functions.size()));
  // Uses the same reversed order as the chain, and the count written before must match the
  // entries.
  for (auto it = functions.rbegin(); it != functions.rend(); ++it) {
    w.I32(NameIndex(NewExport(*it).name));
    w.I32(0);
    w.I32(*it);
  }
  // The mask drops flags that are not taken over from the template, and 0x12 is then set whatever
  // the template had: a low byte of FF becomes 7E, and one of 00 becomes 12.
  w.U32((templ.class_flags & 0xE7FFF66Cu) | 0x12u);
  w.I32(within);
  w.WriteName(templ.config_name);
  w.U32(static_cast<std::uint32_t>(class_components.size()));
  for (const auto& [name, comp] : class_components) {
    w.I32(NameIndex(name));
    w.I32(0);
    w.I32(comp);
  }
  w.U32(0);
  w.I32(none_);
  w.I32(0);
  w.I32(def);
  Blob(cls) = std::move(w.b);
}

}  // namespace tolva::dlc
