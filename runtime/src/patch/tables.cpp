// The add-on's tables: what the patch adds to the game's script package and
// which existing functions it edits. Built once at start-up, read-only after.
#include "dlc/characters.h"
#include "patch/fixes.h"
#include "patch/records.h"

namespace tolva::dlc {
namespace {

// Leaves owner empty, which suits functions listed inside a class or state row; rows in
// Functions() set the owner afterwards. With no params_from, a caller lists the parameters itself.
FunctionShape Scripted(std::string name, std::string like, ScriptBody script, std::string params_from = "") {
  FunctionShape f{"", std::move(name), std::move(like), {}, {Body::kScript}, std::move(params_from)};
  // Set by name because script is not the field after kind in Body; replace lies between them.
  f.body.script = std::move(script);
  return f;
}

DefaultTag Str(std::string name, std::string value) {
  return {DefaultTag::kStr, std::move(name), 0, false, "", std::move(value), {}};
}
DefaultTag EnumTag(std::string name, std::string type, std::string value) {
  return {DefaultTag::kEnum, std::move(name), 0, false, std::move(type), std::move(value), {}};
}
// The fields after number keep their defaults, as a float tag needs neither type nor value.
DefaultTag FloatTag(std::string name, float v) { return {DefaultTag::kFloat, std::move(name), v}; }
DefaultTag NameTag(std::string name, std::string value) {
  return {DefaultTag::kName, std::move(name), 0, false, "", std::move(value), {}};
}

// Makes one tutorial class. The text key yields two localisation names: WAYPAD gives
// TUT_WAYPAD_BODY and TUT_WAYPAD_TITLE. The flag once adds three scripted handlers, and at_once
// adds an edited TutorialActivated; with both false the class differs from its parent in defaults
// alone.
ClassShape Tutorial(std::string name, std::string parent, std::string kind, const std::string& text,
                   std::vector<DefaultTag> defaults, bool once, bool at_once) {
  std::vector<FunctionShape> functions;
  if (once) {
    // Modelled on OnTutorialCompleted because the base's own OnTutorialStart is itself added by
    // this patch, in Functions().
    functions.push_back(Scripted("OnTutorialStart", "DunTutorial_Base.OnTutorialCompleted", TutorialStart));
    functions.push_back(Scripted("OnTutorialSceneOpened", "DunTutorial_Base.OnTutorialSceneOpened", TutorialSceneOpened));
    functions.push_back(Scripted("OnTutorialCompleted", "DunTutorial_Base.OnTutorialCompleted", TutorialCompleted));
  }
  if (at_once) {
    // A copy of the parent's function with one statement exchanged, so both the body and the
    // parameters come from the same path.
    FunctionShape f{"", "TutorialActivated", "DunTutorial_Base.TutorialActivated", {}, {Body::kCopyEdit},
                   "DunTutorial_Base.TutorialActivated"};
    // The edit key 9 is counted in a body of 13 statements; a different source function needs both
    // numbers changed together.
    f.body.statements = 13;
    f.body.edits[9] = {EditShape::kReplace, TutorialActivatedAtOnce};
    functions.push_back(std::move(f));
  }
  // Appended after the caller's tags; defaults is the function's own copy, so a tag shared between
  // rows, such as tip, is not altered.
  defaults.push_back(Str("LocalizedBodyText", "TUT_" + text + "_BODY"));
  defaults.push_back(Str("LocalizedTitleText", "TUT_" + text + "_TITLE"));
  defaults.push_back(EnumTag("TutorialType", "EDunTutorialType", std::move(kind)));
  return ClassShape{std::move(name), std::move(parent), {}, "", std::move(functions), {}, std::move(defaults), false};
}

std::vector<ClassShape> Classes() {
  // Rows are filled by position: name, parent, properties, within, functions, states, defaults,
  // late. Fields left off the end keep their empty defaults.
  std::vector<ClassShape> c;
  // FallStartSpeedZ is both declared as a property and given its default here, so the two names
  // must match. The value is negative because Z points up and the move starts downwards.
  c.push_back({"DSM_GrapplingHook_DynamicClimbDrop",
               "DSM_BaseVariableFall",
               {{"FallStartSpeedZ", "FloatProperty", EDIT}},
               "",
               {Scripted("SpecialMoveStarted", "DSM_BaseVariableFall.SpecialMoveStarted", GrapplingDropStarted,
                         "DSM_BaseVariableFall.SpecialMoveStarted")},
               {},
               {FloatTag("FallStartSpeedZ", -400.0f), Stance("BS_Jump", "Emerge_Burst_fall"),
                Stance("BS_Fall", "Emerge_Burst_fall"), Stance("BS_Land", "Emerge_Burst_land"),
                DefaultTag{DefaultTag::kBool, "bLockPawnRotation", 0, true}}});
  // Two names are enough for a subclass that adds nothing to its parent.
  c.push_back({"DunPawn_GrellEliteClangerFlailBase", "DunPawn_GrellClangerFlailBase"});
  // The camera's SatelliteTurret property and the cast in NoHealthOnSatellite both name this
  // class, so a rename has to reach them too.
  c.push_back({"Turret_SatelliteLNCBase", "Turret_QuorrinBase"});
  // SatelliteTurret is the member through which the satellite edits reach the driver. The array's
  // element has an empty name because it is addressed through the array.
  c.push_back({"DunPawn_SatelliteLNCCamera_Base",
               "DunPawn",
               {Object("SatelliteTurret", EDIT, "DunGame.Turret_SatelliteLNCBase"),
                Object("LNCPostProcessEffect", EDIT, "Engine.PostProcessEffect"),
                Array("SLNCTargetStore", TRANSIENT, Object("", 0, "Engine.Actor"))}});
  // The two class paths say that an entry is a class object and that it must be Engine.Pawn or a
  // subclass of it.
  c.push_back({"PawnBlockingVolume",
               "Engine.DynamicBlockingVolume",
               {Array("AllowedClasses", EDIT, Prop{"", "ClassProperty", EDIT, {"Core.Class", "Engine.Pawn"}, {}})}});
  c.push_back({"SeqEvent_RavagerVulnerable", "Engine.SequenceEvent"});
  c.push_back({"ThumperSpikeBase",
               "Engine.Actor",
               {Component("LightEnvironment", "Engine.DynamicLightEnvironmentComponent"),
                Component("MeshComp", "Engine.StaticMeshComponent")}});
  // The fourth field, within, means that the command's outer object is a DunAI_Thrumm, so its
  // scripts can reach that controller through Outer. Pushed takes its shape from AICommand.Popped
  // just as Popped does, while EvaluateActivation takes its parameters from the parent's function.
  c.push_back({"AICmd_Thrumm_Action_AttackScriptedTargets",
               "AICmd_Base_UtilitySelectedCmd",
               {},
               "DunAI_Thrumm",
               {Scripted("EvaluateActivation", "AICmd_Base_UtilitySelectedCmd.EvaluateActivation",
                         ThrummEvaluateActivation, "AICmd_Base_UtilitySelectedCmd.EvaluateActivation"),
                Scripted("Pushed", "AICommand.Popped", ThrummPushed),
                Scripted("Popped", "AICommand.Popped", ThrummPopped)},
               {{"AttackTruck", ThrummAttackTruck}}});
  // Shared by the shield, shotgun and grenade tutorials; SkitterFinger sets SceneOpenTimeAmount, a
  // different property, to the same number.
  const DefaultTag tip = FloatTag("SceneTipOpenTimeAmount", 10.0f);
  const std::string weap = "DunTutorialWeap_Base";
  // Both enum values named here are added by Enums(), so they must be spelled the same in both
  // places.
  c.push_back(Tutorial("DunTutorialFTE_EliteClangerShield", "DunTutorialFirstTimeEvent_Base",
                       "DUNTUT_EliteClangerShield", "ELITECLANGERSHIELD",
                       {EnumTag("EventDelegateType", "EDunEventDelegateType", "eDED_EliteClangerShield"), tip}, false,
                       false));
  c.push_back(Tutorial("DunTutorialWeap_EliteVarnBow", weap, "DUNTUT_WeapEliteVarnBow", "WEAP_ELITEVARNBOW",
                       {NameTag("TutorialWeaponClassName", "DunWeap_EliteVarnBow")}, false, false));
  // The weapon class is the burst pistol, so its name does not follow from the tutorial's.
  c.push_back(Tutorial("DunTutorialWeap_EliteVarnPistol", weap, "DUNTUT_WeapEliteVarnPistol", "WEAP_ELITEVARNPISTOL",
                       {NameTag("TutorialWeaponClassName", "DunWeap_EliteVarnBurstPistol")}, false, false));
  // Names no weapon class; the row asks for the three scripted handlers instead.
  c.push_back(Tutorial("DunTutorialWeap_EliteVarnShotgun", weap, "DUNTUT_WeapEliteVarnShotgun",
                       "WEAP_ELITEVARNSHOTGUN", {tip}, true, false));
  // The one tutorial that takes both the scripted handlers and the edited activation.
  c.push_back(Tutorial("DunTutorialWeap_SkitterFinger", weap, "DUNTUT_WeapSkitterFinger", "WEAP_SKITTERFINGER",
                       {FloatTag("SceneOpenTimeAmount", 10.0f)}, true, true));
  c.push_back(Tutorial("DunTutorialWeap_SkitterGrenade", weap, "DUNTUT_WeapSkitterGrenade", "WEAP_SKITTERGRENADE",
                       {NameTag("TutorialWeaponClassName", "DunWeap_SkitterGrenade"), tip}, false, false));
  // The text key is WEAP_SLNC and the weapon DunWeap_SatelliteLNC, while the class and enum value
  // say SatelliteSunLance; none of the four can be derived from another.
  c.push_back(Tutorial("DunTutorialWeap_SatelliteSunLance", weap, "DUNTUT_WeapSatelliteSunLance", "WEAP_SLNC",
                       {NameTag("TutorialWeaponClassName", "DunWeap_SatelliteLNC")}, false, false));
  // Derives from the general base, not from the weapon base, as no weapon sets it off.
  c.push_back(Tutorial("DunTutorial_Waypad", "DunTutorial_Base", "DUNTUT_Waypad", "WAYPAD", {}, false, false));
  FunctionShape rating = Scripted("AdjustEnemyRating", "AICommand.AdjustEnemyRating", AdjustRatingVsKorv,
                                 "AICommand.AdjustEnemyRating");
  // Korv is a local, hence flags 0, added to the parameters taken from
  // AICommand.AdjustEnemyRating. It must be set before the row below, which copies rating.
  rating.params = {{"Korv", "ObjectProperty", "DunGame.DunPawn_GrellGeneralKorvBase", 0}};
  c.push_back({"AICmd_Base_CoverAI_vsKorv", "AICmd_Base_CoverAI", {}, "", {rating}, {}, {}, true});
  c.push_back({"DunDLCCampaignActData", "DunCampaignActData"});
  return c;
}

std::vector<std::pair<std::string, Prop>> Members() {
  // Each pair is a class and the property it gains. SLNCTargets has to stay an array, because
  // AddSLNCTarget is a copy of code that works on the WaypadTurrets array with this one put in its
  // place.
  return {
      {"DunPawn_GrellGeneralKorvBase", {"bShieldDispersed", "BoolProperty", 0}},
      {"Vehicle_Harrow_Base", Component("WaypadMesh", "Engine.StaticMeshComponent")},
      {"DunGRI", Array("SLNCTargets", 0, Prop{"", "IntProperty", 0})},
      {"Dun_GrappleHookMarker", {"bHighWall", "BoolProperty", EDIT}},
      {"DSM_GrapplingHook_DynamicClimb", {"bMantleOverWall", "BoolProperty", 0}},
  };
}

std::vector<FunctionShape> Functions() {
  const std::string hole = "DunSpawner_EmergenceHoleBase";
  const std::string closing = hole + ".HandleClosingEmergenceHole";
  std::vector<FunctionShape> f;
  // An empty version on the base class, so that the call finds a function on every tutorial;
  // classes made with once override it.
  f.push_back({"DunTutorial_Base", "OnTutorialStart", "DunTutorial_Base.OnTutorialCompleted", {}, {Body::kEmpty}});
  // OpenEmergenceHole calls this by name for its third input. HandleClosingEmergenceHole is just
  // the model for the declaration; the body is new.
  f.push_back(Scripted("HandleSealingEmergenceHole", closing, SealEmergenceHole));
  // The timer set by CheckSpawningLater finds this function by its name.
  f.push_back(Scripted("CheckFinishedSpawning", closing, CheckFinishedSpawning));
  // Two locals, not parameters; the script maker looks them up by exactly these names.
  f.back().params = {{"bLastSpawn", "BoolProperty", "", 0}, {"FactoryIdx", "IntProperty", "", 0}};
  // The indices count from OnTutorialStart at 0, so the two hole functions must stay second and
  // third. A row put in front of them would hand this owner to the wrong functions.
  f[1].owner = f[2].owner = hole;
  f.push_back({"DunPawn", "NonFinalActivateScrambleComet", "DunPawn.ActivateScrambleComet", {}, {Body::kEmpty}});
  // Copies DunGRI.AddWaypadTurret but declares its own parameter, named Target and typed as any
  // actor.
  FunctionShape add{"DunGRI", "AddSLNCTarget", "DunGRI.AddWaypadTurret",
                   {{"Target", "ObjectProperty", "Engine.Actor", CPF_PARM}}, {Body::kCopy}};
  // Both references in the copied body are redirected: the array to SLNCTargets, and the other
  // function's parameter to the new one. Without the second pair the copy would still refer to a
  // parameter of AddWaypadTurret.
  add.body.replace = {{"DunGRI.WaypadTurrets", "DunGame.DunGRI.SLNCTargets"}, {"DunGRI.AddWaypadTurret.Turret", "Target"}};
  f.push_back(std::move(add));
  f.push_back(Scripted("EnablePostProcessEffects", "DunPC.ClientColorFade", EnablePostProcessEffects));
  f.back().owner = "DunPC";
  // The first three entries are the parameters, in call order; LP and MIC are locals the script
  // uses.
  f.back().params = {{"EffectToEnable", "ObjectProperty", "Engine.MaterialEffect", CPF_PARM},
                     {"Chain", "ObjectProperty", "Engine.PostProcessChain", CPF_PARM},
                     {"ChainName", "NameProperty", "", CPF_PARM},
                     {"LP", "ObjectProperty", "Engine.LocalPlayer", 0},
                     {"MIC", "ObjectProperty", "Engine.MaterialInstanceConstant", 0}};
  f.push_back(Scripted("DisablePostProcessEffects", "DunPC.ClientColorFade", DisablePostProcessEffects));
  f.back().owner = "DunPC";
  f.back().params = {{"EffectToDisable", "ObjectProperty", "Engine.MaterialEffect", CPF_PARM},
                     {"ChainName", "NameProperty", "", CPF_PARM},
                     {"I", "IntProperty", "", 0},
                     {"LP", "ObjectProperty", "Engine.LocalPlayer", 0}};
  return f;
}

std::vector<EnumShape> Enums() {
  // New values go in front of the closing one, which keeps its place at the end while its number
  // grows: the eight tutorial values raise DUNTUT_MAX by 8, and eDED_NumTypes rises by 1. Values
  // ahead of the insertion keep their numbers.
  return {
      {"DunTypes", "EDunTutorialType", "DUNTUT_MAX",
       {"DUNTUT_EliteClangerShield", "DUNTUT_WeapEliteVarnBow", "DUNTUT_WeapEliteVarnPistol",
        "DUNTUT_WeapEliteVarnShotgun", "DUNTUT_WeapSkitterFinger", "DUNTUT_WeapSkitterGrenade",
        "DUNTUT_WeapSatelliteSunLance", "DUNTUT_Waypad"}},
      {"DunPC", "EDunEventDelegateType", "eDED_NumTypes", {"eDED_EliteClangerShield"}},
      {"DunProfileSettings", "EVantorMPCharacter", kHumanCharacterMax, AddedOrvaneCharacters()},
      {"DunProfileSettings", "EGrellMPCharacter", kEnemyCharacterMax, AddedGrellCharacters()},
  };
}

// Both are single opcode bytes, so exchanging them changes neither the script's length nor its
// jump offsets.
const ue3::Bytes kTrue{bytecode::EX_TRUE};
const ue3::Bytes kFalse{bytecode::EX_FALSE};

// The kind is an argument, so this serves kReplace as well as kBefore; the byte strings stay
// empty.
EditShape Before(EditShape::Kind kind, decltype(EditShape::make) make) { return {kind, std::move(make)}; }
EditShape SwapTrue() { return {EditShape::kSwap, nullptr, kTrue, kFalse}; }
// Scripts hold the number of event types as a constant byte, which does not follow the enum.
// Enums() adds one type, so 0x23 (35) becomes 0x24 (36); adding another there means raising the
// new byte here.
EditShape SwapEventCount() { return {EditShape::kSwap, nullptr, {0x23}, {0x24}}; }

std::vector<ScriptShape> Scripts() {
  using K = EditShape;
  // These prefixes end in a dot so that a function name can be appended.
  const std::string hole = "DunSpawner_EmergenceHoleBase.";
  const std::string harrow = "Vehicle_Harrow_Base.";
  const std::string climb = "DSM_GrapplingHook_DynamicClimb.";
  const std::string log = "UIScene_FieldLog.";
  // InCombat is a state, so the functions under it are addressed as class, state, function.
  const std::string cover = "AICmd_Base_CoverAI_vsRavager.InCombat.";
  // The null script is what marks a row as edited in place; count is the number of statements the
  // keys refer to.
  auto edit = [](std::string path, std::vector<Prop> locals, std::uint64_t count, Edits edits) {
    return ScriptShape{std::move(path), std::move(locals), nullptr, count, std::move(edits)};
  };
  // Statement keys start at 0 and lie below the row's count. Where a maker reuses the statement it
  // replaces, it repeats the key: ViewSatelliteDriver asks for 8, SatelliteTurretEvent for 4 and
  // NoHealthOnSatellite for 83, so key and maker change together. Locals listed in a row are the
  // names its makers look up, such as Result and Offset in SpawnSlotScaled. OnOpenEmergenceHole
  // gets a whole new script and therefore needs neither count nor edits.
  return {
      ScriptShape{hole + "OnOpenEmergenceHole", {}, OpenEmergenceHole},
      edit(hole + "GetSpawnSlot",
           {Local("Result", "BoolProperty", ""), Local("Offset", "StructProperty", "Core.Object.Vector")}, 8,
           {{1, Before(K::kReplace, SpawnSlotScaled)}}),
      edit(hole + "HandleSpawn", {}, 7, {{5, Before(K::kBefore, CheckSpawningLater)}}),
      edit(hole + "Deactivated", {}, 5, {{2, SwapTrue()}, {3, Before(K::kBefore, StopCheckingSpawning)}}),
      edit(hole + "ReplicatedEvent", {}, 31, {{20, SwapTrue()}}),
      edit(hole + "CloseHole", {}, 34, {{25, SwapTrue()}}),
      edit("DunPawn_GrellRavagerBase.VulnerabilityChanged", {}, 14,
           {{1, Before(K::kBefore, RavagerVulnerableEvent)}, {7, Before(K::kBefore, RavagerInvulnerableEvent)}}),
      edit(cover + "ShouldFireAtRavager", {Local("NB", "ObjectProperty", "DunGame.DunPawn_GrellRavagerNormalBase")}, 9,
           {{6, Before(K::kReplace, FireAtVulnerableRavager)}}),
      edit(cover + "ShouldMoveToRavager", {}, 9, {{0, Before(K::kReplace, MoveToRavagerUnlessPassive)}}),
      edit("DunAI_VANTORDun.GetDefaultCommand", {}, 11, {{8, Before(K::kBefore, CoverAiVsKorv)}}),
      edit(harrow + "TakeDamage", {Local("PreHealth", "IntProperty", "")}, 25,
           {{12, Before(K::kBefore, NoteHarrowHealth)}, {16, Before(K::kReplace, HarrowHitAnimName)}}),
      edit(harrow + "Tick", {}, 21, {{11, Before(K::kBefore, KorvHarrowHitReaction)}}),
      edit(harrow + "Died", {}, 11, {{6, Before(K::kBefore, RemoveWaypadMesh)}}),
      edit(harrow + "HarrowGibbage", {}, 17, {{4, Before(K::kBefore, RemoveWaypadMesh)}}),
      edit(harrow + "ClientBeginLandingAnim", {}, 17, {{2, Before(K::kReplace, HarrowLandingRate)}}),
      edit(harrow + "ReplicatedEvent", {}, 47, {{21, Before(K::kBefore, ResetTakeOffTime)}}),
      edit("DunPC.AssignHitTargets", {}, 94, {{27, Before(K::kReplace, HarrowCursor)}}),
      edit("DunAI_Thrumm_Slave.SelectEnemy", {}, 16, {{0, Before(K::kBefore, ThrummScriptedEnemy)}}),
      edit("DunProj_ThrummRocketBase.SetupProjectile",
           {Local("ThrummGP", "ObjectProperty", "DunGame.DunPawn_GrellThrummBase")}, 23,
           {{4, Before(K::kReplace, ThrummRocketTarget)}}),
      edit("DunPawn_GrellThrummBase.GetGunLookTargetLocation", {}, 13, {{7, Before(K::kBefore, ThrummGunLookTarget)}}),
      edit("DunPC.Destroyed", {}, 77,
           {{7, Before(K::kBefore, SatelliteDun)}, {21, Before(K::kBefore, SatelliteDriverLeaves)}}),
      edit("DunPC.ServerViewBestPlayer",
           {Local("SLNCCam", "ObjectProperty", "DunGame.DunPawn_SatelliteLNCCamera_Base")}, 14,
           {{8, Before(K::kReplace, ViewSatelliteDriver)}}),
      edit("DunPC.PlayerTurreting.BeginState", {}, 7, {{4, Before(K::kReplace, SatelliteTurretEvent)}}),
      edit("DunHUD_Base.DrawHUD", {}, 101, {{83, Before(K::kReplace, NoHealthOnSatellite)}}),
      edit("DunTutorialManager.StartTutorial", {}, 10, {{4, Before(K::kBefore, StartTutorialNotice)}}),
      edit("DunPC.TriggerDunEventDelegates", {}, 10, {{1, SwapEventCount()}}),
      edit("DunPC.ClearDunEventDelegate", {}, 5, {{1, SwapEventCount()}}),
      edit("DunPC.AddDunEventDelegate", {}, 6, {{1, SwapEventCount()}}),
      edit(climb + "SetupPawnToClimb", {}, 12, {{10, Before(K::kBefore, NoteHighWall)}}),
      edit(climb + "PlayMantleAnimation", {Local("HighWall", "StructProperty", "DunGame.DunPawn.BodyStance")}, 14,
           {{0, Before(K::kBefore, MantleOverWall)}}),
      edit(climb + "SpecialMoveEnded", {}, 10, {{8, Before(K::kBefore, DropAfterWall)}}),
      edit(log + "CacheDiscoverableData", {Local("I", "IntProperty", "")}, 24, {{2, Before(K::kBefore, MainCampaignActs)}}),
      edit(log + "InitializePage_Collectibles_Page1", {Local("I", "IntProperty", "")}, 43,
           {{3, Before(K::kBefore, MainCampaignActs)}}),
      edit(log + "InitializePage_Collectibles_Page2", {}, 36, {{2, Before(K::kBefore, MainCampaignActsIdx)}}),
  };
}

std::vector<StateShape> States() {
  FunctionShape move = Scripted("PlayerMove", "DunPC.PlayerFlying.PlayerMove", PawnControllingMove);
  // Scripted was given no params_from, so the parameter is spelled out here.
  move.params = {{"DeltaTime", "FloatProperty", "", CPF_PARM}};
  return {{"DunPC", "PlayerPawnControlling", {move}}};
}

std::vector<DefaultEdit> DefaultEdits() {
  // TutorialClasses lists the eight classes that Classes() makes through Tutorial(). A further
  // tutorial needs a row there, a value in Enums() and an entry here. The two Checkpoint lists are
  // opposites, so a class belongs in one of them at most.
  return {
      {"DunTutorialManager",
       {{"TutorialClasses",
         {"DunGame.DunTutorialFTE_EliteClangerShield", "DunGame.DunTutorialWeap_EliteVarnBow",
          "DunGame.DunTutorialWeap_EliteVarnPistol", "DunGame.DunTutorialWeap_EliteVarnShotgun",
          "DunGame.DunTutorialWeap_SkitterFinger", "DunGame.DunTutorialWeap_SkitterGrenade",
          "DunGame.DunTutorialWeap_SatelliteSunLance", "DunGame.DunTutorial_Waypad"}}}},
      {"Checkpoint",
       {{"ActorClassesNotToDestroy", {"DunGame.DunPawn_SatelliteLNCCamera_Base"}},
        {"ActorClassesToDestroy", {"DunGame.ThumperSpikeBase"}}}},
  };
}

}  // namespace

const Tables& AshenVeilTables() {
  // Built on the first call and shared from then on; C++ runs the initialiser once even if several
  // threads arrive together. The two engine lists are not filled, so they stay empty.
  static const Tables tables = [] {
    Tables t;
    t.classes = Classes();
    t.members = Members();
    t.functions = Functions();
    t.enums = Enums();
    t.scripts = Scripts();
    t.states = States();
    t.default_edits = DefaultEdits();
    return t;
  }();
  return tables;
}

}  // namespace tolva::dlc
