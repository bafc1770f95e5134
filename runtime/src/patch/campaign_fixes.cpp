/*
 * Composes script code for campaign act lists, pawn movement and post-process effects. The Builder
 * turns paths and names into references and name indexes, and the function's fields supply its
 * locals. The act filter has no Return or End and runs on into whatever follows it, while the
 * other three are whole bodies that end with both. The C++ variables here hold expressions, not
 * values: they are copied into the code and evaluated anew wherever they appear.
 */
#include "patch/expressions.h"
#include "patch/fixes.h"

namespace tolva::dlc {
namespace {

using namespace bytecode;

// Acts with this number or a higher one are taken out of the list.
constexpr std::uint8_t kDlcFirstAct = 5;
constexpr std::uint8_t kRoleAuthority = 3;

// The player controller's local player, or None.
Code LocalPlayer(Builder& b) {
  return Cast(b.Ref("Engine.LocalPlayer"), InstanceOf(b, "Engine.PlayerController.Player"));
}

// The effect's bShowInGame, for assigning.
Code ShowInGame(Builder& b, const Code& effect) {
  return BoolMember(b, effect, "Engine.PostProcessEffect.bShowInGame");
}

// Searches by the function's ChainName. A chain that is None yields nothing, so callers can test
// the result with NotNone alone.
Code FindEffect(Builder& b, const Code& chain, const Fields& fields) {
  return Context(chain, CallFinal(b.Ref("Engine.PostProcessChain.FindPostProcessEffect"), {LocalField(fields, "ChainName")}),
                 b.Ref("Engine.PostProcessChain.FindPostProcessEffect.ReturnValue"), false);
}

}  // namespace

// Removes late acts in place. After a removal the index steps back before the common increment:
// with acts 1, 5, 6, removing 5 at index 1 moves 6 there, and index 1 is looked at again. Without
// the step back, 6 would be missed. The index local's name is a parameter because the callers'
// functions name it differently.
Code MainCampaignActsWith(Builder& b, const Fields& fields, const char* index) {
  const Code i = LocalField(fields, index);
  const Code providers = LocalField(fields, "ActProviders");
  const Code act = LocalField(fields, "ActData");
  return {
      Let(i, IntZero()),
      Label("loop"),
      JumpIfNot("done", Native(LESS_INT_INT, {i, ArrayLength(providers)})),
      Let(act, Cast(b.Ref("DunGame.DunCampaignActData"), ArrayElement(i, providers))),
      JumpIfNot("next", Native(GREATER_EQUAL_INT_INT,
                               {Member(b, act, "DunGame.DunCampaignResourceProvider.ActNum"), IntConstByte(kDlcFirstAct)})),
      ArrayRemove(providers, i, IntConstByte(1)),
      Native(SUBTRACT_SUBTRACT_INT, {i}),
      Label("next"),
      Native(ADD_ADD_INT, {i}),
      Jump("loop"),
      Label("done"),
  };
}

Code MainCampaignActs(Builder& b, const Fields& fields, const DiscCode&) {
  return MainCampaignActsWith(b, fields, "I");
}

Code MainCampaignActsIdx(Builder& b, const Fields& fields, const DiscCode&) {
  return MainCampaignActsWith(b, fields, "Idx");
}

Code PawnControllingMove(Builder& b, const Fields& fields) {
  // Both bytes are widened because the comparison takes integers. A role below authority means a
  // client.
  const Code client = Native(LESS_INT_INT, {ByteAsInt(InstanceOf(b, "Engine.Actor.Role")), ByteAsInt(ByteConst(kRoleAuthority))});
  // Both calls take the same arguments, so only the function name varies.
  auto args = [&](std::int32_t name) {
    return Call(name, {LocalField(fields, "DeltaTime"),
                       Member(b, InstanceOf(b, "Engine.Controller.Pawn"), "Engine.Actor.Acceleration"), ByteConst(0),
                       RotatorConst(0, 0, 0)});
  };
  // Clients replicate the move and others process it directly; the jump to "end" keeps a client
  // from doing both.
  return {
      JumpIfNot("server", client),
      args(b.NameIndex("ReplicateMove")),
      Jump("end"),
      Label("server"),
      args(b.NameIndex("ProcessMove")),
      Label("end"),
      Return(),
      End(),
  };
}

Code EnablePostProcessEffects(Builder& b, const Fields& fields) {
  const Code lp = LocalField(fields, "LP");
  const Code effect = LocalField(fields, "EffectToEnable");
  const Code mic = LocalField(fields, "MIC");
  // Read again at its place in the code, thus after the new chain has been inserted.
  const Code post = Member(b, lp, "Engine.LocalPlayer.PlayerPostProcess");
  // The new material instance takes the effect's current material as parent before it replaces
  // that material; in the other order it would become its own parent. A missing player or effect
  // ends the function early.
  return {
      Let(lp, LocalPlayer(b)),
      JumpIfNot("end", NotNone(lp)),
      Context(lp, Call(b.NameIndex("InsertPostProcessingChain"), {LocalField(fields, "Chain"), IntConst(-1), TrueConst()}),
              b.Ref("Engine.LocalPlayer.InsertPostProcessingChain.ReturnValue"), false),
      Let(effect, Cast(b.Ref("Engine.MaterialEffect"), FindEffect(b, post, fields))),
      JumpIfNot("end", NotNone(effect)),
      Let(mic, New(b.Ref("Engine.MaterialInstanceConstant"))),
      Context(mic, Call(b.NameIndex("SetParent"), {Member(b, effect, "Engine.MaterialEffect.Material")}), 0, false),
      Let(Member(b, effect, "Engine.MaterialEffect.Material"), mic),
      LetBool(ShowInGame(b, effect), TrueConst()),
      Label("end"),
      Return(),
      End(),
  };
}

Code DisablePostProcessEffects(Builder& b, const Fields& fields) {
  const Code lp = LocalField(fields, "LP");
  const Code effect = LocalField(fields, "EffectToDisable");
  const Code i = LocalField(fields, "I");
  // The array is read on each pass, so the loop's length test follows removals.
  const Code chains = Member(b, lp, "Engine.LocalPlayer.PlayerPostProcessChains");
  // A missing effect skips only the hiding; the player's chains are still cleaned up. Each chain
  // holding an effect of that name is removed, with the same step back of the index as in the act
  // filter.
  return {
      JumpIfNot("player", NotNone(effect)),
      LetBool(ShowInGame(b, effect), FalseConst()),
      Label("player"),
      Let(lp, LocalPlayer(b)),
      JumpIfNot("end", NotNone(lp)),
      Context(lp, Call(b.NameIndex("ClearPostProcessSettingsOverride"), {EmptyParm()}), 0, false),
      Let(i, IntZero()),
      Label("loop"),
      JumpIfNot("end", Native(LESS_INT_INT, {i, ArrayLength(chains)})),
      JumpIfNot("next", NotNone(FindEffect(b, ArrayElement(i, chains), fields))),
      Context(lp, Call(b.NameIndex("RemovePostProcessingChain"), {i}),
              b.Ref("Engine.LocalPlayer.RemovePostProcessingChain.ReturnValue"), false),
      Native(SUBTRACT_SUBTRACT_INT, {i}),
      Label("next"),
      Native(ADD_ADD_INT, {i}),
      Jump("loop"),
      Label("end"),
      Return(),
      End(),
  };
}

}  // namespace tolva::dlc
