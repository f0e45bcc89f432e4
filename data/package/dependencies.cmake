# Read by cpack: the package's Depends are the program's libraries, and the window module's
# libraries (SDL2, X11) only its Recommends, since without them the program runs in the terminal.
include(${CPACK_STUNDENRING_BUILT_FILES})

# Beside the packages cpack makes, where it may write.
set(work ${CPACK_PACKAGE_DIRECTORY}/_CPack_Packages/shlibdeps)
# dpkg-shlibdeps wants to stand in a source tree; an empty control file is enough.
file(MAKE_DIRECTORY ${work}/debian)
file(WRITE ${work}/debian/control "")
# One call, so that a library of both lands in Depends only.
execute_process(
  COMMAND dpkg-shlibdeps -O -dDepends -e ${stundenring_program} -dRecommends
    -e ${stundenring_window_module}
  WORKING_DIRECTORY ${work}
  RESULT_VARIABLE failed OUTPUT_VARIABLE substvars ERROR_VARIABLE complaints)
if(failed)
  message(FATAL_ERROR "dpkg-shlibdeps failed:\n${complaints}")
endif()
string(REGEX MATCH "shlibs:Depends=([^\n]*)" _ "${substvars}")
set(CPACK_DEBIAN_PACKAGE_DEPENDS "${CMAKE_MATCH_1}")
string(REGEX MATCH "shlibs:Recommends=([^\n]*)" _ "${substvars}")
list(JOIN CPACK_STUNDENRING_RECOMMENDS ", " more_recommends)
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "${CMAKE_MATCH_1}, ${more_recommends}")
if(NOT CPACK_DEBIAN_PACKAGE_DEPENDS MATCHES "libc6"
   OR NOT CPACK_DEBIAN_PACKAGE_RECOMMENDS MATCHES "libsdl2")
  message(FATAL_ERROR "dpkg-shlibdeps found too little:\n${substvars}${complaints}")
endif()
