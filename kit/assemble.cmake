# Assembles the runtime kit folder from the inputs the build listed:
#   cmake -DINPUTS=<kit-inputs.cmake> -P assemble.cmake
include(${INPUTS})
cmake_policy(VERSION 3.25)

function(json_words out)
  set(words)
  foreach(w IN LISTS ARGN)
    string(REPLACE "\\" "\\\\" w "${w}")
    string(REPLACE "\"" "\\\"" w "${w}")
    list(APPEND words "\"${w}\"")
  endforeach()
  list(JOIN words ", " joined)
  set(${out} "[${joined}]" PARENT_SCOPE)
endfunction()

file(REMOVE_RECURSE ${KIT})
file(MAKE_DIRECTORY ${KIT}/bin ${KIT}/lib ${KIT}/obj ${KIT}/include ${KIT}/manifests ${KIT}/files ${KIT}/codegen)
file(COPY ${GENERATOR} DESTINATION ${KIT}/bin)
file(COPY ${SDK_INCLUDE}/ DESTINATION ${KIT}/include)
file(COPY ${APP_HEADERS} DESTINATION ${KIT}/include)
file(COPY ${FIXTURE_HEADERS} DESTINATION ${KIT}/include/testing)
file(COPY ${MANIFESTS} DESTINATION ${KIT}/manifests)
file(COPY ${STAGED} DESTINATION ${KIT}/files)
file(COPY_FILE ${LEGEND_FONT} ${KIT}/files/legend.ttf)
file(COPY_FILE ${GAME_ICON} ${KIT}/files/tolva-icon.png)

set(host_objects)
foreach(obj IN LISTS HOST_OBJECTS)
  get_filename_component(name ${obj} NAME)
  file(COPY_FILE ${obj} ${KIT}/obj/${name})
  list(APPEND host_objects obj/${name})
endforeach()
# Copies libraries into the kit's lib folder: `words` name them for the link
# command, `files` where they lie now.
function(kit_libraries words files)
  set(w)
  set(f)
  foreach(lib IN LISTS ARGN)
    get_filename_component(name ${lib} NAME)
    file(COPY ${lib} DESTINATION ${KIT}/lib)
    list(APPEND w "{kit}/lib/${name}")
    list(APPEND f ${KIT}/lib/${name})
  endforeach()
  set(${words} ${w} PARENT_SCOPE)
  set(${files} ${f} PARENT_SCOPE)
endfunction()
kit_libraries(sdk_words sdk_files ${SDK_LIBRARIES})

# The generated bodies some objects call: the stand-in generator writes one
# for each, so the game program links.
function(guest_imports out)
  execute_process(COMMAND nm -u ${ARGN} OUTPUT_VARIABLE symbols COMMAND_ERROR_IS_FATAL ANY)
  string(REGEX MATCHALL "__imp__sub_[0-9A-F][0-9A-F][0-9A-F][0-9A-F][0-9A-F][0-9A-F][0-9A-F][0-9A-F]" found "${symbols}")
  list(REMOVE_DUPLICATES found)
  set(${out} ${found} PARENT_SCOPE)
endfunction()

# Every runtime area joins the kit whole (their flags and hooks register
# themselves). The kit links them once here, against stand-ins for the
# generated code, so that an undefined symbol fails the build with the
# linker's own message, not the player's first game build.
set(kit_entries)
foreach(lib IN LISTS HOST_LIBRARIES KIT_LIBRARIES)
  get_filename_component(name ${lib} NAME)
  file(COPY ${lib} DESTINATION ${KIT}/lib)
  list(APPEND host_objects lib/${name})
  list(APPEND kit_entries ${KIT}/lib/${name})
endforeach()
# The fixture edition's harness: archives the linker takes objects from only
# when the generated code calls them, so the player's program holds none.
kit_libraries(fixture_words fixture_files ${FIXTURE_LIBRARIES})
set(check_dir ${KIT}/../kit-check)
file(REMOVE_RECURSE ${check_dir})
file(MAKE_DIRECTORY ${check_dir})
guest_imports(needed ${HOST_OBJECTS} ${kit_entries})
set(stub "namespace rex { struct PPCImageInfo; }\nnamespace tolva { const rex::PPCImageInfo& GeneratedImageInfo() { static long b[64]; return *reinterpret_cast<const rex::PPCImageInfo*>(b); } }\n")
foreach(sym IN LISTS needed)
  string(APPEND stub "extern \"C\" void ${sym}(void*, unsigned char*) {}\n")
endforeach()
file(WRITE ${check_dir}/stub.cpp "${stub}")
# As a player's program, without the fixture edition's harness (whose flag
# the defaults file must not hold).
execute_process(COMMAND ${CXX} ${CHECK_FLAGS} ${check_dir}/stub.cpp -Wl,--whole-archive ${HOST_OBJECTS} ${kit_entries}
                        -Wl,--no-whole-archive ${sdk_files} ${SYSTEM_LIBRARIES} -o ${check_dir}/game
                RESULT_VARIABLE linked ERROR_VARIABLE errors)
if(NOT linked EQUAL 0)
  file(REMOVE_RECURSE ${check_dir})
  message(FATAL_ERROR "The kit's objects do not link whole:\n${errors}")
endif()
# The defaults file comes from this program: every game program the kit
# builds registers the same flags (the generated code registers none).
execute_process(COMMAND ${CMAKE_COMMAND} -E env ASAN_OPTIONS=detect_leaks=0
                        ${check_dir}/game --write_flag_defaults=${KIT}/files/tolva.default.toml
                RESULT_VARIABLE wrote OUTPUT_VARIABLE output ERROR_VARIABLE errors)
file(REMOVE_RECURSE ${check_dir})
if(NOT wrote EQUAL 0)
  message(FATAL_ERROR "The kit's game program wrote no tolva.default.toml:\n${output}${errors}")
endif()

set(to_scan)
foreach(entry IN LISTS host_objects)
  list(APPEND to_scan ${KIT}/${entry})
endforeach()
guest_imports(imports ${to_scan})
list(REMOVE_DUPLICATES imports)
list(SORT imports)
list(JOIN imports "\n" import_lines)
file(WRITE ${KIT}/codegen/imports.txt "${import_lines}\n")

set(precompile "{cxx}" ${CFLAGS} -x c++-header -Xclang -fno-pch-timestamp "{header}" -o "{pch}")
set(compile "{cxx}" ${CFLAGS} -Xclang -fno-pch-timestamp -include-pch "{pch}" "-I{generated}" -c "{source}" -o "{object}")
# Every kit object goes in whole: their flags and hooks register themselves.
set(link "{cxx}" -fuse-ld=lld ${SANITIZER_LIBRARIES} -Wl,--whole-archive "{objects}" -Wl,--no-whole-archive ${fixture_words} ${sdk_words}
    ${SYSTEM_LIBRARIES} -o "{output}")
json_words(precompile_json ${precompile})
json_words(compile_json ${compile})
json_words(link_json ${link})
json_words(host_json ${host_objects})

# The build key covers what the generated objects depend on, the link key
# what is linked with them.
file(GLOB_RECURSE headers ${KIT}/include/*)
list(SORT headers)
set(build_input "${precompile_json}\n${compile_json}\n")
foreach(f ${KIT}/bin/tolva-codegen ${KIT}/codegen/imports.txt ${headers})
  file(SHA256 ${f} digest)
  file(RELATIVE_PATH rel ${KIT} ${f})
  string(APPEND build_input "${rel} ${digest}\n")
endforeach()
string(SHA256 build_key "${build_input}")
set(link_input "${link_json}\n${host_json}\n")
file(GLOB libraries ${KIT}/lib/* ${KIT}/obj/*)
list(SORT libraries)
foreach(f ${libraries})
  file(SHA256 ${f} digest)
  file(RELATIVE_PATH rel ${KIT} ${f})
  string(APPEND link_input "${rel} ${digest}\n")
endforeach()
string(SHA256 link_key "${link_input}")

file(WRITE ${KIT}/kit.json "{
  \"format\": 1,
  \"platform\": \"linux-amd64\",
  \"revision\": \"tolva ${REVISION} ${build_key}\",
  \"keys\": {\"build\": \"${build_key}\", \"link\": \"${link_key}\"},
  \"codegen\": {\"generator\": \"bin/tolva-codegen\", \"manifests\": \"manifests\"},
  \"compile\": {
    \"precompile\": ${precompile_json},
    \"command\": ${compile_json}
  },
  \"link\": {
    \"command\": ${link_json},
    \"host_objects\": ${host_json}
  },
  \"stage\": [
    {\"kind\": \"file\", \"from\": \"files/README.txt\", \"to\": \"README.txt\"},
    {\"kind\": \"file\", \"from\": \"files/legend.ttf\", \"to\": \"legend.ttf\"},
    {\"kind\": \"file\", \"from\": \"files/tolva.default.toml\", \"to\": \"tolva.default.toml\"},
    {\"kind\": \"file\", \"from\": \"files/tolva-icon.png\", \"to\": \"assets/tolva-icon.png\"}
  ]
}
")
