# Configures two small trees with the layer check: one where every library
# links downwards, which must pass, and one where common/ links sdk/ and the
# sdk links the launcher, which must fail naming both links.
# cmake -DMODULE=.../TolvaLayers.cmake -DWORK=DIR -P layer_check_test.cmake
function(write_tree dir wrong)
  file(REMOVE_RECURSE ${dir})
  file(WRITE ${dir}/CMakeLists.txt "cmake_minimum_required(VERSION 3.25)
project(layers LANGUAGES NONE)
include(${MODULE})
add_subdirectory(common)
add_subdirectory(sdk)
add_subdirectory(launcher/src/app)
add_subdirectory(tools)
tolva_check_layers(\${CMAKE_CURRENT_SOURCE_DIR})
")
  file(WRITE ${dir}/common/CMakeLists.txt "add_library(tolva_common INTERFACE)\n")
  file(WRITE ${dir}/sdk/CMakeLists.txt "add_library(tolva_sdk INTERFACE)\ntarget_link_libraries(tolva_sdk INTERFACE tolva_common)\n")
  file(WRITE ${dir}/launcher/src/app/CMakeLists.txt "add_library(tolva_app INTERFACE)\ntarget_link_libraries(tolva_app INTERFACE tolva_common)\n")
  file(WRITE ${dir}/tools/CMakeLists.txt "add_library(tolva_tool INTERFACE)\ntarget_link_libraries(tolva_tool INTERFACE tolva_sdk tolva_app)\n")
  if(wrong)
    file(APPEND ${dir}/common/CMakeLists.txt "target_link_libraries(tolva_common INTERFACE tolva_sdk)\n")
    file(APPEND ${dir}/sdk/CMakeLists.txt "target_link_libraries(tolva_sdk INTERFACE tolva_app)\n")
  endif()
endfunction()

write_tree(${WORK}/right OFF)
execute_process(COMMAND ${CMAKE_COMMAND} -S ${WORK}/right -B ${WORK}/right/build
                RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "a tree that links downwards was refused:\n${out}")
endif()

write_tree(${WORK}/wrong ON)
execute_process(COMMAND ${CMAKE_COMMAND} -S ${WORK}/wrong -B ${WORK}/wrong/build
                RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(status EQUAL 0)
  message(FATAL_ERROR "a tree with wrong-way links configured:\n${out}")
endif()
foreach(want "tolva_common \\(common\\) links tolva_sdk \\(sdk\\)" "tolva_sdk \\(sdk\\) links tolva_app \\(launcher\\)")
  if(NOT out MATCHES "${want}")
    message(FATAL_ERROR "the refusal does not name '${want}':\n${out}")
  endif()
endforeach()
