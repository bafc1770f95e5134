#include "addon_game.h"

#include <algorithm>
#include <stdexcept>

#include "game_fixture.h"
#include "patch/builder.h"
#include "patch/expressions.h"

namespace tolva::dlc::testing {
namespace {

using namespace bytecode;

std::vector<std::string> Split(const std::string& path) {
  std::vector<std::string> out;
  std::size_t start = 0;
  for (std::size_t dot; (dot = path.find('.', start)) != std::string::npos; start = dot + 1)
    out.push_back(path.substr(start, dot - start));
  out.push_back(path.substr(start));
  return out;
}

std::string Parent(const std::string& path) {
  const auto dot = path.rfind('.');
  return dot == std::string::npos ? "" : path.substr(0, dot);
}

std::string Last(const std::string& path) { return path.substr(path.rfind('.') + 1); }

bool IsImport(const std::string& path) {
  const std::string first = Split(path)[0];
  return first == "Engine" || first == "Core" || first == "GameFramework";
}

// The path as the package finds an export: without the package's own name.
std::string Below(const std::string& path) {
  return path.starts_with("DunGame.") ? path.substr(8) : path;
}

bool Cut(const std::string& text, const std::string& mark, std::string& before, std::string& after) {
  const auto at = text.rfind(mark);
  if (at == std::string::npos) return false;
  before = text.substr(0, at);
  after = text.substr(at + mark.size());
  return true;
}

template <typename F>
void EachFunction(const Tables& t, F&& f) {
  for (const ClassShape& c : t.classes)
    for (const FunctionShape& fn : c.functions) f(fn);
  for (const FunctionShape& fn : t.functions) f(fn);
  for (const StateShape& s : t.states)
    for (const FunctionShape& fn : s.functions) f(fn);
}

}  // namespace

AddOnGame::AddOnGame(const Tables& tables) {
  for (const char* core : {"Core.Function", "Core.State", "Core.Enum", "Core.IntProperty"}) AddPath(core);
  for (const ScriptShape& s : tables.scripts) {
    if (s.script) continue;
    AddPath(s.path);
    Node& fn = *Find(s.path);
    fn.kind = Kind::kFunction;
    fn.statements = s.statements;
    for (const auto& [n, e] : s.edits)
      if (e.kind == EditShape::kSwap) fn.swaps[n] = e.old_bytes;
  }
  EachFunction(tables, [&](const FunctionShape& f) { Seed(f); });
  for (const EnumShape& e : tables.enums) {
    AddClass(e.owner);
    Add(e.owner + "." + e.name, Kind::kEnum).values = {e.name + "_First", e.before};
  }
  for (const DefaultEdit& d : tables.default_edits) {
    Node& def = AddDefault(d.owner);
    for (const auto& [array, values] : d.arrays) def.arrays.push_back(array);
  }
  // Whatever the fixes resolve while they run is only known by building.
  for (int round = 0;; ++round) {
    const std::string error = TryBuild(tables);
    if (error.empty()) return;
    if (round > 5000 || !Mend(error, tables))
      throw std::runtime_error("the stand-in game cannot give what the patch needs: " + error);
  }
}

void AddOnGame::Seed(const FunctionShape& f) {
  if (f.body.kind == Body::kCopyEdit) {
    AddPath(f.like);
    Find(f.like)->statements = f.body.statements;
  }
  if (f.body.kind == Body::kCopy) {
    AddPath(f.like);
    for (const auto& [from, to] : f.body.replace) {
      AddPath(from);
      Find(f.like)->mentions.push_back(Below(from));
    }
  }
}

AddOnGame::Node* AddOnGame::Find(const std::string& path) {
  const std::string key = Below(path);
  auto it = std::find_if(nodes_.begin(), nodes_.end(), [&](const Node& n) { return n.path == key; });
  return it == nodes_.end() ? nullptr : &*it;
}

const AddOnGame::Node* AddOnGame::Find(const std::string& path) const {
  return const_cast<AddOnGame*>(this)->Find(path);
}

AddOnGame::Node& AddOnGame::Add(const std::string& path, Kind kind) {
  if (Node* n = Find(path)) return *n;
  Node n;
  n.path = Below(path);
  n.kind = kind;
  nodes_.push_back(std::move(n));
  return nodes_.back();
}

AddOnGame::Node& AddOnGame::AddClass(const std::string& name) { return Add(name, Kind::kClass); }

AddOnGame::Node& AddOnGame::AddDefault(const std::string& cls) {
  AddClass(cls);
  return Add("Default__" + cls, Kind::kDefault);
}

void AddOnGame::AddPath(const std::string& path) {
  const std::vector<std::string> names = Split(path);
  std::string prefix;
  if (IsImport(path)) {
    for (const std::string& n : names) {
      prefix += (prefix.empty() ? "" : ".") + n;
      if (std::find(imports_.begin(), imports_.end(), prefix) == imports_.end()) imports_.push_back(prefix);
    }
    return;
  }
  const std::vector<std::string> below = Split(Below(path));
  for (std::size_t i = 0; i < below.size(); ++i) {
    prefix += (i ? "." : "") + below[i];
    if (Find(prefix)) continue;
    if (i == 0) {
      if (below[0].starts_with("Default__"))
        AddDefault(below[0].substr(9));
      else
        AddClass(below[0]);
      continue;
    }
    const Kind parent = Find(Parent(prefix))->kind;
    const bool leaf = i + 1 == below.size();
    Add(prefix, parent == Kind::kFunction || parent == Kind::kField ? Kind::kField
                : leaf                                              ? Kind::kFunction
                                                                    : Kind::kState);
  }
}

bool AddOnGame::Mend(const std::string& message, const Tables& tables) {
  std::string before, after;
  // A fix's failure names the function it was making first.
  const std::string error =
      message.find(": ") != std::string::npos && !message.ends_with(" is not a conditional jump") &&
              message.find(": the code needs a field ") == std::string::npos
          ? message.substr(message.rfind(": ") + 2)
          : message;
  if (Cut(error, " is not in DunGame", before, after) && after.empty()) {
    AddPath(before);
    return true;
  }
  if (Cut(error, " is not a function of DunGame", before, after) && after.empty()) {
    AddPath(before);
    Find(before)->kind = Kind::kFunction;
    return true;
  }
  if (Cut(error, "no DunGame class extends ", before, after) && before.empty()) {
    AddPath(after);
    AddClass("Dun" + Last(after) + "Game").super = after;
    return true;
  }
  if (Cut(error, "no default object for ", before, after) && before.empty()) {
    if (after.starts_with("Engine.")) {
      engine_classes_.push_back(after.substr(7));
    } else {
      AddDefault(after);
    }
    return true;
  }
  if (Cut(error, "no class ", before, after) && before.empty()) {
    AddClass(after);
    return true;
  }
  if (Cut(error, ": the code needs a field ", before, after)) {
    if (Node* fn = Find(before); fn && fn->kind == Kind::kFunction) {
      Add(before + "." + after, Kind::kField);
      return true;
    }
    // A new function's parameters come from the function its row names.
    bool mended = false;
    EachFunction(tables, [&](const FunctionShape& f) {
      if (mended || f.name != before || f.params_from.empty()) return;
      AddPath(f.params_from);
      Add(f.params_from + "." + after, Kind::kField).flags = CPF_PARM;
      mended = true;
    });
    return mended;
  }
  if (Cut(error, " is not a conditional jump", before, after) && after.empty()) {
    std::string path, n;
    if (!Cut(before, ": statement ", path, n) || !Find(path)) return false;
    Find(path)->conditions.insert(std::stoul(n));
    return true;
  }
  if (Cut(error, " statements, not ", before, after)) {
    std::string path, found;
    if (!Cut(before, " has ", path, found)) return false;
    AddPath(path);
    Find(path)->statements = std::stoul(after);
    return true;
  }
  return false;
}

std::string AddOnGame::TryBuild(const Tables& tables) const {
  try {
    const Package pkg(Script());
    const Package engine(Engine());
    Builder(pkg, engine, "DunGame").Build(tables);
    return "";
  } catch (const FormatError& e) {
    return e.what;
  }
}

ue3::Bytes AddOnGame::Script() const {
  ue3::testing::PackageBuilder b;
  b.generations = {{1, 1, kNetCount}};
  const std::int32_t none = b.N("None");
  std::map<std::string, std::int32_t> refs;
  for (const std::string& path : imports_) {
    const std::vector<std::string> names = Split(path);
    const std::string& name = names.back();
    const std::int32_t outer = names.size() == 1 ? 0 : refs.at(Parent(path));
    if (names.size() == 1)
      refs[path] = b.Import("Core", "Package", 0, name);
    else if (name.starts_with("Default__"))
      refs[path] = b.Import(names[0], name.substr(9), outer, name);
    else
      refs[path] = b.Import("Core", names.size() == 2 ? "Class" : "Property", outer, name);
  }
  for (std::size_t i = 0; i < nodes_.size(); ++i) refs[nodes_[i].path] = static_cast<std::int32_t>(i) + 1;

  auto fields_of = [&](const Node& fn) {
    std::vector<std::int32_t> out;
    for (const Node& n : nodes_)
      if (n.kind == Kind::kField && Parent(n.path) == fn.path) out.push_back(refs.at(n.path));
    return out;
  };
  std::map<std::int32_t, std::int32_t> next_field;
  for (const Node& n : nodes_) {
    if (n.kind != Kind::kFunction) continue;
    const std::vector<std::int32_t> fields = fields_of(n);
    for (std::size_t k = 0; k + 1 < fields.size(); ++k) next_field[fields[k]] = fields[k + 1];
  }

  for (const Node& n : nodes_) {
    const std::string parent = Parent(n.path);
    const std::int32_t outer = parent.empty() ? 0 : refs.at(parent);
    const std::string name = Last(n.path);
    switch (n.kind) {
      case Kind::kClass: {
        ClassBlob c;
        if (!n.super.empty()) c.super = refs.at(n.super);
        if (auto it = refs.find("Default__" + name); it != refs.end()) c.default_object = it->second;
        b.Export(0, 0, name, ClassData(c, none));
        b.exports.back().super = c.super;
        break;
      }
      case Kind::kDefault: {
        ue3::Writer w;
        w.I32(1);
        for (const std::string& array : n.arrays) {
          w.WriteName({b.N(array), 0});
          w.WriteName({b.N("ArrayProperty"), 0});
          w.I32(4);
          w.I32(0);
          w.I32(0);
        }
        w.WriteName({none, 0});
        b.Export(refs.at(name.substr(9)), 0, name, std::move(w.b));
        break;
      }
      case Kind::kFunction: {
        const std::vector<std::int32_t> fields = fields_of(n);
        const std::size_t count = std::max(n.statements, n.mentions.size());
        std::vector<Code::Part> parts;
        auto add = [&](const Code& c) { parts.insert(parts.end(), c.parts().begin(), c.parts().end()); };
        for (std::size_t k = 0; k < count; ++k) {
          Code statement = Let(bytecode::Local(fields.empty() ? 0 : fields[0]), IntZero());
          if (auto swap = n.swaps.find(k); swap != n.swaps.end())
            statement = Native(NOT_PRE_BOOL, {swap->second == ue3::Bytes{EX_TRUE} ? TrueConst()
                                                                                 : ByteConst(swap->second.at(0))});
          else if (n.conditions.contains(k))
            statement = JumpIfNot("s" + std::to_string(k + 1), TrueConst());
          else if (k < n.mentions.size())
            statement = Let(Instance(refs.at(n.mentions[k])), IntZero());
          add(Label("s" + std::to_string(k)));
          add(statement);
        }
        add(Label("s" + std::to_string(count)));
        add(End());
        const Code code = Code::Parts(std::move(parts));
        b.Export(refs.at("Core.Function"), outer, name,
                 StructData(none, fields.empty() ? 0 : fields[0], Assemble(code).bytes, {0, 0, 0, 0, 0, 0, 0}));
        break;
      }
      case Kind::kState:
        b.Export(refs.at("Core.State"), outer, name, StructData(none, 0, {}, {}));
        break;
      case Kind::kField: {
        auto next = next_field.find(refs.at(n.path));
        b.Export(refs.at("Core.IntProperty"), outer, name,
                 FieldData(none, next == next_field.end() ? 0 : next->second, n.flags));
        break;
      }
      case Kind::kEnum: {
        std::vector<std::int32_t> values;
        for (const std::string& v : n.values) values.push_back(b.N(v));
        b.Export(refs.at("Core.Enum"), outer, name, EnumData(none, values));
        break;
      }
    }
  }
  return b.Build();
}

ue3::Bytes AddOnGame::Engine() const {
  ue3::testing::PackageBuilder e;
  const std::int32_t none = e.N("None");
  for (const std::string& cls : engine_classes_) {
    ClassBlob c;
    c.default_object = static_cast<std::int32_t>(e.exports.size()) + 2;
    const std::int32_t ref = e.Export(0, 0, cls, ClassData(c, none));
    ue3::Writer d;
    d.I32(1);
    d.WriteName({none, 0});
    e.Export(ref, 0, "Default__" + cls, std::move(d.b));
  }
  return e.Build();
}

void AddOnGame::Remove(const std::string& path) {
  const std::string key = Below(path);
  std::erase_if(nodes_, [&](const Node& n) { return n.path == key || n.path.starts_with(key + "."); });
}

void AddOnGame::SetStatements(const std::string& path, std::size_t statements) {
  Find(path)->statements = statements;
}

void AddOnGame::RemoveField(const std::string& path, const std::string& field) {
  Remove(Below(path) + "." + field);
}

void AddOnGame::PlainStatement(const std::string& path, std::size_t n) {
  Find(path)->conditions.erase(n);
  Find(path)->swaps.erase(n);
}

std::size_t AddOnGame::Statements(const std::string& path) const { return Find(path)->statements; }

const AddOnGame& StandInGame() {
  static const AddOnGame game(AshenVeilTables());
  return game;
}

}  // namespace tolva::dlc::testing
