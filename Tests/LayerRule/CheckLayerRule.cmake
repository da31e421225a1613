#   cmake -DCOMPILER=c++ -DINCLUDES="dir|dir" -DPROBE=Probe.cpp -P CheckLayerRule.cmake
string(REPLACE "|" ";" include_dirs "${INCLUDES}")
set(flags -std=c++20 -ffreestanding -fsyntax-only)
foreach(dir IN LISTS include_dirs)
  list(APPEND flags "-I${dir}")
endforeach()

function(probe header result_var)
  execute_process(COMMAND ${COMPILER} ${flags} "-DPROBE_HEADER=<${header}>" ${PROBE}
                  RESULT_VARIABLE result ERROR_VARIABLE ignored OUTPUT_VARIABLE ignored)
  set(${result_var} ${result} PARENT_SCOPE)
endfunction()

set(failures 0)
# The raw layer is there, so a refusal below is the rule, not a broken probe.
foreach(header Library/DebugLib.h Platform/Platform.h PcdStorage.h)
  probe(${header} result)
  if(NOT result EQUAL 0)
    message(SEND_ERROR "freestanding code cannot include ${header}")
    math(EXPR failures "${failures} + 1")
  endif()
endforeach()
foreach(header Simulator/Binding.h Simulator/Devices/Bus.h Platform/Host/HostSettings.h
               Tools/LegacyHookSim/HexText.h)
  probe(${header} result)
  if(result EQUAL 0)
    message(SEND_ERROR "freestanding code can include ${header}")
    math(EXPR failures "${failures} + 1")
  endif()
endforeach()
message(STATUS "layer rule checked, ${failures} failures")
