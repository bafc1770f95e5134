# Every third-party library the project uses, found once so all modules share
# the same imported targets.
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)
find_package(fmt REQUIRED)
find_package(spdlog REQUIRED)
find_package(nlohmann_json 3.11 REQUIRED)
find_package(CURL REQUIRED)
find_package(OpenSSL REQUIRED)
find_package(LibArchive REQUIRED)
find_package(SDL2 REQUIRED)
find_package(GTest REQUIRED)
find_package(benchmark REQUIRED)

pkg_check_modules(TOMLPLUSPLUS REQUIRED IMPORTED_TARGET tomlplusplus)
pkg_check_modules(PCRE2 REQUIRED IMPORTED_TARGET libpcre2-8)
pkg_check_modules(BROTLI REQUIRED IMPORTED_TARGET libbrotlienc libbrotlidec)
pkg_check_modules(GTK3 REQUIRED IMPORTED_TARGET gtk+-3.0)
pkg_check_modules(WEBKIT REQUIRED IMPORTED_TARGET webkit2gtk-4.1 javascriptcoregtk-4.1 libsoup-3.0)
pkg_check_modules(UDEV REQUIRED IMPORTED_TARGET libudev)
pkg_check_modules(X11 REQUIRED IMPORTED_TARGET x11)
pkg_check_modules(FONTCONFIG REQUIRED IMPORTED_TARGET fontconfig)

# Header-only libraries.
find_path(ASIO_INCLUDE_DIR asio.hpp REQUIRED)
add_library(tolva_asio INTERFACE)
target_include_directories(tolva_asio SYSTEM INTERFACE ${ASIO_INCLUDE_DIR})
target_compile_definitions(tolva_asio INTERFACE ASIO_STANDALONE ASIO_NO_DEPRECATED)
target_link_libraries(tolva_asio INTERFACE Threads::Threads)

find_path(HTTPLIB_INCLUDE_DIR httplib.h REQUIRED)
find_library(HTTPLIB_LIBRARY cpp-httplib REQUIRED)  # Debian builds httplib's bodies into a library
add_library(tolva_httplib INTERFACE)
target_include_directories(tolva_httplib SYSTEM INTERFACE ${HTTPLIB_INCLUDE_DIR})
# Debian's library is built with TLS: its classes are laid out with the TLS
# members, so the header must see them too, or a Client the library fills in
# writes past the one our code made room for.
target_compile_definitions(tolva_httplib INTERFACE CPPHTTPLIB_OPENSSL_SUPPORT)
target_link_libraries(tolva_httplib INTERFACE ${HTTPLIB_LIBRARY} OpenSSL::SSL OpenSSL::Crypto Threads::Threads)

# Debian's libimgui-dev ships the sources' objects as one shared library plus
# the backends as sources.
find_path(IMGUI_INCLUDE_DIR imgui.h PATH_SUFFIXES imgui REQUIRED)
find_library(IMGUI_LIBRARY imgui REQUIRED)
find_library(STB_LIBRARY stb REQUIRED)  # the font rasteriser libimgui.a was built against
add_library(tolva_imgui INTERFACE)
target_include_directories(tolva_imgui SYSTEM INTERFACE ${IMGUI_INCLUDE_DIR})
target_link_libraries(tolva_imgui INTERFACE ${IMGUI_LIBRARY} ${STB_LIBRARY})

find_program(CLANG19 NAMES clang++-19)
find_program(NODE node)
find_program(XVFB_RUN xvfb-run)
