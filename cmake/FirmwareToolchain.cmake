# Cross toolchain of the firmware world: x86-64 PE32+ objects from clang,
# linked and archived by lld-link. UEFI images follow the Microsoft x64
# object and calling conventions, hence the Windows target triple; there is
# no C runtime, so nothing of the host or of a Windows SDK is used.
set(CMAKE_SYSTEM_NAME Generic)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(CMAKE_C_COMPILER clang)
set(CMAKE_CXX_COMPILER clang++)
# Given as a flag: CMake passes CMAKE_<LANG>_COMPILER_TARGET only for some
# platforms, and "Generic" is not among them.
set(CMAKE_C_FLAGS_INIT "--target=x86_64-unknown-windows")
set(CMAKE_CXX_FLAGS_INIT "--target=x86_64-unknown-windows")
set(CMAKE_ASM_NASM_FLAGS_INIT "")
# CMake takes this clang for an MSVC look-alike (the Windows triple) and
# leaves the per-configuration options to a Windows platform file, which a
# Generic system does not load: without these every configuration would
# compile at -O0. NDEBUG stays undefined, since the driver is a debug build
# whose assertions report through its own library.
foreach(lang C CXX)
  set(CMAKE_${lang}_FLAGS_DEBUG_INIT "-O0")
  set(CMAKE_${lang}_FLAGS_MINSIZEREL_INIT "-Oz")
  set(CMAKE_${lang}_FLAGS_RELEASE_INIT "-O2")
  set(CMAKE_${lang}_FLAGS_RELWITHDEBINFO_INIT "-O2")
endforeach()
# For the same reason nothing asks clang for header dependencies, and
# Ninja would not rebuild an object after a header it includes changed.
foreach(lang C CXX)
  set(CMAKE_DEPFILE_FLAGS_${lang} "-MD -MT <DEP_TARGET> -MF <DEP_FILE>")
endforeach()
find_program(LIH_LLD_LINK NAMES lld-link lld-link-14 REQUIRED)
set(CMAKE_LINKER "${LIH_LLD_LINK}" CACHE FILEPATH "PE/COFF linker" FORCE)

# The compiler checks cannot link a program without a runtime: test by
# building a library instead.
set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)

# lld-link links the image itself and, as /lib, makes the archives, so no
# host archiver has to understand COFF objects.
foreach(lang C CXX)
  set(CMAKE_${lang}_CREATE_STATIC_LIBRARY "<CMAKE_LINKER> /lib /nologo /out:<TARGET> <OBJECTS>")
  set(CMAKE_${lang}_ARCHIVE_CREATE "<CMAKE_LINKER> /lib /nologo /out:<TARGET> <OBJECTS>")
  set(CMAKE_${lang}_ARCHIVE_APPEND "<CMAKE_LINKER> /lib /nologo /out:<TARGET> <TARGET> <OBJECTS>")
  set(CMAKE_${lang}_ARCHIVE_FINISH "")
  set(CMAKE_${lang}_LINK_EXECUTABLE
      "<CMAKE_LINKER> /nologo <LINK_FLAGS> <OBJECTS> /out:<TARGET> <LINK_LIBRARIES>")
endforeach()
set(CMAKE_STATIC_LIBRARY_SUFFIX .lib)
set(CMAKE_EXECUTABLE_SUFFIX .efi)

set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
