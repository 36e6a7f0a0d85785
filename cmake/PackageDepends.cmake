# Run by cpack (through the file cmake/Package.cmake writes): each package's Depends, from
# dpkg-shlibdeps on its programs, then what it opens by name.
function(beatsweep_shlibdeps out elves)
  if(NOT elves)
    set(${out} "" PARENT_SCOPE)
    return()
  endif()
  # dpkg-shlibdeps wants to be run from a source package's top folder.
  file(MAKE_DIRECTORY ${beatsweep_work}/debian)
  file(WRITE ${beatsweep_work}/debian/control
       "Source: beatsweep\n\nPackage: beatsweep\nArchitecture: any\n")
  execute_process(COMMAND dpkg-shlibdeps -O ${elves} WORKING_DIRECTORY ${beatsweep_work}
                  OUTPUT_VARIABLE found ERROR_VARIABLE problems RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0 OR NOT found MATCHES "shlibs:Depends=([^\n]*)")
    message(FATAL_ERROR "dpkg-shlibdeps could not list the libraries of ${elves}: ${problems}")
  endif()
  set(${out} "${CMAKE_MATCH_1}" PARENT_SCOPE)
endfunction()

beatsweep_shlibdeps(libs "${beatsweep_game_elves}")
set(CPACK_DEBIAN_GAME_PACKAGE_DEPENDS "${libs}, ${beatsweep_game_depends}")
beatsweep_shlibdeps(libs "${beatsweep_leaderboard_elves}")
if(libs)
  set(CPACK_DEBIAN_LEADERBOARD_PACKAGE_DEPENDS "${libs}, ${beatsweep_leaderboard_depends}")
else()
  set(CPACK_DEBIAN_LEADERBOARD_PACKAGE_DEPENDS "${beatsweep_leaderboard_depends}")
endif()
