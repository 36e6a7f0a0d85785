# The browser build's pieces that the top-level CMakeLists.txt needs before the layers exist
# (included there when the toolchain is Emscripten: the web preset).
#
# The native build finds FluidSynth, libsndfile, libcurl and threads on the machine; none of
# those exist for the browser. Instead:
#   - SDL2, SDL2_ttf, SDL2_image and FreeType come from Debian's source packages, built with
#     Emscripten by scripts/web-deps.sh into BEATSWEEP_WEB_DEPS;
#   - the header-only JSON and command-line libraries are reached through links in the same
#     prefix, never through /usr/include (glibc's headers would shadow Emscripten's libc);
#   - the platform layer's three native-only files are replaced by the web's own (see
#     beatsweep_web_platform below and src/app/web/platform/).

set(BEATSWEEP_WEB_DEPS "${CMAKE_SOURCE_DIR}/build/web/deps/prefix"
    CACHE PATH "Where scripts/web-deps.sh installed the browser build's libraries")
if(NOT EXISTS "${BEATSWEEP_WEB_DEPS}/lib/libSDL2.a" OR
   NOT EXISTS "${BEATSWEEP_WEB_DEPS}/include/nlohmann/json.hpp")
  message(FATAL_ERROR
          "The web build needs SDL2 and friends built for the browser in ${BEATSWEEP_WEB_DEPS}: "
          "run scripts/web-deps.sh (or scripts/web.sh, which runs it) first.")
endif()
list(APPEND CMAKE_FIND_ROOT_PATH "${BEATSWEEP_WEB_DEPS}")
# Emscripten's sysroot has an SDL2 package file of its own that turns on its SDL port (a
# download at build time): ours are named outright.
foreach(package SDL2 SDL2_image SDL2_ttf)
  set(${package}_DIR "${BEATSWEEP_WEB_DEPS}/lib/cmake/${package}" CACHE PATH "" FORCE)
endforeach()
list(APPEND CMAKE_PREFIX_PATH "${BEATSWEEP_WEB_DEPS}")

add_library(nlohmann_json::nlohmann_json INTERFACE IMPORTED GLOBAL)
set_target_properties(nlohmann_json::nlohmann_json PROPERTIES
                      INTERFACE_INCLUDE_DIRECTORIES "${BEATSWEEP_WEB_DEPS}/include")
add_library(CLI11::CLI11 INTERFACE IMPORTED GLOBAL)
set_target_properties(CLI11::CLI11 PROPERTIES
                      INTERFACE_INCLUDE_DIRECTORIES "${BEATSWEEP_WEB_DEPS}/include")

# Emscripten 3.1.6's libc++ has coroutines only as <experimental/coroutine>: compat/coroutine
# stands in for <coroutine>, for every target of this build.
include_directories(BEFORE SYSTEM "${CMAKE_SOURCE_DIR}/src/app/web/compat")
add_compile_options(-Wno-deprecated-experimental-coroutine)

# The platform layer for the browser: the same sources, less the three that need a native
# library (FluidSynth, libsndfile, libcurl), plus the web's own files for the same classes.
function(beatsweep_web_platform target)
  get_target_property(sources ${target} SOURCES)
  list(FILTER sources EXCLUDE REGEX
       "/platform/(sound/SynthChannels|sound/WavFileWriter|leaderboard/HttpWorker)\\.cpp$")
  file(GLOB web_platform CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/src/app/web/platform/*.cpp)
  set_target_properties(${target} PROPERTIES SOURCES "${sources};${web_platform}")
  target_link_libraries(${target} PUBLIC engine nlohmann_json::nlohmann_json)
  # Asynchronous HTTP for the shared leaderboard (HttpWorker).
  target_link_options(${target} PUBLIC -sFETCH=1)
  target_compile_definitions(${target} PUBLIC BEATSWEEP_ASSET_DIR="/assets")
endfunction()
