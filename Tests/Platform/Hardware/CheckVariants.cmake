# Compiles the firmware settings storage once per variant: the shipped
# variants must build, each malformed one must stop at its static_assert.
#   cmake -DSOURCE_DIR=... -DCOMPILER=clang++ -P CheckVariants.cmake
set(storage "${SOURCE_DIR}/Platform/Hardware/PcdStorage.cpp")
set(flags --target=x86_64-unknown-windows -std=c++20 -ffreestanding -fsyntax-only
          -I${SOURCE_DIR}/Include -I${SOURCE_DIR} -I${SOURCE_DIR}/Platform/Hardware/Include)

function(compile variant_dir result_var output_var)
  execute_process(COMMAND ${COMPILER} ${flags} -I${variant_dir} ${storage}
                  RESULT_VARIABLE result ERROR_VARIABLE output OUTPUT_VARIABLE ignored)
  set(${result_var} ${result} PARENT_SCOPE)
  set(${output_var} "${output}" PARENT_SCOPE)
endfunction()

set(failures 0)
file(GLOB shipped LIST_DIRECTORIES true "${SOURCE_DIR}/Platform/Hardware/Variants/*")
foreach(variant IN LISTS shipped)
  compile("${variant}" result output)
  if(NOT result EQUAL 0)
    message(SEND_ERROR "shipped variant ${variant} does not build:\n${output}")
    math(EXPR failures "${failures} + 1")
  endif()
endforeach()

set(expected_NoTerminator "PcdUartPciDevicePath needs a terminator")
set(expected_ZeroBurst "burst size must not be 0")
set(expected_DeviceNumber "device numbers below 0x20")
set(expected_PcieBase "PcdPcieConfigBase must be 256 MiB aligned")
set(expected_IoBase "an I/O UART base must leave its eight registers")
set(expected_PmcsrOffset "PMCSR offsets of 0 or even within 0x40-0xFE")
foreach(name NoTerminator ZeroBurst DeviceNumber PcieBase IoBase PmcsrOffset)
  compile("${CMAKE_CURRENT_LIST_DIR}/Malformed/${name}" result output)
  string(FIND "${output}" "${expected_${name}}" at)
  if(result EQUAL 0 OR at EQUAL -1)
    message(SEND_ERROR "malformed variant ${name} was not refused with '${expected_${name}}':\n${output}")
    math(EXPR failures "${failures} + 1")
  endif()
endforeach()
message(STATUS "settings variants checked, ${failures} failures")
