/*
 * Builds miniature game packages for tests, holding just the objects the patch looks up. The
 * constructor collects imports and an ordered list of nodes from the tables and from the text list
 * below, and Script() and Engine() write that model out as package bytes. An object's place in the
 * node list is its export number, so the order of the nodes carries through to the output. The
 * remaining setters alter the model, for instance by removing a field or changing a statement
 * count, and must be called before Script() to have an effect on its result.
 */
#include "addon_game.h"

#include <algorithm>
#include <sstream>
#include <stdexcept>

#include "game_fixture.h"
#include "patch/expressions.h"

namespace tolva::dlc::testing {
namespace {

using namespace bytecode;

// A path without dots gives one part, and so does an empty one, so callers may read element 0
// without a test.
std::vector<std::string> Split(const std::string& path) {
  std::vector<std::string> out;
  std::size_t start = 0;
  for (std::size_t dot; (dot = path.find('.', start)) != std::string::npos; start = dot + 1)
    out.push_back(path.substr(start, dot - start));
  out.push_back(path.substr(start));
  return out;
}

// DunPC.Destroyed.Dun gives DunPC.Destroyed; a top-level name gives an empty string, which
// Script() turns into outer 0.
std::string Parent(const std::string& path) {
  const auto dot = path.rfind('.');
  return dot == std::string::npos ? "" : path.substr(0, dot);
}

// Without a dot, rfind returns npos and adding 1 wraps to 0, so the whole path is returned.
std::string Last(const std::string& path) { return path.substr(path.rfind('.') + 1); }

// The first name alone decides: objects of these three packages are imported, everything else
// becomes an export of the script package.
bool IsImport(const std::string& path) {
  const std::string first = Split(path)[0];
  return first == "Engine" || first == "Core" || first == "GameFramework";
}

// The path as the package finds an export: without the package's own name.
std::string Below(const std::string& path) {
  // Eight is the length of the prefix with its dot, so DunGame.DunPC and DunPC name the same node.
  return path.starts_with("DunGame.") ? path.substr(8) : path;
}

// Visits functions in class rows first, then loose ones, then those in states; each is met once.
template <typename F>
void EachFunction(const Tables& t, F&& f) {
  for (const ClassShape& c : t.classes)
    for (const FunctionShape& fn : c.functions) f(fn);
  for (const FunctionShape& fn : t.functions) f(fn);
  for (const StateShape& s : t.states)
    for (const FunctionShape& fn : s.functions) f(fn);
}

// What the fixes look up while they run, beyond the names the tables hold,
// as the game has it; one thing a line, in the order the package lists them:
//   path P          P and the objects above it
//   function P      P, a function
//   extends P       P and a script class Dun<last name of P>Game extending it
//   engine-default C   the engine's class C with its default object
//   class C         the script's class C
//   field P F       a local F of the function P
//   parameter P F   a parameter F of the function P
//   jump P N        statement N of the function P is a conditional jump
constexpr const char* kFoundWhileRunning = R"(
class DSM_BaseVariableFall
path DunGame.Default__DSM_BaseVariableFall
path Core.FloatProperty
path DSM_BaseVariableFall.SpecialMoveStarted
path DunGame.DunSpecialMove.PawnOwner
path Engine.Actor.Velocity
parameter DSM_BaseVariableFall.SpecialMoveStarted bForced
parameter DSM_BaseVariableFall.SpecialMoveStarted PrevMove
path Core.Object.Vector
path Core.Object.Vector.Z
class DunPawn_GrellClangerFlailBase
path DunGame.Default__DunPawn_GrellClangerFlailBase
class Turret_QuorrinBase
path DunGame.Default__Turret_QuorrinBase
class DunPawn
path DunGame.Default__DunPawn
path Core.ObjectProperty
path Engine.PostProcessEffect
path Core.ArrayProperty
path Engine.DynamicBlockingVolume
extends Engine.DynamicBlockingVolume
path Engine.Default__DynamicBlockingVolume
engine-default DynamicBlockingVolume
path Core.ClassProperty
path Core.Class
path Engine.Pawn
path Engine.SequenceEvent
extends Engine.SequenceEvent
path Engine.Default__SequenceEvent
engine-default SequenceEvent
extends Engine.Actor
path Engine.Default__Actor
engine-default Actor
path Core.ComponentProperty
path Engine.DynamicLightEnvironmentComponent
path Engine.StaticMeshComponent
class AICmd_Base_UtilitySelectedCmd
path DunGame.Default__AICmd_Base_UtilitySelectedCmd
path AICmd_Base_UtilitySelectedCmd.EvaluateActivation
parameter AICmd_Base_UtilitySelectedCmd.EvaluateActivation AI
path Engine.Actor.WorldInfo
path Engine.WorldInfo.TimeSeconds
path DunGame.DunAI.TargetList
path DunGame.DunPawn_GrellThrummBase.IsMainGunDestroyed.ReturnValue
path Engine.Controller.Pawn
path Engine.Actor.CreationTime
parameter AICmd_Base_UtilitySelectedCmd.EvaluateActivation ActivationData
path DunGame.UtilBasedAICmdMetaDataPacket.LastActivationTime
parameter AICmd_Base_UtilitySelectedCmd.EvaluateActivation ReturnValue
path AICommand.Popped
path GameFramework.GameAICommand.Pushed
path DunGame.DunAI_Thrumm_Slave.SelectEnemy.ReturnValue
path Core.Object.Outer
path DunGame.DunAI_Thrumm.LeftGunAI
path DunGame.DunAI_Thrumm.RightGunAI
path DunGame.DunAI_Thrumm.DriverAI
path DunGame.DunAI.FireTarget
path Engine.Controller.Focus
path DunGame.DunAI.SelectScriptedTarget.ReturnValue
class DunTutorialFirstTimeEvent_Base
path DunGame.Default__DunTutorialFirstTimeEvent_Base
class DunTutorialWeap_Base
path DunGame.Default__DunTutorialWeap_Base
path DunTutorial_Base.OnTutorialCompleted
path DunGame.DunTutorial_Base.TutorialMgr
path DunGame.DunTutorial_Base.NextTimeForSceneOpen
path DunTutorial_Base.OnTutorialSceneOpened
path DunGame.DunTutorial_Base.bSceneHasBeenOpened
path DunGame.DunTutorial_Base.ElapsedTimeToRepeatScene
path DunGame.DunTutorial_Base.bWaitForFirstTimeLapse
path DunGame.Default__DunTutorial_Base
class DunCampaignActData
path DunGame.Default__DunCampaignActData
class DunPawn_GrellGeneralKorvBase
path Core.BoolProperty
class Dun_GrappleHookMarker
path DunSpawner_EmergenceHoleBase.HandleClosingEmergenceHole
path DunGame.DunSpawner_EmergenceHoleBase.LastHoleStatus
path DunGame.DunSpawner_EmergenceHoleBase.HoleStatus
path DunGame.DunSpawner.Factories
path DunGame.SeqAct_AIFactory.bAllSpawned
path DunGame.DunSpawner.bActive
path DunPawn.ActivateScrambleComet
path DunPC.ClientColorFade
path Engine.MaterialEffect
path Engine.PostProcessChain
path Core.NameProperty
path Engine.LocalPlayer
path Engine.MaterialInstanceConstant
path Engine.LocalPlayer.PlayerPostProcess
path Engine.PlayerController.Player
path Engine.LocalPlayer.InsertPostProcessingChain.ReturnValue
path Engine.PostProcessChain.FindPostProcessEffect.ReturnValue
path Engine.MaterialEffect.Material
path Engine.PostProcessEffect.bShowInGame
path Engine.LocalPlayer.PlayerPostProcessChains
path Engine.LocalPlayer.RemovePostProcessingChain.ReturnValue
path DunPC.PlayerFlying.PlayerMove
path Engine.Actor.Role
path Engine.Actor.Acceleration
class AICmd_Base_CoverAI
path DunGame.Default__AICmd_Base_CoverAI
path AICommand.AdjustEnemyRating
parameter AICommand.AdjustEnemyRating EnemyPawn
parameter AICommand.AdjustEnemyRating out_Rating
path DunGame.Vehicle_Harrow_Base.Gunner
function DunSpawner_EmergenceHoleBase.OnOpenEmergenceHole
path Engine.SequenceOp.InputLinks
field DunSpawner_EmergenceHoleBase.OnOpenEmergenceHole Action
path Engine.SequenceOp.SeqOpInputLink
path Engine.SequenceOp.SeqOpInputLink.bHasImpulse
path Core.StructProperty
path Engine.Actor.DrawScale
field DunSpawner_EmergenceHoleBase.GetSpawnSlot out_SpawnLocation
field DunSpawner_EmergenceHoleBase.GetSpawnSlot out_SpawnSlotIdx
field DunSpawner_EmergenceHoleBase.GetSpawnSlot out_SpawnRotation
path DunGame.DunSpawner.GetSpawnSlot
path DunGame.DunSpawner.SpawnSlots
path DunGame.DunSpawner.SpawnerSlot
path DunGame.DunSpawner.SpawnerSlot.LocationOffset
path Core.Object.Vector.X
path Core.Object.Vector.Y
path Engine.Actor.Location
path Engine.Actor.Rotation
path DunGame.DunSpawner.bAutoDeActivate
path Engine.Actor.ClearTimer
path DunGame.DunPawn_GrellRavagerNormalBase
path Engine.Controller.Enemy
path DunGame.DunPawn_GrellRavagerBase.bVulnerableToDamage
jump AICmd_Base_CoverAI_vsRavager.InCombat.ShouldMoveToRavager 0
path DunGame.DunAI.CombatMood
path Engine.Pawn.Health
field Vehicle_Harrow_Base.TakeDamage HitAnimName
field Vehicle_Harrow_Base.TakeDamage Momentum
field Vehicle_Harrow_Base.TakeDamage DamageType
path Engine.PrimitiveComponent.SetHidden
path Engine.Actor.DetachComponent
path DunGame.Vehicle_Harrow_Base.FlightPathPlayRate
path DunGame.Vehicle_Harrow_Base.LandingTime
field Vehicle_Harrow_Base.ClientBeginLandingAnim DesiredRate
path DunGame.Vehicle_Harrow_Base.TakeOffTargetInterpTime
jump DunPC.AssignHitTargets 27
field DunPC.AssignHitTargets HitHarrow
field DunPC.AssignHitTargets Impact
path Engine.Actor.ImpactInfo
path Engine.Actor.ImpactInfo.HitInfo
path Engine.Actor.TraceHitInfo
path Engine.Actor.TraceHitInfo.BoneName
path Engine.Actor.TraceHitInfo.HitComponent
path DunGame.DunVehicle.ShouldTurnCursorRedFor.ReturnValue
field DunPC.AssignHitTargets HitLoc
path DunGame.DunAI_Thrumm_Slave.ScriptedFireTarget
path Engine.Actor.bTearOff
path Engine.Actor.bDeleteMe
path DunGame.DunPawn_GrellThrummBase.MainGunTarget
field DunProj_ThrummRocketBase.SetupProjectile Thrumm
field DunProj_ThrummRocketBase.SetupProjectile FireTarget
field DunPawn_GrellThrummBase.GetGunLookTargetLocation TargActor
field DunPawn_GrellThrummBase.GetGunLookTargetLocation SkelController
path Engine.SkelControlLookAt.DesiredTargetLocation
field DunPC.Destroyed Dun
path Engine.Vehicle.Driver
path DunGame.DunPawn_VANTORDun
path Engine.Vehicle.DriverLeave.ReturnValue
field DunPC.ServerViewBestPlayer BestGP
path Core.Object.Class
path Core.Object.Name
jump DunHUD_Base.DrawHUD 83
field DunHUD_Base.DrawHUD PC
path DunGame.DunTutorialManager.Tutorials
field DunTutorialManager.StartTutorial TutIdx
path DunGame.DunPawn.CurrentGrapplingMarker
path DunGame.DunPawn.BodyStance
path DunGame.DunSpecialMove.SpeedModifier
path DunGame.DunPawn.BS_Play
path DunGame.DunPawn.BodyStance.Stance
path DunGame.DunPawn.BodyStanceInternal
path DunGame.DunPawn.BodyStanceInternal.Slot
path DunGame.DunPawn.BodyStanceInternal.AnimName
path DunGame.DunPawn.BS_Play.ReturnValue
path DunGame.DunPawn.BS_SetAnimEndNotify
path DunGame.DunPawn.BS_SetRootBoneAxisOptions
field UIScene_FieldLog.CacheDiscoverableData ActProviders
field UIScene_FieldLog.CacheDiscoverableData ActData
path DunGame.DunCampaignResourceProvider.ActNum
field UIScene_FieldLog.InitializePage_Collectibles_Page1 ActProviders
field UIScene_FieldLog.InitializePage_Collectibles_Page1 ActData
field UIScene_FieldLog.InitializePage_Collectibles_Page2 Idx
field UIScene_FieldLog.InitializePage_Collectibles_Page2 ActProviders
field UIScene_FieldLog.InitializePage_Collectibles_Page2 ActData
)";

}  // namespace

AddOnGame::AddOnGame(const Tables& tables) {
  // Script() looks these four up with refs.at, which throws when an entry is absent, so they are
  // added whatever the tables contain.
  for (const char* core : {"Core.Function", "Core.State", "Core.Enum", "Core.IntProperty"}) AddPath(core);
  for (const ScriptShape& s : tables.scripts) {
    // A row with a whole new script needs no old statements here; the function it replaces comes
    // from a line in the text list.
    if (s.script) continue;
    AddPath(s.path);
    // AddPath has just made this node, so Find returns it. No node is added while the reference is
    // in use.
    Node& fn = *Find(s.path);
    fn.kind = Kind::kFunction;
    fn.statements = s.statements;
    // Swap edits look for their old bytes in a given statement, so those bytes are remembered for
    // Script() to write there.
    for (const auto& [n, e] : s.edits)
      if (e.kind == EditShape::kSwap) fn.swaps[n] = e.old_bytes;
  }
  EachFunction(tables, [&](const FunctionShape& f) { Seed(f); });
  for (const EnumShape& e : tables.enums) {
    AddClass(e.owner);
    // Two values are enough: one that must keep its place and the one the new values go in front
    // of. EDunTutorialType gets EDunTutorialType_First and DUNTUT_MAX.
    Add(e.owner + "." + e.name, Kind::kEnum).values = {e.name + "_First", e.before};
  }
  for (const DefaultEdit& d : tables.default_edits) {
    // The arrays are recorded by name alone and written out empty, ready for the patch to append
    // to.
    Node& def = AddDefault(d.owner);
    for (const auto& [array, values] : d.arrays) def.arrays.push_back(array);
  }
  // Runs last, on top of what the tables brought in. Objects that exist already keep their place,
  // so a node's position is that of its first mention.
  std::istringstream lines(kFoundWhileRunning);
  // The raw string opens with a line break, so the first line read is empty and is skipped.
  for (std::string line; std::getline(lines, line);)
    if (!line.empty()) Apply(line);
}

// Prepares the source function for bodies that are copied; kEmpty and kScript copy no code and add
// nothing here.
void AddOnGame::Seed(const FunctionShape& f) {
  if (f.body.kind == Body::kCopyEdit) {
    AddPath(f.like);
    // The count must equal the one in the table, since the edit keys refer to a body of that
    // length.
    Find(f.like)->statements = f.body.statements;
  }
  if (f.body.kind == Body::kCopy) {
    AddPath(f.like);
    // Each reference to be replaced has to occur in the copied script, so it is noted as a mention
    // and Script() writes a statement that uses it. Find is called afresh in each round because
    // AddPath may have added nodes in between.
    for (const auto& [from, to] : f.body.replace) {
      AddPath(from);
      Find(f.like)->mentions.push_back(Below(from));
    }
  }
}

// Accepts paths with or without the package name and returns null when nothing matches. Setters
// such as SetStatements use the result untested, so their path must exist.
AddOnGame::Node* AddOnGame::Find(const std::string& path) {
  const std::string key = Below(path);
  auto it = std::find_if(nodes_.begin(), nodes_.end(), [&](const Node& n) { return n.path == key; });
  return it == nodes_.end() ? nullptr : &*it;
}

const AddOnGame::Node* AddOnGame::Find(const std::string& path) const {
  // Dropping const is sound here because the other overload changes nothing and the result is
  // const again.
  return const_cast<AddOnGame*>(this)->Find(path);
}

AddOnGame::Node& AddOnGame::Add(const std::string& path, Kind kind) {
  // An existing node comes back as it is and the kind argument is ignored, so the first caller
  // settles an object's kind.
  if (Node* n = Find(path)) return *n;
  Node n;
  n.path = Below(path);
  n.kind = kind;
  nodes_.push_back(std::move(n));
  return nodes_.back();
}

AddOnGame::Node& AddOnGame::AddClass(const std::string& name) { return Add(name, Kind::kClass); }

AddOnGame::Node& AddOnGame::AddDefault(const std::string& cls) {
  // The class goes in first because the default object is exported as an instance of it and
  // Script() looks it up by name.
  AddClass(cls);
  return Add("Default__" + cls, Kind::kDefault);
}

void AddOnGame::AddPath(const std::string& path) {
  const std::vector<std::string> names = Split(path);
  std::string prefix;
  if (IsImport(path)) {
    // Adds every prefix once, the outer ones first: Engine.Actor.Location adds Engine,
    // Engine.Actor and then the full path. Script() relies on this order when it looks up an
    // import's outer.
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
      // Strips the nine characters of Default__, so Default__DunPawn adds the class DunPawn
      // followed by its default object.
      if (below[0].starts_with("Default__"))
        AddDefault(below[0].substr(9));
      else
        AddClass(below[0]);
      continue;
    }
    // The kind is inferred from position. Under a function or field comes a field; otherwise the
    // last name is a function and a middle name a state, so DunPC.PlayerFlying.PlayerMove gives
    // class, state, function. A member variable such as DunSpawner.Factories is therefore stored
    // as a function too. Order matters: DunPawn.BodyStance is listed before
    // DunPawn.BodyStance.Stance, which makes the first a function and the second a field; the
    // other way round they would be a state and a function.
    const Kind parent = Find(Parent(prefix))->kind;
    const bool leaf = i + 1 == below.size();
    Add(prefix, parent == Kind::kFunction || parent == Kind::kField ? Kind::kField
                : leaf                                              ? Kind::kFunction
                                                                    : Kind::kState);
  }
}

void AddOnGame::Apply(const std::string& line) {
  std::istringstream words(line);
  // A line with two words leaves detail empty; the forms that need a third word read it below.
  std::string what, path, detail;
  words >> what >> path >> detail;
  if (what == "path") {
    AddPath(path);
  } else if (what == "function") {
    AddPath(path);
    // Sets the kind outright, in case an earlier line gave the node another one.
    Find(path)->kind = Kind::kFunction;
  } else if (what == "extends") {
    AddPath(path);
    // For Engine.Actor this adds DunActorGame with Engine.Actor as its super, which Script() finds
    // among the imports.
    AddClass("Dun" + Last(path) + "Game").super = path;
  } else if (what == "engine-default") {
    // Kept apart from the nodes, because these classes are written by Engine() and not by
    // Script().
    engine_classes_.push_back(path);
  } else if (what == "class") {
    AddClass(path);
  } else if (what == "field") {
    // Adds the field without its function, so an earlier line or a table row must have supplied
    // that; otherwise Script() throws when it looks up the outer.
    Add(path + "." + detail, Kind::kField);
  } else if (what == "parameter") {
    AddPath(path);
    // The flag is set even when the field is already there, so a plain field can become a
    // parameter.
    Add(path + "." + detail, Kind::kField).flags = CPF_PARM;
  } else if (Node* fn = Find(path); what == "jump" && fn) {
    fn->conditions.insert(std::stoul(detail));
  } else {
    // Reached for an unknown word and also for a jump line whose function is not in the model yet,
    // so a misplaced line stops the test at once.
    throw std::logic_error("the stand-in game cannot hold: " + line);
  }
}

ue3::Bytes AddOnGame::Script() const {
  ue3::testing::PackageBuilder b;
  b.generations = {{1, 1, kNetCount}};
  const std::int32_t none = b.N("None");
  std::map<std::string, std::int32_t> refs;
  // Imports are made in list order, which puts each outer before what it contains. The depth of a
  // path picks its class: one name is a package, two a class, more a property, whatever the object
  // is in the real engine. A default object is the exception and gets the class whose name follows
  // the prefix.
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
  // References to exports count from 1 in node order and are fixed before anything is written, so
  // that nodes can refer to later ones. This holds because the loop below makes exactly one export
  // per node; a kind that made none or two would shift all the numbers after it.
  for (std::size_t i = 0; i < nodes_.size(); ++i) refs[nodes_[i].path] = static_cast<std::int32_t>(i) + 1;

  // Collects a function's direct fields in node order; the first becomes the head of its chain.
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
    // Links the fields into a list: with A, B and C, A points to B and B to C, while C gets no
    // entry and is written with 0. Writing the test as k + 1 < size keeps it correct for a
    // function without fields, where size - 1 would wrap.
    for (std::size_t k = 0; k + 1 < fields.size(); ++k) next_field[fields[k]] = fields[k + 1];
  }

  for (const Node& n : nodes_) {
    const std::string parent = Parent(n.path);
    // A parent that is not in the model makes refs.at throw instead of writing a wrong reference.
    const std::int32_t outer = parent.empty() ? 0 : refs.at(parent);
    const std::string name = Last(n.path);
    switch (n.kind) {
      case Kind::kClass: {
        ClassBlob c;
        if (!n.super.empty()) c.super = refs.at(n.super);
        // Not every class has a default object in the model; without one the reference keeps its
        // initial value.
        if (auto it = refs.find("Default__" + name); it != refs.end()) c.default_object = it->second;
        b.Export(0, 0, name, ClassData(c, none));
        // The super is stored twice, in the class data and in the export entry, and the two have
        // to agree.
        b.exports.back().super = c.super;
        break;
      }
      case Kind::kDefault: {
        ue3::Writer w;
        w.I32(1);
        for (const std::string& array : n.arrays) {
          w.WriteName({b.N(array), 0});
          w.WriteName({b.N("ArrayProperty"), 0});
          // The size of 4 covers just the element count written last, and the 0 between them is
          // the array index; the count of 0 makes the array present but empty.
          w.I32(4);
          w.I32(0);
          w.I32(0);
        }
        // A None name closes the list of tags, also when there were no arrays.
        w.WriteName({none, 0});
        b.Export(refs.at(name.substr(9)), 0, name, std::move(w.b));
        break;
      }
      case Kind::kFunction: {
        const std::vector<std::int32_t> fields = fields_of(n);
        // Room for the mentions even when no statement count was set: AddWaypadTurret has a count
        // of 0 and two mentions, so it gets two statements.
        const std::size_t count = std::max(n.statements, n.mentions.size());
        std::vector<Code::Part> parts;
        auto add = [&](const Code& c) { parts.insert(parts.end(), c.parts().begin(), c.parts().end()); };
        for (std::size_t k = 0; k < count; ++k) {
          // Harmless filler that assigns 0 to the first field, or to reference 0 in a function
          // without fields. The cases below replace it where a statement has to hold something
          // particular; a swap comes before a condition, and a condition before a mention.
          Code statement = Let(bytecode::Local(fields.empty() ? 0 : fields[0]), IntZero());
          // Wraps the old bytes in a valid expression: a true constant for EX_TRUE, otherwise a
          // byte constant such as 0x23, so that the swap finds what it looks for.
          if (auto swap = n.swaps.find(k); swap != n.swaps.end())
            statement = Native(NOT_PRE_BOOL, {swap->second == ue3::Bytes{EX_TRUE} ? TrueConst()
                                                                                 : ByteConst(swap->second.at(0))});
          else if (n.conditions.contains(k))
            statement = JumpIfNot("s" + std::to_string(k + 1), TrueConst());
          else if (k < n.mentions.size())
            statement = Let(Instance(refs.at(n.mentions[k])), IntZero());
          // Labels every statement by its number so that a conditional jump can aim at the one
          // after it. Statement 27 jumps to s28, which means both outcomes carry on in the same
          // place.
          add(Label("s" + std::to_string(k)));
          add(statement);
        }
        // One label past the last statement, which a jump in that statement needs: with a count of
        // 9, statement 8 aims at s9.
        add(Label("s" + std::to_string(count)));
        add(End());
        const Code code = Code::Parts(std::move(parts));
        // The second argument of StructData is the first field, from which the rest are reached
        // through the chain built above.
        b.Export(refs.at("Core.Function"), outer, name,
                 StructData(none, fields.empty() ? 0 : fields[0], Assemble(code).bytes, {0, 0, 0, 0, 0, 0, 0}));
        break;
      }
      case Kind::kState:
        b.Export(refs.at("Core.State"), outer, name, StructData(none, 0, {}, {}));
        break;
      case Kind::kField: {
        // The last field of a function has no successor and gets 0, which ends the chain.
        auto next = next_field.find(refs.at(n.path));
        b.Export(refs.at("Core.IntProperty"), outer, name,
                 FieldData(none, next == next_field.end() ? 0 : next->second, n.flags));
        break;
      }
      case Kind::kEnum: {
        std::vector<std::int32_t> values;
        // Enum values are stored as name indices, so each name is entered in the package's name
        // table here.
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
    // The class is about to take number size + 1 and its default object the one after, hence + 2.
    // The first pair gets 1 and 2, the second, with two exports present, 3 and 4. The two Export
    // calls must stay next to each other and in this order.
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
  // Takes the node and everything beneath it; the dot in the prefix keeps DunPC from matching a
  // class such as DunPCOther. Imports are not touched. Numbers are worked out anew in Script(), so
  // no gap remains, but a mention that still names a removed node makes Script() throw.
  const std::string key = Below(path);
  std::erase_if(nodes_, [&](const Node& n) { return n.path == key || n.path.starts_with(key + "."); });
}

void AddOnGame::SetStatements(const std::string& path, std::size_t statements) {
  // Conditions and swaps at or beyond a lowered count are simply not written, and the mentions
  // still set a lower limit.
  Find(path)->statements = statements;
}

void AddOnGame::RemoveField(const std::string& path, const std::string& field) {
  Remove(Below(path) + "." + field);
}

void AddOnGame::PlainStatement(const std::string& path, std::size_t n) {
  // With both entries gone, statement n is written as a mention or as filler, so an edit that
  // expects a jump or certain bytes there no longer finds them.
  Find(path)->conditions.erase(n);
  Find(path)->swaps.erase(n);
}

// Gives the stored count, which can be lower than what Script() writes when there are more
// mentions than statements.
std::size_t AddOnGame::Statements(const std::string& path) const { return Find(path)->statements; }

const AddOnGame& StandInGame() {
  // Built once from the add-on's own tables and shared as const; a test that wants a changed game
  // works on a copy.
  static const AddOnGame game(AshenVeilTables());
  return game;
}

}  // namespace tolva::dlc::testing
