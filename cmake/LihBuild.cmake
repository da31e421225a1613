# Build helpers shared by every folder.

# Adds every direct child of `parent` that has a CMakeLists.txt, in name
# order, so that a new library or tool needs no edit of its parent.
function(lih_add_subdirectories parent)
  if(NOT EXISTS "${CMAKE_SOURCE_DIR}/${parent}")
    return()
  endif()
  file(GLOB children LIST_DIRECTORIES true "${CMAKE_SOURCE_DIR}/${parent}/*")
  list(SORT children)
  foreach(child IN LISTS children)
    if(IS_DIRECTORY "${child}" AND EXISTS "${child}/CMakeLists.txt")
      add_subdirectory("${child}")
    endif()
  endforeach()
endfunction()

# One set of warnings for every host target (simulator, backend, tools,
# benchmarks, tests and the freestanding code built for them), and each of
# them an error: a warning left standing is a fault nobody reads.
set(LIH_HOST_WARNINGS -Wall -Wextra -Werror)
if(LIH_WORLD STREQUAL "host")
  add_compile_options("$<$<COMPILE_LANGUAGE:C,CXX>:${LIH_HOST_WARNINGS}>")
endif()

# The driver's libraries call each other both ways, as firmware libraries
# do (the debug library writes through the serial port library, which
# reports its assertions through the debug library; the entry point calls
# the module's start-up lists). The firmware linker resolves a module's
# libraries as one set; on the host the archives of every executable are
# linked as one group to the same effect, so no library has to declare a
# dependency that runs against the layering.
if(LIH_WORLD STREQUAL "host")
  foreach(lang C CXX)
    set(CMAKE_${lang}_LINK_EXECUTABLE
        "<CMAKE_${lang}_COMPILER> <FLAGS> <CMAKE_${lang}_LINK_FLAGS> <LINK_FLAGS> <OBJECTS> -o <TARGET> -Wl,--start-group <LINK_LIBRARIES> -Wl,--end-group")
  endforeach()
endif()

# Assertion reports name files relative to the repository root, so every
# build, wherever it is checked out, prints the same lines.
add_compile_options("$<$<COMPILE_LANGUAGE:C,CXX>:-fmacro-prefix-map=${CMAKE_SOURCE_DIR}/=>")

# Headers of the freestanding code, for it and for the host code that
# drives it. Only the raw layer and the world's settings storage are on
# its path: a freestanding file that includes a simulator, host-backend or
# tool header does not build (Tests/LayerRule checks that it stays so).
add_library(lih_freestanding_headers INTERFACE)
target_include_directories(lih_freestanding_headers INTERFACE "${CMAKE_SOURCE_DIR}/Include")

# Options of all freestanding code (driver, its libraries, firmware samples).
# Libraries take them privately: the host tests and tools that link the
# driver are ordinary C++ with exceptions and RTTI.
add_library(lih_freestanding INTERFACE)
target_link_libraries(lih_freestanding INTERFACE lih_freestanding_headers)
target_compile_options(lih_freestanding INTERFACE
  -ffreestanding
  $<$<COMPILE_LANGUAGE:CXX>:-fno-exceptions -fno-rtti -fno-threadsafe-statics -std=c++20>
  # The vector table is at physical address 0.
  -fno-delete-null-pointer-checks
  -Wall -Wextra)

if(LIH_WORLD STREQUAL "host")
  target_include_directories(lih_freestanding_headers INTERFACE "${CMAKE_SOURCE_DIR}/Platform/Host/Include")
else()
  include(LihFirmware)
endif()

# lih_freestanding_library(NAME SOURCES ... [DEPENDS ...])
function(lih_freestanding_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPENDS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE lih_freestanding PUBLIC lih_freestanding_headers ${ARG_DEPENDS})
endfunction()

# lih_driver_module(NAME SOURCES ... DEPENDS ...): a static library on the
# host (tests call its _ModuleEntryPoint), a .efi image in firmware.
function(lih_driver_module name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPENDS" ${ARGN})
  if(LIH_WORLD STREQUAL "host")
    lih_freestanding_library(${name} SOURCES ${ARG_SOURCES} DEPENDS ${ARG_DEPENDS})
  else()
    lih_efi_image(${name} SOURCES ${ARG_SOURCES} DEPENDS ${ARG_DEPENDS})
  endif()
endfunction()

# lih_precompile(TARGET HEADER...): library headers that most files of a
# host target include, parsed once for the target rather than once per
# unity batch (every caller is template-heavy, see lih_template_heavy).
# Making the header costs about three batches' parse of it (GoogleTest's:
# 4.6 s against 1.5 s a batch), so a target of three batches or fewer
# gains nothing and is left alone.
function(lih_precompile target)
  get_target_property(sources ${target} SOURCES)
  list(LENGTH sources count)
  math(EXPR enough "3 * ${LIH_UNITY_BATCH}")
  if(count GREATER enough)
    # C++ headers, so C++ files only ($<ANGLE-R>: a `>` would end the expression).
    foreach(header IN LISTS ARGN)
      string(REPLACE ">" "$<ANGLE-R>" header "${header}")
      target_precompile_headers(${target} PRIVATE "$<$<COMPILE_LANGUAGE:CXX>:${header}>")
    endforeach()
  endif()
endfunction()

# lih_template_heavy(TARGET...): host targets whose files spend most of
# their compile time instantiating and optimising library templates
# (GoogleTest's, the JSON library's): the test programs and the scenario
# tool's core. Each builds as a unity build, its files compiled together in
# batches of LIH_UNITY_BATCH, so that the templates are instantiated once a
# batch; a name private to one file must then be unique in its target. A
# larger batch repeats less of that work, a smaller one keeps a batch short
# for the processors running it and for the rebuild after one file changes.
# gcc also leaves out its variable-tracking assignments there: at -O2 they
# were a third of each batch's time, for where a variable lives at each
# instruction of template code. The line tables, the types and the
# variables stay; a debugger shows more of these targets' locals as
# optimised out. The driver, its libraries and the simulator keep the full
# debug information.
set(LIH_UNITY_BATCH 4 CACHE STRING "Files per unity batch of a template-heavy host target")
function(lih_template_heavy)
  set_target_properties(${ARGN} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${LIH_UNITY_BATCH})
  foreach(target IN LISTS ARGN)
    target_compile_options(${target} PRIVATE $<$<CXX_COMPILER_ID:GNU>:-fno-var-tracking-assignments>)
  endforeach()
endfunction()

# lih_test_programs_options(TARGET...): the test programs' own code is
# assertions and fixtures around the code under test, which keeps its
# build's optimisation in its libraries. gcc builds it at -Og, the level
# meant for debugging (half the compile time of -O2 with -g); clang, which
# builds the sanitizer worlds, at -O0 (its -Og is -O1), where the sanitizers
# still check every access. In a fuzzing build the programs' code leaves out
# the coverage instrumentation (LIH_WITHOUT_COVERAGE): no fuzzer runs it,
# and it made a third of their compile.
function(lih_test_programs_options)
  foreach(target IN LISTS ARGN)
    target_compile_options(${target} PRIVATE $<$<CXX_COMPILER_ID:GNU>:-Og> $<$<CXX_COMPILER_ID:Clang>:-O0>)
  endforeach()
  set_target_properties(${ARGN} PROPERTIES LIH_WITHOUT_COVERAGE ON)
endfunction()

# lih_add_gtest(NAME SOURCES ... [LIBS ...]): a GoogleTest executable whose
# every test starts from the as-built settings.
function(lih_add_gtest name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE TestSupport ${ARG_LIBS})
  lih_precompile(${name} <gtest/gtest.h>)
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60)
endfunction()

# lih_flat_binary(TARGET SOURCE OUTPUT [DEFINES ...]): a 16-bit handler
# assembled by nasm as a flat binary (byte 0 of the file is byte 0 of the
# image), for the host world's real-mode runs.
function(lih_flat_binary target)
  cmake_parse_arguments(ARG "" "SOURCE;OUTPUT" "DEFINES" ${ARGN})
  find_program(LIH_NASM nasm REQUIRED)
  get_filename_component(source "${ARG_SOURCE}" ABSOLUTE)
  get_filename_component(directory "${ARG_OUTPUT}" DIRECTORY)
  set(defines "")
  foreach(define IN LISTS ARG_DEFINES)
    list(APPEND defines "-D${define}")
  endforeach()
  add_custom_command(OUTPUT "${ARG_OUTPUT}"
    COMMAND "${CMAKE_COMMAND}" -E make_directory "${directory}"
    COMMAND "${LIH_NASM}" -f bin -w+all ${defines} -o "${ARG_OUTPUT}" "${source}"
    DEPENDS "${source}"
    COMMENT "Assembling ${ARG_SOURCE} as a flat binary"
    VERBATIM)
  add_custom_target(${target} ALL DEPENDS "${ARG_OUTPUT}")
endfunction()

# The folder the host build puts the flat handler binaries in.
set(LIH_HANDLER_DIR "${CMAKE_BINARY_DIR}/handlers")

# lih_embed_hex(OUTPUT_CPP BINARY SYMBOL): a source file defining
# `extern const char SYMBOL[]`, the binary's bytes as upper-case hex digits.
function(lih_embed_hex output binary symbol)
  add_custom_command(OUTPUT "${output}"
    COMMAND "${CMAKE_COMMAND}" -DBINARY=${binary} -DOUTPUT=${output} -DSYMBOL=${symbol}
            -P "${CMAKE_SOURCE_DIR}/cmake/EmbedHex.cmake"
    DEPENDS "${binary}" "${CMAKE_SOURCE_DIR}/cmake/EmbedHex.cmake"
    VERBATIM)
endfunction()
