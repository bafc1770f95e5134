# The game's title id, read once from the known-versions registry, for both
# programs: the launcher's content folder and package checks, and the game
# program's content folder in one-shot runs (before any image is loaded).
if(NOT TOLVA_VERSIONS_FILE)
  set(TOLVA_VERSIONS_FILE ${PROJECT_SOURCE_DIR}/launcher/src/versions/versions.toml)
endif()
file(READ ${TOLVA_VERSIONS_FILE} tolva_title_registry)
if(NOT tolva_title_registry MATCHES "(^|\n)title_id *= *\"([0-9A-Fa-f]+)\"")
  message(FATAL_ERROR "${TOLVA_VERSIONS_FILE} names no title_id of eight hexadecimal digits")
endif()
string(TOUPPER "${CMAKE_MATCH_2}" TOLVA_TITLE_FOLDER)
string(LENGTH "${TOLVA_TITLE_FOLDER}" tolva_title_length)
if(NOT tolva_title_length EQUAL 8)
  message(FATAL_ERROR "${TOLVA_VERSIONS_FILE}: title_id must have eight hexadecimal digits")
endif()
configure_file(${CMAKE_CURRENT_LIST_DIR}/title/title.h.in ${CMAKE_BINARY_DIR}/generated/title/tolva/title.h @ONLY)
add_library(tolva_title INTERFACE)
target_include_directories(tolva_title INTERFACE ${CMAKE_BINARY_DIR}/generated/title)
