# The native build: the portable core over the POSIX platform, the unit
# tests (with a scripted fake user interface), the builder, the resource
# packer and the benchmark.

find_package(ZLIB REQUIRED)
find_package(GTest REQUIRED)
find_package(Threads REQUIRED)
find_package(LibLZMA REQUIRED)
# nettle: the builder's cryptography (AES entries), also the reference of
# the AES benchmark.
find_library(NETTLE_LIBRARY nettle REQUIRED)
# libdeflate: mksfx's deflate encoder for files held whole in memory, also
# the reference of the inflate benchmark.
find_path(LIBDEFLATE_INCLUDE_DIR libdeflate.h REQUIRED)
find_library(LIBDEFLATE_LIBRARY deflate REQUIRED)

add_library(ambrel_rt STATIC ${RT_SOURCES})
target_include_directories(ambrel_rt PUBLIC ${CMAKE_SOURCE_DIR}/src)
target_compile_options(ambrel_rt PRIVATE -O2 -Wall -Wextra -Wno-unused-parameter)

add_library(ambrel_platform STATIC ${CMAKE_SOURCE_DIR}/src/platform/platform_posix.cpp)
target_include_directories(ambrel_platform PUBLIC ${CMAKE_SOURCE_DIR}/src)
target_compile_options(ambrel_platform PRIVATE -O2 -Wall -Wextra -Wno-unused-parameter)
target_link_libraries(ambrel_platform PUBLIC ambrel_rt)

# The codec links with rt and the POSIX platform alone; whoever links it
# defines the entry seam (extraction in ambrel_core, a memory fake in the
# codec's tests and the benchmark).
add_library(ambrel_codec STATIC ${CODEC_SOURCES})
target_include_directories(ambrel_codec PUBLIC ${CMAKE_SOURCE_DIR}/src)
target_compile_options(ambrel_codec PRIVATE -O2 -Wall -Wextra -Wno-unused-parameter)
target_link_libraries(ambrel_codec PUBLIC ambrel_platform)

add_library(ambrel_core STATIC ${CORE_SOURCES})
target_include_directories(ambrel_core PUBLIC ${CMAKE_SOURCE_DIR}/src)
target_compile_options(ambrel_core PRIVATE -O2 -Wall -Wextra -Wno-unused-parameter)
target_link_libraries(ambrel_core PUBLIC ambrel_codec)

# The entry seam over memory, for native programs of the codec alone.
add_library(ambrel_memory_seam STATIC tests/codec/memory_seam.cpp)
target_include_directories(ambrel_memory_seam PUBLIC ${CMAKE_SOURCE_DIR}/src ${CMAKE_SOURCE_DIR}/tests/codec)

# The resource packer: turns the catalogue and the dialog templates into the
# packed data compiled into the stub (src/container/packed_data.cpp).
add_executable(packres tools/packres/packres.cpp)
target_link_libraries(packres PRIVATE ZLIB::ZLIB)
add_custom_target(regenerate-resources
  COMMAND packres ${CMAKE_SOURCE_DIR}/tools/packres/catalogue.txt
          ${CMAKE_SOURCE_DIR}/src/container/packed_data.cpp
          ${CMAKE_SOURCE_DIR}/tests/e2e/stub_facts.py
  COMMENT "Regenerating src/container/packed_data.cpp and tests/e2e/stub_facts.py")

file(GLOB MKSFX_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tools/mksfx/*.cpp)
list(FILTER MKSFX_SOURCES EXCLUDE REGEX ".*/main\\.cpp$")
# The builder's parts are a library too, so that the fuzz targets can drive
# its zip reader.  The entry-name rules are the stub's own source, so both
# sides refuse the same names.
# The built-in translations (tools/mksfx/languages.txt) are compiled in.
set(BUILTIN_TEXTS_CPP ${CMAKE_BINARY_DIR}/builtin_texts.cpp)
add_custom_command(OUTPUT ${BUILTIN_TEXTS_CPP}
  COMMAND ${CMAKE_COMMAND} -DINPUT=${CMAKE_SOURCE_DIR}/tools/mksfx/languages.txt -DOUTPUT=${BUILTIN_TEXTS_CPP}
          -DSYMBOL=kBuiltInTextsBytes -P ${CMAKE_SOURCE_DIR}/cmake/embed_texts.cmake
  DEPENDS ${CMAKE_SOURCE_DIR}/tools/mksfx/languages.txt ${CMAKE_SOURCE_DIR}/cmake/embed_texts.cmake
  COMMENT "Embedding tools/mksfx/languages.txt")
add_library(mksfx_lib STATIC ${MKSFX_SOURCES} ${CMAKE_SOURCE_DIR}/src/extract/safety.cpp
  ${CMAKE_SOURCE_DIR}/src/rt/utf8.cpp ${BUILTIN_TEXTS_CPP})
target_include_directories(mksfx_lib PUBLIC ${CMAKE_SOURCE_DIR}/src ${CMAKE_SOURCE_DIR}/tools/mksfx)
target_include_directories(mksfx_lib PRIVATE ${LIBDEFLATE_INCLUDE_DIR})
target_link_libraries(mksfx_lib PUBLIC ZLIB::ZLIB LibLZMA::LibLZMA ${NETTLE_LIBRARY} ${LIBDEFLATE_LIBRARY} Threads::Threads)
add_executable(mksfx ${CMAKE_SOURCE_DIR}/tools/mksfx/main.cpp)
target_link_libraries(mksfx PRIVATE mksfx_lib)

# A scripted stand-in for the user interface, for native programs.
add_library(ambrel_fake_ui STATIC tests/support/fake_ui.cpp)
target_include_directories(ambrel_fake_ui PUBLIC ${CMAKE_SOURCE_DIR}/src ${CMAKE_SOURCE_DIR}/tests/support)
target_link_libraries(ambrel_fake_ui PUBLIC ambrel_core)

enable_testing()

# The stub's own memory routines under other names, so that the tests can
# run them beside the C library's.
add_library(ambrel_rt_memory STATIC src/rt/memory.cpp)
target_compile_options(ambrel_rt_memory PRIVATE -O2 -fno-builtin)
target_compile_definitions(ambrel_rt_memory PRIVATE
  memcpy=RtMemcpy memmove=RtMemmove memset=RtMemset memcmp=RtMemcmp)

file(GLOB UNIT_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/unit/*.cpp)
# The tests of AES entries make them with the builder's encryptor; those of
# the texts build texts blocks with the builder's own code.
add_executable(unit_tests ${UNIT_SOURCES} ${CMAKE_SOURCE_DIR}/tools/mksfx/zip_aes.cpp
  ${CMAKE_SOURCE_DIR}/tools/mksfx/texts.cpp ${BUILTIN_TEXTS_CPP})
target_include_directories(unit_tests PRIVATE ${CMAKE_SOURCE_DIR}/tools/mksfx)
target_link_libraries(unit_tests PRIVATE ${NETTLE_LIBRARY} ${LIBDEFLATE_LIBRARY})
target_include_directories(unit_tests PRIVATE ${LIBDEFLATE_INCLUDE_DIR})
target_link_libraries(unit_tests PRIVATE ambrel_core ambrel_fake_ui GTest::gtest GTest::gtest_main ZLIB::ZLIB LibLZMA::LibLZMA Threads::Threads)
target_link_libraries(unit_tests PRIVATE ambrel_rt_memory)
target_compile_definitions(unit_tests PRIVATE
  AMBREL_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
  AMBREL_MKSFX="$<TARGET_FILE:mksfx>"
  AMBREL_PACKRES="$<TARGET_FILE:packres>")
add_dependencies(unit_tests mksfx packres)
include(GoogleTest)
gtest_discover_tests(unit_tests DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 600)

# The codec's own tests: rt, the codec, the POSIX platform and the memory seam.
file(GLOB CODEC_TEST_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/codec/*_test.cpp ${CMAKE_SOURCE_DIR}/tests/codec/test_*.cpp)
add_executable(codec_tests ${CODEC_TEST_SOURCES})
target_link_libraries(codec_tests PRIVATE ambrel_codec ambrel_memory_seam ambrel_platform GTest::gtest GTest::gtest_main ZLIB::ZLIB LibLZMA::LibLZMA Threads::Threads)
target_include_directories(codec_tests PRIVATE ${CMAKE_SOURCE_DIR}/tests/support)
gtest_discover_tests(codec_tests DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 600)

# The same tests over the codec as the i686 stub compiles it: the 32-bit
# decoding loop and the single-lane CRC-32 (this host cannot run i686 code).
add_library(ambrel_codec_narrow STATIC ${CODEC_SOURCES})
target_include_directories(ambrel_codec_narrow PUBLIC ${CMAKE_SOURCE_DIR}/src)
target_compile_options(ambrel_codec_narrow PRIVATE -O2 -Wall -Wextra -Wno-unused-parameter)
target_compile_definitions(ambrel_codec_narrow PRIVATE AMBREL_CODEC_NARROW)
target_link_libraries(ambrel_codec_narrow PUBLIC ambrel_platform)
add_executable(codec_tests_narrow ${CODEC_TEST_SOURCES})
target_link_libraries(codec_tests_narrow PRIVATE ambrel_codec_narrow ambrel_memory_seam ambrel_platform GTest::gtest GTest::gtest_main ZLIB::ZLIB LibLZMA::LibLZMA Threads::Threads)
target_include_directories(codec_tests_narrow PRIVATE ${CMAKE_SOURCE_DIR}/tests/support)
gtest_discover_tests(codec_tests_narrow TEST_PREFIX narrow. DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 600)

# End-to-end tests under wine64 against the x86_64 twin in build/win64
# (left out of the sanitizer build, which runs the native tests only).
option(AMBREL_E2E "Register the end-to-end tests" ON)
find_package(Python3 COMPONENTS Interpreter)
if(AMBREL_E2E AND Python3_FOUND AND EXISTS ${CMAKE_SOURCE_DIR}/tests/e2e/run_e2e.py)
  add_test(NAME e2e
    COMMAND ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/tests/e2e/run_e2e.py
            --mksfx $<TARGET_FILE:mksfx> --build ${CMAKE_SOURCE_DIR}/build/win64)
  set_tests_properties(e2e PROPERTIES TIMEOUT 1800 RESOURCE_LOCK wine)
  # Self-extractors past 2 and 4 GiB: several GB of disk and minutes of
  # time, so apart from the quick run (ctest -LE large leaves them out).
  add_test(NAME e2e-large
    COMMAND ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/tests/e2e/run_e2e.py --large -v
            --mksfx $<TARGET_FILE:mksfx> --build ${CMAKE_SOURCE_DIR}/build/win64)
  set_tests_properties(e2e-large PROPERTIES TIMEOUT 2400 RESOURCE_LOCK wine LABELS large)
endif()

# make install, make deb and the man page.
include(${CMAKE_SOURCE_DIR}/cmake/install.cmake)

# The inflate benchmark (make bench), twice: over the codec as built here,
# and over the codec compiled with the stub's own flags and linked with the
# stub's memory routines.
if(EXISTS ${CMAKE_SOURCE_DIR}/bench/inflate_bench.cpp)
  include(${CMAKE_SOURCE_DIR}/cmake/stub_flags.cmake)
  set(BENCH_SOURCE ${CMAKE_SOURCE_DIR}/bench/inflate_bench.cpp)

  add_executable(inflate_bench ${BENCH_SOURCE})
  target_link_libraries(inflate_bench PRIVATE ambrel_codec ambrel_platform ZLIB::ZLIB ${LIBDEFLATE_LIBRARY})
  target_include_directories(inflate_bench PRIVATE ${LIBDEFLATE_INCLUDE_DIR})
  target_compile_options(inflate_bench PRIVATE -O2)
  target_compile_definitions(inflate_bench PRIVATE BENCH_FLAVOUR="host flags" BENCH_FLAGS="-O2")

  set(STUB_MEMORY_NAMES memcpy=RtMemcpy memmove=RtMemmove memset=RtMemset memcmp=RtMemcmp)
  add_library(ambrel_codec_stubflags STATIC ${CODEC_SOURCES} ${CMAKE_SOURCE_DIR}/src/rt/memory.cpp)
  target_include_directories(ambrel_codec_stubflags PUBLIC ${CMAKE_SOURCE_DIR}/src)
  target_compile_options(ambrel_codec_stubflags PRIVATE ${AMBREL_STUB_CODE_FLAGS})
  target_compile_definitions(ambrel_codec_stubflags PRIVATE ${STUB_MEMORY_NAMES})
  list(JOIN AMBREL_STUB_CODE_FLAGS " " STUB_FLAGS_TEXT)
  add_executable(inflate_bench_stubflags ${BENCH_SOURCE})
  target_link_libraries(inflate_bench_stubflags PRIVATE ambrel_codec_stubflags ambrel_platform ZLIB::ZLIB
    ${LIBDEFLATE_LIBRARY})
  target_include_directories(inflate_bench_stubflags PRIVATE ${LIBDEFLATE_INCLUDE_DIR})
  target_compile_options(inflate_bench_stubflags PRIVATE -O2)
  target_compile_definitions(inflate_bench_stubflags PRIVATE
    BENCH_FLAVOUR="the codec with the stub's flags and memory routines" BENCH_FLAGS="${STUB_FLAGS_TEXT}")

  # The AES entry benchmark, over the same two builds of the codec, beside
  # nettle (the builder's encryptor makes its entry).
  set(AES_BENCH_SOURCES ${CMAKE_SOURCE_DIR}/bench/aes_bench.cpp ${CMAKE_SOURCE_DIR}/tools/mksfx/zip_aes.cpp)
  add_executable(aes_bench ${AES_BENCH_SOURCES})
  target_link_libraries(aes_bench PRIVATE ambrel_codec ${NETTLE_LIBRARY})
  target_include_directories(aes_bench PRIVATE ${CMAKE_SOURCE_DIR}/tools/mksfx)
  target_compile_options(aes_bench PRIVATE -O2)
  add_executable(aes_bench_stubflags ${AES_BENCH_SOURCES})
  target_link_libraries(aes_bench_stubflags PRIVATE ambrel_codec_stubflags ambrel_rt ${NETTLE_LIBRARY})
  target_include_directories(aes_bench_stubflags PRIVATE ${CMAKE_SOURCE_DIR}/tools/mksfx)
  target_compile_options(aes_bench_stubflags PRIVATE -O2)
  target_compile_definitions(aes_bench_stubflags PRIVATE
    BENCH_FLAVOUR="the codec with the stub's flags")

  # The i686 stub's own code paths (the 32-bit decoding loop and the
  # single-lane CRC-32), compiled for this host with the stub's flags: the
  # only way to time them here.
  add_library(ambrel_codec_narrow_stubflags STATIC ${CODEC_SOURCES} ${CMAKE_SOURCE_DIR}/src/rt/memory.cpp)
  target_include_directories(ambrel_codec_narrow_stubflags PUBLIC ${CMAKE_SOURCE_DIR}/src)
  target_compile_options(ambrel_codec_narrow_stubflags PRIVATE ${AMBREL_STUB_CODE_FLAGS})
  target_compile_definitions(ambrel_codec_narrow_stubflags PRIVATE ${STUB_MEMORY_NAMES} AMBREL_CODEC_NARROW)
  add_executable(inflate_bench_narrow ${BENCH_SOURCE})
  target_link_libraries(inflate_bench_narrow PRIVATE ambrel_codec_narrow_stubflags ambrel_platform ZLIB::ZLIB
    ${LIBDEFLATE_LIBRARY})
  target_include_directories(inflate_bench_narrow PRIVATE ${LIBDEFLATE_INCLUDE_DIR})
  target_compile_options(inflate_bench_narrow PRIVATE -O2)
  target_compile_definitions(inflate_bench_narrow PRIVATE
    BENCH_FLAVOUR="the i686 stub's narrow loop and CRC-32 with its flags and memory routines"
    BENCH_FLAGS="${STUB_FLAGS_TEXT} -DAMBREL_CODEC_NARROW")
else()
  message(STATUS "libdeflate not found: no inflate benchmark (scripts/setup.sh installs it)")
endif()

# The LZMA benchmark (make bench): our decoder against liblzma, with the host
# flags and with the stub's own.
include(${CMAKE_SOURCE_DIR}/cmake/stub_flags.cmake)
add_executable(lzma_bench ${CMAKE_SOURCE_DIR}/bench/lzma_bench.cpp)
target_link_libraries(lzma_bench PRIVATE ambrel_codec ambrel_platform ZLIB::ZLIB LibLZMA::LibLZMA)
target_compile_options(lzma_bench PRIVATE -O2)
if(TARGET ambrel_codec_stubflags)
  add_executable(lzma_bench_stubflags ${CMAKE_SOURCE_DIR}/bench/lzma_bench.cpp)
  target_link_libraries(lzma_bench_stubflags PRIVATE ambrel_codec_stubflags ambrel_platform ZLIB::ZLIB LibLZMA::LibLZMA)
  target_compile_options(lzma_bench_stubflags PRIVATE -O2)
  target_compile_definitions(lzma_bench_stubflags PRIVATE BENCH_FLAVOUR="the codec with the stub's flags")
endif()

include(${CMAKE_SOURCE_DIR}/tests/fuzz/fuzz.cmake)
