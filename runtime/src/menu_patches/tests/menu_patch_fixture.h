/*
 * Provides the shared base class and builders that write screens in the same bracketed text
 * SplitList reads. A test can compose a section with Row, Screen and Section, patch it, and read
 * the outcome with Value and Labels. Screen text goes through the real U16, SplitList and
 * EntryValue, so the helpers follow the format the patches use.
 */
#pragma once
// What every menu patch test starts from: flags at their defaults, no screens
// recorded, every index -1, a log capture; and small bundle builders.
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "menu_patches/menu_patch_parts.h"
#include "rex/cvar.h"
#include "rex/testing/cvar_registry.h"
#include "rex/testing/log_capture.h"
#include "testing/menu_state.h"

namespace tolva::menu::testing {

// Resets both before and after a test, since flags and menu record outlive the fixture object.
// Reset is static and can be called mid-test to imitate a fresh start.
class MenuPatchTest : public ::testing::Test {
 protected:
  MenuPatchTest() { Reset(); }
  ~MenuPatchTest() override { Reset(); }
  static void Reset() {
    rex::cvar::testing::ResetRegistry();
    ResetMenuRecord();
  }
  // ASSERT_TRUE returns from Set only: an unknown flag fails the test, but its body runs on.
  static void Set(const char* flag, const char* value) { ASSERT_TRUE(rex::cvar::SetFlagByName(flag, value)); }

  rex::testing::ScopedLogCapture log_;
};

inline CoalescedString W(const std::u16string& text) { return CoalescedString{text, true, false}; }
inline CoalescedString A(const std::string& text) { return CoalescedString::FromAscii(text); }

inline CoalescedSection Section(const std::string& name, std::vector<std::pair<std::string, std::u16string>> keys) {
  CoalescedSection section{A(name), {}};
  for (auto& [k, v] : keys) section.keys.push_back({A(k), W(v)});
  return section;
}

// One "AllOptions" screen value with the given entries.
inline std::u16string Screen(const std::string& identifier, const std::vector<std::u16string>& entries) {
  std::u16string value = detail::U16(("(Identifier=" + identifier + ",List=(").c_str());
  // Commas go between entries only: M with rows a and b gives (Identifier=M,List=(a,b)).
  for (std::size_t i = 0; i < entries.size(); ++i) value += (i ? u"," : u"") + entries[i];
  return value + u"))";
}

inline std::u16string Row(const std::string& label) { return detail::U16(("(Label=\"" + label + "\",Next=X)").c_str()); }

inline std::vector<std::string> Labels(const std::u16string& screen_value) {
  std::vector<std::string> out;
  auto list = detail::SplitList(screen_value);
  // The marker keeps an unreadable value distinct from a list with no rows.
  if (!list) return {"<no list>"};
  for (auto& e : list->entries) out.push_back(detail::EntryValue(e, "Label"));
  return out;
}

// Returns a reference into the section, valid until its keys change. A missing screen gives a
// static empty string, so that reference does not dangle.
inline const std::u16string& Value(const CoalescedSection& section, const std::string& identifier) {
  for (auto& key : section.keys) {
    if (key.value.Ascii().starts_with("(Identifier=" + identifier + ",")) return key.value.text;
  }
  static const std::u16string none;
  return none;
}

}  // namespace tolva::menu::testing
