# Installing and packaging (docs/packaging.md).
#
# `cmake --install` lays the game out as a Debian game is laid out, under any prefix:
#
#   games/beatsweep                            the game (share/beatsweep found from here)
#   share/beatsweep/                           the assets folder
#   share/applications/, share/metainfo/       the desktop entry and its AppStream metadata
#   share/icons/hicolor/<size>/apps/           the icon, drawn from packaging/icon/beatsweep.svg
#   share/man/man6/beatsweep.6.gz              made from `beatsweep --help`
#   sbin/beatsweep-leaderboard                 the shared leaderboard service, with its unit in
#   lib/systemd/system/, its manual page in share/man/man8/
#
# in two components, "game" and "leaderboard", which CPack turns into the packages beatsweep
# and beatsweep-leaderboard (scripts/package.sh).
include_guard(GLOBAL)
if(EMSCRIPTEN)  # the page is a static site instead (scripts/web.sh --dist)
  return()
endif()
include(GNUInstallDirs)

set(BEATSWEEP_GAME_BINDIR "games" CACHE STRING "Where the game goes, relative to the prefix")
set(BEATSWEEP_SYSTEMD_UNITDIR "lib/systemd/system" CACHE STRING
    "Where the service's unit goes: relative to the prefix, or absolute")
set(BEATSWEEP_MAINTAINER "Beat Sweep developers <packages@beatsweep.example.org>" CACHE STRING
    "The packages' maintainer")
set(beatsweep_app_id org.example.beatsweep)
set(beatsweep_datadir ${CMAKE_INSTALL_DATADIR}/beatsweep)

# The installed game finds its assets from its own folder: the path between the two folders,
# compiled into the asset lookup (src/platform/AssetPath.h).
file(RELATIVE_PATH beatsweep_installed_assets "/prefix/${BEATSWEEP_GAME_BINDIR}"
     "/prefix/${beatsweep_datadir}")
set_property(SOURCE ${CMAKE_SOURCE_DIR}/src/platform/AssetPath.cpp APPEND PROPERTY
             COMPILE_DEFINITIONS BEATSWEEP_INSTALLED_ASSETS="${beatsweep_installed_assets}")

set(beatsweep_pkg ${CMAKE_BINARY_DIR}/packaging)
# Dates in the made files come from SOURCE_DATE_EPOCH when it is set (scripts/package.sh sets
# the last commit's), so two builds of one commit make the same bytes.
string(TIMESTAMP beatsweep_release_date "%Y-%m-%d" UTC)
string(TIMESTAMP BEATSWEEP_CHANGELOG_DATE "%a, %d %b %Y %H:%M:%S +0000" UTC)
set(BEATSWEEP_RELEASE_DATE ${beatsweep_release_date})
configure_file(${CMAKE_SOURCE_DIR}/packaging/${beatsweep_app_id}.metainfo.xml
               ${beatsweep_pkg}/${beatsweep_app_id}.metainfo.xml @ONLY)
configure_file(${CMAKE_SOURCE_DIR}/packaging/debian/changelog ${beatsweep_pkg}/changelog @ONLY)

# --- the game ------------------------------------------------------------------------------
install(TARGETS beatsweep RUNTIME DESTINATION ${BEATSWEEP_GAME_BINDIR} COMPONENT game)
install(DIRECTORY ${CMAKE_SOURCE_DIR}/assets/ DESTINATION ${beatsweep_datadir} COMPONENT game)
install(FILES ${CMAKE_SOURCE_DIR}/packaging/${beatsweep_app_id}.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications COMPONENT game)
install(FILES ${beatsweep_pkg}/${beatsweep_app_id}.metainfo.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo COMPONENT game)
install(FILES ${CMAKE_SOURCE_DIR}/packaging/icon/beatsweep.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps
        RENAME ${beatsweep_app_id}.svg COMPONENT game)

# What is made from the built programs (manual pages, icons) is left out of sanitizer builds:
# they are never installed, and running their programs at build time would only be slower.
set(beatsweep_made_files OFF)
if(NOT BEATSWEEP_SANITIZE)
  set(beatsweep_made_files ON)
endif()

# The hicolor theme's bitmap sizes, drawn by the game's own SVG rasteriser (SDL2_image).
find_package(SDL2 2.26 CONFIG QUIET)
find_package(SDL2_image CONFIG QUIET)  # no version: Debian's version file is broken
if(beatsweep_made_files AND TARGET SDL2_image::SDL2_image AND TARGET SDL2::SDL2)
  add_executable(beatsweep_render_icon ${CMAKE_SOURCE_DIR}/src/app/icons/RenderIcon.cpp)
  target_link_libraries(beatsweep_render_icon PRIVATE SDL2_image::SDL2_image SDL2::SDL2)
  beatsweep_warnings(beatsweep_render_icon)
  set(icon_svg ${CMAKE_SOURCE_DIR}/packaging/icon/beatsweep.svg)
  set(icon_pngs)
  foreach(size 16 22 24 32 48 64 128 256 512)
    set(png ${beatsweep_pkg}/icons/${size}x${size}/${beatsweep_app_id}.png)
    add_custom_command(OUTPUT ${png}
                       COMMAND ${CMAKE_COMMAND} -E make_directory ${beatsweep_pkg}/icons/${size}x${size}
                       COMMAND beatsweep_render_icon ${icon_svg} ${size} ${png}
                       DEPENDS beatsweep_render_icon ${icon_svg}
                       COMMENT "Drawing the ${size}x${size} icon" VERBATIM)
    list(APPEND icon_pngs ${png})
    install(FILES ${png} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps
            COMPONENT game)
  endforeach()
  add_custom_target(beatsweep_icons ALL DEPENDS ${icon_pngs})
elseif(beatsweep_made_files)
  message(STATUS "Install: no SDL2_image, so only the scalable icon is installed")
endif()

# Manual pages: help2man reads each program's --help, so the page and --help never disagree.
find_program(BEATSWEEP_HELP2MAN help2man)
find_program(BEATSWEEP_GZIP gzip)
# beatsweep_manual_page(<target> <section> <one-line description> <component>)
function(beatsweep_manual_page target section name component)
  set(page ${beatsweep_pkg}/man/${target}.${section})
  set(extra ${CMAKE_SOURCE_DIR}/packaging/man/${target}.h2m)
  add_custom_command(
    OUTPUT ${page}.gz
    COMMAND ${CMAKE_COMMAND} -E make_directory ${beatsweep_pkg}/man
    COMMAND ${BEATSWEEP_HELP2MAN} --no-info --section=${section} --name=${name}
            --version-string=${PROJECT_VERSION} --include=${extra} --output=${page}
            $<TARGET_FILE:${target}>
    # -n: no name or time stamp in the header, so the bytes depend on the page alone.
    COMMAND ${BEATSWEEP_GZIP} -9nf ${page}
    DEPENDS ${target} ${extra}
    COMMENT "Writing the manual page of ${target} from its --help" VERBATIM)
  add_custom_target(${target}_manual_page ALL DEPENDS ${page}.gz)
  install(FILES ${page}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man${section} COMPONENT ${component})
endfunction()
if(beatsweep_made_files AND BEATSWEEP_HELP2MAN AND BEATSWEEP_GZIP)
  beatsweep_manual_page(beatsweep 6 "clean the lanes on the beat (a rhythm game)" game)
  if(TARGET beatsweep-leaderboard)
    beatsweep_manual_page(beatsweep-leaderboard 8 "the Beat Sweep boards every player shares"
                          leaderboard)
  endif()
elseif(beatsweep_made_files)
  message(STATUS "Install: help2man (or gzip) not found, so no manual pages")
endif()

# --- the shared leaderboard ----------------------------------------------------------------
if(TARGET beatsweep-leaderboard)
  install(TARGETS beatsweep-leaderboard RUNTIME DESTINATION ${CMAKE_INSTALL_SBINDIR}
          COMPONENT leaderboard)
  install(FILES ${CMAKE_SOURCE_DIR}/server/deploy/beatsweep-leaderboard.service
          DESTINATION ${BEATSWEEP_SYSTEMD_UNITDIR} COMPONENT leaderboard)
endif()

# Each package's copyright and changelog, as Debian wants them (the changelog gzipped with -n).
add_custom_command(OUTPUT ${beatsweep_pkg}/doc/changelog.gz
                   COMMAND ${CMAKE_COMMAND} -E make_directory ${beatsweep_pkg}/doc
                   COMMAND ${CMAKE_COMMAND} -E copy ${beatsweep_pkg}/changelog
                           ${beatsweep_pkg}/doc/changelog
                   COMMAND gzip -9nf ${beatsweep_pkg}/doc/changelog
                   DEPENDS ${beatsweep_pkg}/changelog VERBATIM)
add_custom_target(beatsweep_changelog ALL DEPENDS ${beatsweep_pkg}/doc/changelog.gz)
foreach(component_package game:beatsweep leaderboard:beatsweep-leaderboard)
  string(REPLACE ":" ";" pair ${component_package})
  list(GET pair 0 component)
  list(GET pair 1 package)
  install(FILES ${CMAKE_SOURCE_DIR}/packaging/debian/copyright ${beatsweep_pkg}/doc/changelog.gz
          DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/${package} COMPONENT ${component})
endforeach()

include(${CMAKE_SOURCE_DIR}/cmake/Package.cmake)
