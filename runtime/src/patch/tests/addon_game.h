#pragma once
// A stand-in game for the add-on's tables: a script package and an engine
// package holding the classes, functions, fields, states, enums and default
// objects the tables and their fixes name, with each edited function shaped
// as its table row expects (statement count, the tokens its swaps exchange,
// the conditional jumps its edits rebuild). It is made from the tables and a
// list of what the fixes look up as they run; it never asks the builder.
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "dlc/ue3.h"
#include "patch/records.h"

namespace tolva::dlc::testing {

class AddOnGame {
 public:
  explicit AddOnGame(const Tables& tables);

  ue3::Bytes Script() const;
  ue3::Bytes Engine() const;

  // Changes for the refusals: each leaves the game short of what a row needs.
  void Remove(const std::string& path);
  void SetStatements(const std::string& path, std::size_t statements);
  void RemoveField(const std::string& path, const std::string& field);
  void PlainStatement(const std::string& path, std::size_t n);
  bool Has(const std::string& path) const { return Find(path) != nullptr; }
  std::size_t Statements(const std::string& path) const;

 private:
  enum class Kind { kClass, kDefault, kFunction, kState, kField, kEnum };
  struct Node {
    std::string path;  // below the package: "DunPC.Destroyed"
    Kind kind = Kind::kClass;
    std::string super;                 // a class's parent import, "Engine.Actor"
    std::uint64_t flags = 0;           // a field's property flags
    std::size_t statements = 1;        // a function's top-level statements
    std::map<std::size_t, ue3::Bytes> swaps;
    std::set<std::size_t> conditions;
    std::vector<std::string> mentions;  // objects its code refers to
    std::vector<std::string> arrays;    // a default object's array properties
    std::vector<std::string> values;    // an enum's values
  };

  Node* Find(const std::string& path);
  const Node* Find(const std::string& path) const;
  Node& Add(const std::string& path, Kind kind);
  // Export or import by the path's first name.
  void AddPath(const std::string& path);
  Node& AddClass(const std::string& name);
  Node& AddDefault(const std::string& cls);
  void Seed(const FunctionShape& f);
  void Apply(const std::string& line);

  std::vector<Node> nodes_;
  std::vector<std::string> imports_;
  std::vector<std::string> engine_classes_;
};

// The stand-in for the add-on's own tables; finding it takes a few seconds,
// so one serves a whole test program.
const AddOnGame& StandInGame();

}  // namespace tolva::dlc::testing
