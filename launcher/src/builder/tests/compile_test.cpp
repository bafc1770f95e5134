/*
 * Runs two text functions over tables of cases: fill turns a command template into an argument
 * list, and generated_sources picks the source names out of a CMake list. The paths in the tables
 * are only strings, so neither test compiles anything or needs a file on disk.
 */
#include "builder/compile.h"

#include <gtest/gtest.h>

namespace tolva::builder {
namespace {

using Words = std::vector<std::string>;

TEST(Fill, ExpandsListWordsAndReplacesPlaceholdersInsideWords) {
  const Placeholders table = {{"{kit}", "/k"}, {"{generated}", "/w/generated/default"}, {"{workdir}", "/w"},
                              {"{pch}", "/w/obj/tolva_pch.pch"}, {"{source}", "/w/generated/default/a.cpp"}};
  struct Case {
    Words tmpl, cxx, objects, want;
  };
  // {cxx} and {objects} expand only when they are the whole word, to as many words as their list
  // holds: two for ccache clang++, none for no objects. Inside a longer word, as in x{cxx}, they
  // stay as text, and so does {output}, which the table lacks.
  const Case cases[] = {
      {{"{cxx}", "-c", "{source}"}, {"/usr/bin/clang++"}, {}, {"/usr/bin/clang++", "-c", "/w/generated/default/a.cpp"}},
      {{"{cxx}", "-x"}, {"ccache", "clang++"}, {}, {"ccache", "clang++", "-x"}},
      {{"{cxx}", "{objects}", "-o", "x"}, {"cc"}, {"a.o", "b.o"}, {"cc", "a.o", "b.o", "-o", "x"}},
      {{"cc", "{objects}"}, {"cc"}, {}, {"cc"}},
      {{"-I{kit}/include", "-include-pch={pch}", "{workdir}{workdir}"}, {}, {},
       {"-I/k/include", "-include-pch=/w/obj/tolva_pch.pch", "/w/w"}},
      {{"x{cxx}", "{objects}.rsp", "{output}"}, {"cc"}, {"a.o"}, {"x{cxx}", "{objects}.rsp", "{output}"}},
  };
  for (const auto& c : cases) EXPECT_EQ(fill(c.tmpl, c.cxx, c.objects, table), c.want);
}

TEST(GeneratedSources, KeepsListedCppFilesAndFoldsAdjacentRepeats) {
  struct Case {
    std::string text;
    Words want;
  };
  // A name counts only after the list folder prefix and when .cpp ends the word, so the closing
  // parenthesis touching sub/b.cpp in the first case drops that name. Only neighbours fold: a, a,
  // b, a gives a, b, a. The last case separates names with a no-break and an ideographic space in
  // UTF-8.
  const Case cases[] = {
      {"set(S\n  ${CMAKE_CURRENT_LIST_DIR}/a.cpp\n\t${CMAKE_CURRENT_LIST_DIR}/sub/b.cpp)\n", {"a.cpp"}},
      {"${CMAKE_CURRENT_LIST_DIR}/a.cpp ${CMAKE_CURRENT_LIST_DIR}/sub/b.cpp", {"a.cpp", "sub/b.cpp"}},
      {"${CMAKE_CURRENT_LIST_DIR}/a.cpp ${CMAKE_CURRENT_LIST_DIR}/a.cpp ${CMAKE_CURRENT_LIST_DIR}/b.cpp "
       "${CMAKE_CURRENT_LIST_DIR}/a.cpp",
       {"a.cpp", "b.cpp", "a.cpp"}},
      {"a.cpp generated/b.cpp", {}},
      {"${CMAKE_CURRENT_LIST_DIR}/.cpp ${CMAKE_CURRENT_LIST_DIR}/x.h ${CMAKE_CURRENT_LIST_DIR}/y.cpp.txt", {".cpp"}},
      {"${CMAKE_CURRENT_LIST_DIR}/a.cpp\xC2\xA0${CMAKE_CURRENT_LIST_DIR}/b.cpp\xE3\x80\x80", {"a.cpp", "b.cpp"}},
  };
  for (const auto& c : cases) EXPECT_EQ(generated_sources(c.text), c.want) << c.text;
}

}  // namespace
}  // namespace tolva::builder
