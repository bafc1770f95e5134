# Writes OUT: a C++ source holding the page interface scripts, in order.
string(REPLACE "|" ";" SCRIPTS "${SCRIPTS}")
set(body "")
foreach(script IN LISTS SCRIPTS)
  file(READ ${script} text)
  string(APPEND body "      R\"tolva_js(${text})tolva_js\",\n")
endforeach()
file(WRITE ${OUT}.tmp
"// Generated from launcher/shell/scripts/ at build time.
#include \"shell/context.h\"

namespace tolva::shell {

const std::vector<std::string>& interface_scripts() {
  static const std::vector<std::string> scripts{
${body}  };
  return scripts;
}

}  // namespace tolva::shell
")
file(COPY_FILE ${OUT}.tmp ${OUT} ONLY_IF_DIFFERENT)
