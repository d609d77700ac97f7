# The fuzz targets: tests/fuzz/fuzz_NAME.cpp, each defining
# LLVMFuzzerTestOneInput.
#
# Every host build makes a replayer of each target (the target with
# replay_main.cpp, any compiler) and registers a test that feeds it the
# committed seeds (tests/fuzz/corpus/NAME) and every input that ever found a
# fault (tests/fuzz/regressions/NAME).  With AMBREL_FUZZ=ON (the `fuzz`
# preset, clang) the targets are also linked with libFuzzer as fuzz_NAME for
# `make fuzz`; the whole build is then instrumented by the preset's flags.
option(AMBREL_FUZZ "Also build the libFuzzer binaries (needs clang)" OFF)

file(GLOB FUZZ_TARGET_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/fuzz/fuzz_*.cpp)
foreach(source ${FUZZ_TARGET_SOURCES})
  get_filename_component(target ${source} NAME_WE)
  string(REGEX REPLACE "^fuzz_" "" name ${target})
  # The codec calls back into extraction (its entry seam), so the two
  # static libraries are searched as a group.
  set(libraries "$<LINK_GROUP:RESCAN,ambrel_core,ambrel_codec>" ambrel_fake_ui ZLIB::ZLIB)
  set(includes ${CMAKE_SOURCE_DIR}/tests/fuzz)
  if(name STREQUAL "zip_reader" OR name STREQUAL "mksfx_args" OR name STREQUAL "texts_file")
    set(libraries mksfx_lib)
  elseif(name STREQUAL "inflate")
    # The codec alone, over the memory seam of its own tests.
    set(libraries ambrel_codec ambrel_memory_seam ZLIB::ZLIB)
    list(APPEND includes ${CMAKE_SOURCE_DIR}/tests/codec)
  elseif(name STREQUAL "lzma")
    # The LZMA decoder alone, against liblzma.
    set(libraries ambrel_codec ambrel_memory_seam LibLZMA::LibLZMA)
    list(APPEND includes ${CMAKE_SOURCE_DIR}/tests/codec ${CMAKE_SOURCE_DIR}/tests/support)
  elseif(name STREQUAL "inflate_narrow")
    # The same, with the codec as the i686 stub compiles it (its seeds are
    # inflate's, through a link in corpus/).
    set(libraries ambrel_codec_narrow ambrel_memory_seam ZLIB::ZLIB)
    list(APPEND includes ${CMAKE_SOURCE_DIR}/tests/codec)
  endif()

  add_executable(replay_${name} ${source} ${CMAKE_SOURCE_DIR}/tests/fuzz/replay_main.cpp)
  target_include_directories(replay_${name} PRIVATE ${includes})
  target_link_libraries(replay_${name} PRIVATE ${libraries})
  add_test(NAME fuzz_replay_${name}
    COMMAND replay_${name} ${CMAKE_SOURCE_DIR}/tests/fuzz/corpus/${name}
            ${CMAKE_SOURCE_DIR}/tests/fuzz/regressions/${name})
  set_tests_properties(fuzz_replay_${name} PROPERTIES TIMEOUT 300)

  if(AMBREL_FUZZ)
    add_executable(${target} ${source})
    target_include_directories(${target} PRIVATE ${includes})
    target_link_libraries(${target} PRIVATE ${libraries})
    target_link_options(${target} PRIVATE -fsanitize=fuzzer)
  endif()
endforeach()
