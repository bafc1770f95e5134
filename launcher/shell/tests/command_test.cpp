/*
 * Checks that a CommandCall gives its sink one answer, whether the handler answers twice, moves
 * the call, drops it or offers a value that cannot be written as JSON. Calls come from make_call,
 * with a sink that appends to an Answers list for the test to read afterwards; the last test reads
 * typed arguments and their error texts instead.
 */
#include "shell/command.h"

#include <gtest/gtest.h>

namespace tolva::shell {
namespace {

struct Answers {
  std::vector<std::pair<bool, std::string>> got;
  AnswerSink sink() {
    // The sink keeps a pointer to this object, so an Answers must outlive its calls and stay where
    // it is.
    return [this](bool ok, std::string json) { got.emplace_back(ok, std::move(json)); };
  }
};

CommandCall make_call(Answers& a, nlohmann::json args = nlohmann::json::object()) {
  return CommandCall("pick_thing", std::move(args), Caller{"main", "main", "tolva://app/index.html", true}, a.sink());
}

TEST(CommandCall, AnswersExactlyOnce) {
  Answers a;
  {
    // The call is destroyed before the list is read, so a second answer from its destructor would
    // be counted.
    auto call = make_call(a);
    call.resolve(nlohmann::ordered_json{{"b", 1}, {"a", 2}});
    call.reject("late");
    call.resolve(3);
  }
  ASSERT_EQ(a.got.size(), 1u);
  EXPECT_TRUE(a.got[0].first);
  EXPECT_EQ(a.got[0].second, R"({"b":1,"a":2})");  // member order kept
}

TEST(CommandCall, RejectsWhenDroppedUnansweredEvenAfterMoves) {
  Answers a;
  {
    auto call = make_call(a);
    CommandCall moved = std::move(call);
    CommandCall again = std::move(moved);
  }
  ASSERT_EQ(a.got.size(), 1u);
  EXPECT_FALSE(a.got[0].first);
  // Answers are JSON text, so a string error arrives with its quotes.
  EXPECT_EQ(a.got[0].second, "\"the command ended without an answer\"");
}

TEST(CommandCall, AnswersAnUnserialisableValueWithTheSerialisersMessageAsAnError) {
  Answers a;
  make_call(a).resolve(std::string("bad \xFF byte"));
  ASSERT_EQ(a.got.size(), 1u);
  EXPECT_FALSE(a.got[0].first);
  auto text = nlohmann::json::parse(a.got[0].second);
  ASSERT_TRUE(text.is_string());
  EXPECT_NE(text.get<std::string>().find("invalid UTF-8"), std::string::npos);
}

TEST(CommandCall, ReadsTypedArgumentsWithTheBridgeTexts) {
  Answers a;
  auto call = make_call(a, {{"path", "/x"}, {"flag", true}, {"none", nullptr}, {"list", {"a", "b"}}, {"n", 5}});
  EXPECT_EQ(call.arg<std::string>("path").value(), "/x");
  EXPECT_EQ(call.arg<bool>("flag").value(), true);
  EXPECT_EQ(call.arg<std::optional<std::string>>("none").value(), std::nullopt);
  // An optional takes an absent key and null alike as no value; a wrong type is still an error, as
  // the last check shows.
  EXPECT_EQ(call.arg<std::optional<bool>>("absent").value(), std::nullopt);
  EXPECT_EQ(call.arg<std::optional<bool>>("flag").value(), true);
  EXPECT_EQ(call.arg<std::vector<std::string>>("list").value(), (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(call.arg<nlohmann::json>("n").value(), 5);

  EXPECT_EQ(call.arg<std::string>("missing").error(),
            "invalid args `missing` for command `pick_thing`: command pick_thing missing required key missing");
  EXPECT_EQ(call.arg<std::string>("n").error(),
            "invalid args `n` for command `pick_thing`: type must be string, but is number");
  EXPECT_EQ(call.arg<std::optional<std::string>>("flag").error(),
            "invalid args `flag` for command `pick_thing`: type must be string, but is boolean");
}

}  // namespace
}  // namespace tolva::shell
