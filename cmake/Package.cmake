# The Debian packages, made by CPack from the install components (cmake/Install.cmake):
#
#   beatsweep_<version>_<arch>.deb               the game
#   beatsweep-leaderboard_<version>_<arch>.deb   the shared leaderboard as a system service
#
# Their library dependencies are computed by dpkg-shlibdeps from the programs as built. The game
# loads SDL, FluidSynth, libcurl and libsndfile only on first use (cmake/LazyLink.cmake), so its
# executable does not name them; a small library that does (beatsweep_library_list, never
# installed) is handed to dpkg-shlibdeps beside it, so those count as well.
include_guard(GLOBAL)

set(beatsweep_lazy_targets PkgConfig::FLUIDSYNTH PkgConfig::SNDFILE PkgConfig::CURL)
if(TARGET desktop)  # the window's libraries, as src/app/CMakeLists.txt finds them
  find_package(SDL2_ttf 2.20 CONFIG REQUIRED)
  list(APPEND beatsweep_lazy_targets SDL2_image::SDL2_image SDL2_ttf::SDL2_ttf SDL2::SDL2)
endif()
set(beatsweep_library_list ${beatsweep_pkg}/empty_library_list.cpp)
# Written only when its text changes, so a new configure rebuilds nothing.
file(CONFIGURE OUTPUT ${beatsweep_library_list}
     CONTENT "// Names the game's lazily loaded libraries for dpkg-shlibdeps.\n")
add_library(beatsweep_library_list SHARED ${beatsweep_library_list})
# --no-as-needed: every library is named, though nothing here calls it.
target_link_options(beatsweep_library_list PRIVATE "LINKER:--no-as-needed")
target_link_libraries(beatsweep_library_list PRIVATE ${beatsweep_lazy_targets})
set_target_properties(beatsweep_library_list PROPERTIES LIBRARY_OUTPUT_DIRECTORY ${beatsweep_pkg})

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME beatsweep)
set(CPACK_PACKAGE_VENDOR "The Beat Sweep developers")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT ${BEATSWEEP_MAINTAINER})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/packages)
set(CPACK_COMPONENTS_ALL game leaderboard)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${BEATSWEEP_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://beatsweep.example.org/community")
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# Computed in beatsweep-cpack.cmake instead, with the lazily loaded libraries.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS OFF)

set(CPACK_DEBIAN_GAME_PACKAGE_NAME beatsweep)
set(CPACK_DEBIAN_GAME_PACKAGE_SECTION games)
set(CPACK_COMPONENT_GAME_DESCRIPTION "rhythm game: clean the lanes on the beat
Beat Sweep is a rhythm game in three lanes. Music plays, and on its beats
obstacles slide down the lanes towards the judging zone in front of your
character. Clean each one with the gesture it asks for, on time: tap trash,
swipe sofas up, tables down and the drunk guy aside. Plays with the mouse,
the keyboard or a touch screen; its music is synthesized as it plays.")
# What the game opens by name, not by linking: its fonts and the music's SoundFont.
set(beatsweep_game_depends "fonts-dejavu-core, timgm6mb-soundfont")
set(CPACK_DEBIAN_GAME_PACKAGE_RECOMMENDS "xdg-utils")

set(CPACK_DEBIAN_LEADERBOARD_PACKAGE_NAME beatsweep-leaderboard)
set(CPACK_DEBIAN_LEADERBOARD_PACKAGE_SECTION net)
set(CPACK_COMPONENT_LEADERBOARD_DESCRIPTION "shared leaderboard service for Beat Sweep
The boards every Beat Sweep player shares: a small JSON-over-HTTP service
keeping them in SQLite (or Redis), run by systemd under its own system user.
It listens on the loopback address; put a reverse proxy in front for TLS.")
set(beatsweep_leaderboard_depends "adduser, passwd")
set(CPACK_DEBIAN_LEADERBOARD_PACKAGE_SUGGESTS "redis-server")  # for --redis
set(CPACK_DEBIAN_LEADERBOARD_PACKAGE_CONTROL_EXTRA
    ${CMAKE_SOURCE_DIR}/packaging/debian/leaderboard/postinst
    ${CMAKE_SOURCE_DIR}/packaging/debian/leaderboard/prerm
    ${CMAKE_SOURCE_DIR}/packaging/debian/leaderboard/postrm)

# Read by cpack, where the dependencies are computed from the built files.
set(beatsweep_game_elves "$<TARGET_FILE:beatsweep>;$<TARGET_FILE:beatsweep_library_list>")
set(beatsweep_leaderboard_elves "")
if(TARGET beatsweep-leaderboard)
  set(beatsweep_leaderboard_elves "$<TARGET_FILE:beatsweep-leaderboard>")
endif()
file(GENERATE OUTPUT ${beatsweep_pkg}/beatsweep-cpack.cmake CONTENT
"# Made by cmake/Package.cmake; read by cpack.
set(beatsweep_work \"${beatsweep_pkg}/shlibdeps\")
set(beatsweep_game_elves \"${beatsweep_game_elves}\")
set(beatsweep_leaderboard_elves \"${beatsweep_leaderboard_elves}\")
set(beatsweep_game_depends \"${beatsweep_game_depends}\")
set(beatsweep_leaderboard_depends \"${beatsweep_leaderboard_depends}\")
include(\"${CMAKE_SOURCE_DIR}/cmake/PackageDepends.cmake\")
")
set(CPACK_PROJECT_CONFIG_FILE ${beatsweep_pkg}/beatsweep-cpack.cmake)
include(CPack)
