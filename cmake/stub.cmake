# The Windows builds: the CRT-less stub, plus the end-to-end test programs
# (the UI driver and a command-line recorder), which are ordinary console
# programs.

file(GLOB WIN_SOURCES CONFIGURE_DEPENDS
  ${CMAKE_SOURCE_DIR}/src/ui/*.cpp
  ${CMAKE_SOURCE_DIR}/src/platform/*_win32.cpp)

set(STUB_LDSCRIPT ${CMAKE_SOURCE_DIR}/cmake/stub.ld)

# USER32 and GDI32 are delay-loaded: the stub calls their functions as
# ordinary imports, and the first call of each goes through the delay-load
# helper (src/platform/system_calls_win32.cpp), so that a run that shows no
# window never loads them.  dlltool writes a delay-import library from the
# list of functions in cmake/delay/NAME.def (i686 names with their stdcall
# decoration, which -k drops from the imported name; the x86_64 list is the
# same without decorations).  dlltool puts the library's tables into the
# sections of ordinary imports (.idata$N) and its descriptor into .text$2;
# they are renamed to .didat$N so that the linker script keeps them apart.
string(REGEX REPLACE "gcc$" "" AMBREL_TOOL_PREFIX ${CMAKE_C_COMPILER})
set(STUB_DELAY_LIBRARIES)
foreach(dll USER32 GDI32)
  set(def ${CMAKE_SOURCE_DIR}/cmake/delay/${dll}.def)
  set(library ${CMAKE_BINARY_DIR}/delay-${dll}.a)
  if(CMAKE_SYSTEM_PROCESSOR STREQUAL "i686")
    set(kill_at -k)
  else()
    # Written at configure time, which a change of the list repeats.
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${def})
    file(READ ${def} names)
    string(REGEX REPLACE "@[0-9]+" "" names "${names}")
    set(def ${CMAKE_BINARY_DIR}/delay-${dll}.def)
    file(WRITE ${def} "${names}")
    set(kill_at)
  endif()
  set(renames)
  foreach(n 4 5 6 7)
    list(APPEND renames --rename-section .idata$${n}=.didat$${n})
  endforeach()
  add_custom_command(OUTPUT ${library}
    COMMAND ${CMAKE_COMMAND} -E remove -f ${library}
    COMMAND ${AMBREL_TOOL_PREFIX}dlltool ${kill_at} -d ${def} -y ${library} -D ${dll}.dll
    COMMAND ${AMBREL_TOOL_PREFIX}objcopy ${renames} --rename-section .text$2=.didat$2 ${library}
    DEPENDS ${CMAKE_SOURCE_DIR}/cmake/delay/${dll}.def
    VERBATIM)
  list(APPEND STUB_DELAY_LIBRARIES ${library})
endforeach()
add_custom_target(stub-delay-libraries DEPENDS ${STUB_DELAY_LIBRARIES})

# The stub's application manifest, compiled into a resource object.
set(STUB_RESOURCES ${CMAKE_BINARY_DIR}/stub-resources.o)
add_custom_command(OUTPUT ${STUB_RESOURCES}
  COMMAND ${AMBREL_WINDRES} -O coff -I ${CMAKE_SOURCE_DIR}/src/app
          ${CMAKE_SOURCE_DIR}/src/app/resources.rc ${STUB_RESOURCES}
  DEPENDS ${CMAKE_SOURCE_DIR}/src/app/resources.rc ${CMAKE_SOURCE_DIR}/src/app/ambrel.manifest)

add_executable(ambrel-stub WIN32
  ${RT_SOURCES} ${CODEC_SOURCES} ${CORE_SOURCES} ${WIN_SOURCES} ${STUB_RESOURCES}
  ${CMAKE_SOURCE_DIR}/src/rt/memory.cpp)
set_target_properties(ambrel-stub PROPERTIES OUTPUT_NAME ambrel-stub SUFFIX ".exe"
  LINK_DEPENDS "${STUB_LDSCRIPT};${CMAKE_SOURCE_DIR}/scripts/finish-stub.py")
# The whole stub is compiled as one unit (all its sources included into one
# file) with -fwhole-program: everything but the entry point and the settings
# record (RT_EXTERNAL) is local to it, so the compiler drops what nothing
# calls, passes arguments of its own functions in registers and inlines
# across files.  Smaller by about 3 KB than the same code in separate units.
# The files share one scope: two files cannot both define a name of their
# own (in an unnamed namespace or static) that the other can see.
set_target_properties(ambrel-stub PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 0)
# The i686 stub keeps to the instructions of the first 32-bit processors
# that Windows 95 ran on (AMBREL_ARCH_FLAGS comes from the toolchain file).
include(${CMAKE_SOURCE_DIR}/cmake/stub_flags.cmake)
target_compile_options(ambrel-stub PRIVATE ${AMBREL_ARCH_FLAGS} ${AMBREL_STUB_CODE_FLAGS}
  -Wall -Wextra -Wno-unused-parameter -Wno-cast-function-type -fno-ident -fwhole-program)
# USER32's and GDI32's functions are declared without dllimport, so that a
# call is a direct call of the delay-import library's jump (`jmp *slot`),
# which every delay-loaded function has anyway, rather than an indirect call
# through the address table: a byte and a base relocation less per call.
# KERNEL32's and ADVAPI32's keep dllimport: most of them are called from one
# or two places, where a jump of their own would cost more than it saves.
target_compile_definitions(ambrel-stub PRIVATE WIN32_LEAN_AND_MEAN AMBREL_STUB=1 WINUSERAPI= WINGDIAPI=)
target_link_options(ambrel-stub PRIVATE
  -nostdlib -s -Wl,-T,${STUB_LDSCRIPT} -Wl,-e,${AMBREL_ENTRY}
  -Wl,--subsystem,windows:4.0 -Wl,--major-os-version,4 -Wl,--minor-os-version,0
  -Wl,--gc-sections)
target_link_libraries(ambrel-stub PRIVATE ${STUB_DELAY_LIBRARIES} kernel32 advapi32 gcc)
add_dependencies(ambrel-stub stub-delay-libraries)

find_program(PYTHON3 python3 REQUIRED)
add_custom_command(TARGET ambrel-stub POST_BUILD
  COMMAND ${PYTHON3} ${CMAKE_SOURCE_DIR}/scripts/finish-stub.py $<TARGET_FILE:ambrel-stub>
  COMMAND sh -c "echo \"stub size: $(stat -c %s $<TARGET_FILE:ambrel-stub>) bytes ($<TARGET_FILE_NAME:ambrel-stub>, ${CMAKE_SYSTEM_PROCESSOR})\""
  VERBATIM)

# End-to-end helpers: built with the normal runtime, statically, so that they
# need no DLL beside them under Wine.
file(GLOB DRIVER_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/e2e/driver/*.cpp)
if(DRIVER_SOURCES)
  add_executable(uidriver ${DRIVER_SOURCES})
  target_link_options(uidriver PRIVATE -static -municode)
endif()
file(GLOB STAGETOOL_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/e2e/stagetool/*.cpp)
if(STAGETOOL_SOURCES)
  add_executable(stagetool ${STAGETOOL_SOURCES})
  target_link_options(stagetool PRIVATE -static)
endif()
file(GLOB RECORDER_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/e2e/recorder/*.cpp)
if(RECORDER_SOURCES)
  add_executable(cmdrecorder WIN32 ${RECORDER_SOURCES})
  target_link_options(cmdrecorder PRIVATE -static)
endif()

# The benchmark's floor: the fewest system calls that extract a stored zip,
# without a C runtime (see bench/floors).
add_executable(floor-extract WIN32 ${CMAKE_SOURCE_DIR}/bench/floors/floor_extract.cpp)
target_compile_options(floor-extract PRIVATE -O2 -ffreestanding -fno-tree-loop-distribute-patterns
  -fno-exceptions -fno-rtti -fno-asynchronous-unwind-tables -Wall -Wextra)
target_link_options(floor-extract PRIVATE -nostdlib -s -Wl,-e,${AMBREL_ENTRY})
target_link_libraries(floor-extract PRIVATE kernel32)

# Starts a program with no standard handles (make test-i686).
add_executable(nostdlaunch WIN32 ${CMAKE_SOURCE_DIR}/tests/i686/nostdlaunch.cpp)
target_link_options(nostdlaunch PRIVATE -static)
