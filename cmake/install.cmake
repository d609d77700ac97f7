# What `make install` and `make deb` install, from the host build:
#
#   bin/mksfx
#   share/ambrel/ambrel-stub.exe   the i686 stub, from the win32 preset's
#                                  build (AMBREL_INSTALL_STUB); mksfx finds it
#                                  from its own path without --stub
#   share/man/man1/mksfx.1         generated from mksfx's option table
#   share/doc/ambrel/              README.md and docs/
#
# The x86_64 twin is not installed: it exists so that the tests can run the
# stub's code under 64-bit Wine, and the i686 stub runs on every Windows.
# The stub comes from another preset (a cross build), so the Makefile's
# install and deb targets build both presets before installing this one.

# cmake --install and cpack install what is built, without building every
# target first (the tests and benchmarks are not installed).
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY TRUE)

set(AMBREL_INSTALL_STUB "${CMAKE_SOURCE_DIR}/build/win32/ambrel-stub.exe"
  CACHE FILEPATH "The i686 stub that make install and make deb ship")

add_executable(mksfx_man ${CMAKE_SOURCE_DIR}/tools/mksfx/man/mksfx_man.cpp)
target_link_libraries(mksfx_man PRIVATE mksfx_lib)
add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/mksfx.1
  COMMAND mksfx_man ${CMAKE_BINARY_DIR}/mksfx.1
  DEPENDS mksfx_man
  COMMENT "Writing the manual page mksfx.1 from the option table")
add_custom_target(manpage ALL DEPENDS ${CMAKE_BINARY_DIR}/mksfx.1)

install(TARGETS mksfx DESTINATION bin)
install(CODE "
  if(NOT EXISTS \"${AMBREL_INSTALL_STUB}\")
    message(FATAL_ERROR \"The i686 stub ${AMBREL_INSTALL_STUB} is not built: build the win32 preset first (make install does)\")
  endif()")
install(FILES ${AMBREL_INSTALL_STUB} DESTINATION share/ambrel)
install(FILES ${CMAKE_BINARY_DIR}/mksfx.1 DESTINATION share/man/man1)
file(GLOB AMBREL_DOCS ${CMAKE_SOURCE_DIR}/docs/*.md ${CMAKE_SOURCE_DIR}/docs/*.png)
install(FILES ${CMAKE_SOURCE_DIR}/README.md ${AMBREL_DOCS} DESTINATION share/doc/ambrel)

# The Debian package of the same files (make deb, cpack -G DEB).  Its
# version is the builder's own (kVersion in tools/mksfx/options.cpp).
file(STRINGS ${CMAKE_SOURCE_DIR}/tools/mksfx/options.cpp AMBREL_VERSION_LINE REGEX "kVersion\\[\\] = ")
string(REGEX REPLACE ".*\"([^\"]+)\".*" "\\1" AMBREL_VERSION "${AMBREL_VERSION_LINE}")
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME ambrel-sfx)
set(CPACK_PACKAGE_VERSION ${AMBREL_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "builder of self-extracting ZIP archives for Windows")
set(CPACK_PACKAGE_DESCRIPTION "mksfx turns a folder or a zip into a self-extracting archive for Windows\n(Windows 95 to today's), with the stub it builds from.")
set(CPACK_PACKAGE_CONTACT "Ambrel Self-Extractor developers")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/package)
include(CPack)

# The installed builder and the package (tests/install/test_install.sh);
# skipped while the i686 stub is not built.  The sanitizer build, which
# registers no end-to-end tests, leaves it out: it would install the same.
if(AMBREL_E2E)
  add_test(NAME install COMMAND sh ${CMAKE_SOURCE_DIR}/tests/install/test_install.sh ${CMAKE_BINARY_DIR})
  set_tests_properties(install PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 300)
endif()
