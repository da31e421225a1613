# Firmware world: options of the freestanding code, and the .efi image rule.
#
# Images are PE32+ for x86-64, linked by lld-link without any runtime. Each
# driver image is built once per settings variant: the default image with
# the as-built settings, and one image per entry of LIH_FIRMWARE_VARIANTS,
# named NAME-VARIANT.efi. Settings are compile-time constants, so a variant
# recompiles the image and every freestanding library it links, with
# Platform/Hardware/Variants/VARIANT/PcdVariant.h on the include path in
# place of the as-built one.

set(LIH_FIRMWARE_VARIANTS "q35" CACHE STRING
    "Settings variants built besides the as-built image (folders under Platform/Hardware/Variants)")
set(LIH_HOST_TOOLS_DIR "${CMAKE_SOURCE_DIR}/build/host" CACHE PATH
    "Configured host build that provides ffs-build (built from here on demand)")

set(LIH_VARIANTS_DIR "${CMAKE_SOURCE_DIR}/Platform/Hardware/Variants")

# Everything below runs without a C runtime: no stack probes (__chkstk), no
# red zone (interrupt and exception handlers of the firmware run on the same
# stack), no security cookie, no unwind tables, and no static constructors,
# since nothing would run them.
#
# General registers only, the convention of firmware code: no SSE, MMX or
# x87 instruction appears in an image, not even where the compiler would
# copy or clear a structure with vector registers.
#
# Objects are LLVM bitcode: lld-link optimises the image and the libraries
# it links as one unit (inlining across libraries, folding the constant
# settings into the code), which is what brings a driver image down to a
# few pages of flash. Every option above is kept per function in the
# bitcode, so the link-time code generation honours it. A library with the
# property LIH_NATIVE_CODE stays ordinary machine code.
#
# Warnings of the project's set (LihBuild.cmake) stop the firmware build.
target_compile_options(lih_freestanding INTERFACE
  -mno-red-zone
  -mno-stack-arg-probe
  -fno-stack-protector
  -fno-unwind-tables
  -fno-asynchronous-unwind-tables
  -mgeneral-regs-only
  -ffunction-sections
  -fdata-sections
  $<$<NOT:$<BOOL:$<TARGET_PROPERTY:LIH_NATIVE_CODE>>>:-flto>
  -Werror
  $<$<COMPILE_LANGUAGE:CXX>:-Werror=global-constructors>)
# The settings storage of the consuming target's variant: a target that
# sets LIH_PCD_VARIANT gets that variant's PcdVariant.h, any other the
# as-built one.
target_include_directories(lih_freestanding INTERFACE
  "${CMAKE_SOURCE_DIR}/Platform/Hardware/Include"
  "${LIH_VARIANTS_DIR}/$<IF:$<BOOL:$<TARGET_PROPERTY:LIH_PCD_VARIANT>>,$<TARGET_PROPERTY:LIH_PCD_VARIANT>,AsBuilt>")

# The 16-bit handlers of the samples and tests are assembled by nasm into
# COFF objects.
set(CMAKE_ASM_NASM_OBJECT_FORMAT win64)
enable_language(ASM_NASM)

# The host tools that write the .depex and .ffs files, patch settings,
# print the size report of each image and put files into OVMF's volume,
# built in the host tree on demand.
set(LIH_FFS_BUILD "${LIH_HOST_TOOLS_DIR}/ffs-build")
set(LIH_PCD_PATCH "${LIH_HOST_TOOLS_DIR}/pcd-patch")
set(LIH_IMAGE_SIZE "${LIH_HOST_TOOLS_DIR}/image-size")
set(LIH_FV_INSERT "${LIH_HOST_TOOLS_DIR}/fv-insert")
add_custom_target(lih_host_tools
  COMMAND "${CMAKE_COMMAND}" --build "${LIH_HOST_TOOLS_DIR}" --target ffs-build pcd-patch image-size fv-insert
  BYPRODUCTS "${LIH_FFS_BUILD}" "${LIH_PCD_PATCH}" "${LIH_IMAGE_SIZE}" "${LIH_FV_INSERT}"
  COMMENT "Building the host tools in ${LIH_HOST_TOOLS_DIR}"
  USES_TERMINAL)

# Legacy BIOS protocol: the dispatcher starts a driver with this dependency
# only once the protocol is installed.
set(LIH_LEGACY_BIOS_GUID "DB9A1E3D-45CB-4ABB-853B-E5387FDB2E2D")
# Namespace of the file names of our firmware-file-system files; a file's
# name is derived from the image name, so it stays the same from build to
# build.
set(LIH_FILE_GUID_NAMESPACE "6F1C2B3A-8E4D-4C55-9A77-31D2C0E6B9A4")

# Links one image. SUBSYSTEM is efi_boot_service_driver or efi_application.
function(_lih_link_image name subsystem variant sources depends)
  # nasm takes none of the compiler's options: its sources become an object
  # library of their own, outside the freestanding usage requirements.
  set(c_sources "")
  set(asm_sources "")
  foreach(source IN LISTS sources)
    if(source MATCHES "\\.(nasm|asm)$")
      list(APPEND asm_sources "${source}")
    else()
      list(APPEND c_sources "${source}")
    endif()
  endforeach()
  if(asm_sources)
    add_library(${name}-asm OBJECT ${asm_sources})
    list(APPEND c_sources $<TARGET_OBJECTS:${name}-asm>)
  endif()
  add_executable(${name} ${c_sources})
  target_link_libraries(${name} PRIVATE lih_freestanding ${depends})
  if(variant)
    set_target_properties(${name} PROPERTIES LIH_PCD_VARIANT ${variant})
  endif()
  set_target_properties(${name} PROPERTIES
    RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}"
    OUTPUT_NAME ${name}
    SUFFIX .efi)
  # /dll keeps the base relocations and leaves the relocations-stripped
  # flag clear: the firmware loads the image wherever it has memory.
  # /opt:ref drops unreferenced functions and data, /opt:icf folds
  # identical ones. /Brepro makes the build reproducible (no time stamp).
  # Sections keep the 4 KiB alignment of the default: firmware sets page
  # protection per section.
  target_link_options(${name} PRIVATE
    /subsystem:${subsystem}
    /entry:_ModuleEntryPoint
    /dll
    /nodefaultlib
    /opt:ref
    /opt:icf
    /Brepro
    /debug:none
    /map:${CMAKE_BINARY_DIR}/${name}.map)
  # Flash is counted in file bytes: every link prints the image's sizes,
  # part by part.
  add_dependencies(${name} lih_host_tools)
  add_custom_command(TARGET ${name} POST_BUILD
    COMMAND "${LIH_IMAGE_SIZE}" "$<TARGET_FILE:${name}>"
    VERBATIM)
endfunction()

# Writes NAME.depex and NAME.ffs next to the image. The file's name (its
# GUID) and user-interface name come from IDENTITY, by default NAME: a
# patched copy of an image goes into a volume as the same file.
function(_lih_firmware_file name depex_guids)
  set(identity ${name})
  if(ARGC GREATER 2)
    set(identity ${ARGV2})
  endif()
  string(UUID file_guid NAMESPACE ${LIH_FILE_GUID_NAMESPACE} NAME ${identity} TYPE SHA1 UPPER)
  set(image "${CMAKE_BINARY_DIR}/${name}.efi")
  set(depex "${CMAKE_BINARY_DIR}/${name}.depex")
  set(ffs "${CMAKE_BINARY_DIR}/${name}.ffs")
  set(push_arguments "")
  foreach(guid IN LISTS depex_guids)
    list(APPEND push_arguments --depex-push ${guid})
  endforeach()
  add_custom_command(
    OUTPUT "${depex}" "${ffs}"
    COMMAND "${LIH_FFS_BUILD}" --file-guid ${file_guid} ${push_arguments}
            --pe32 "${image}" --name ${identity} --depex-out "${depex}" --ffs-out "${ffs}"
    DEPENDS ${name} "${image}" "${LIH_FFS_BUILD}" lih_host_tools
    COMMENT "Writing ${name}.depex and ${name}.ffs"
    VERBATIM)
  add_custom_target(${name}-ffs ALL DEPENDS "${depex}" "${ffs}")
endfunction()

# lih_patched_firmware_file(NAME FROM IMAGE SET SETTING=VALUE...
#                           [DEPEX_PUSH GUID...])
#   build/firmware/NAME.efi: IMAGE.efi with its patchable settings changed
#   by pcd-patch, and its NAME.depex and NAME.ffs, which carry the file
#   name (GUID) and user-interface name of IMAGE.ffs and, by default, the
#   Legacy BIOS dependency: the same file as far as a dispatcher can tell.
function(lih_patched_firmware_file name)
  cmake_parse_arguments(ARG "" "FROM" "SET;DEPEX_PUSH" ${ARGN})
  if(NOT DEFINED ARG_DEPEX_PUSH)
    set(ARG_DEPEX_PUSH ${LIH_LEGACY_BIOS_GUID})
  endif()
  set(assignments "")
  foreach(assignment IN LISTS ARG_SET)
    list(APPEND assignments --set ${assignment})
  endforeach()
  set(image "${CMAKE_BINARY_DIR}/${name}.efi")
  add_custom_command(
    OUTPUT "${image}"
    COMMAND "${LIH_PCD_PATCH}" ${assignments} "${CMAKE_BINARY_DIR}/${ARG_FROM}.efi" -o "${image}"
    DEPENDS ${ARG_FROM} "${CMAKE_BINARY_DIR}/${ARG_FROM}.efi" lih_host_tools
    COMMENT "Patching ${ARG_FROM}.efi into ${name}.efi"
    VERBATIM)
  add_custom_target(${name} DEPENDS "${image}")
  _lih_firmware_file(${name} "${ARG_DEPEX_PUSH}" ${ARG_FROM})
endfunction()

set(LIH_OVMF_IMAGE_SCRIPT "${CMAKE_SOURCE_DIR}/scripts/qemu/ovmf-image.sh")

# lih_ovmf_image(NAME FILES FILE...)
#   build/firmware/NAME.fd: Debian's OVMF_CODE_4M.fd with FILE... appended,
#   in that order, to its DXE volume (scripts/qemu/ovmf-image.sh, through
#   fv-insert). A FILE is the name of a firmware file of this build (an
#   image with its .ffs, as LegacyBiosProvider) or the path of any .ffs.
function(lih_ovmf_image name)
  cmake_parse_arguments(ARG "" "" "FILES" ${ARGN})
  set(paths "")
  set(depends "")
  foreach(file IN LISTS ARG_FILES)
    if(file MATCHES "\\.ffs$")
      list(APPEND paths "${file}")
      list(APPEND depends "${file}")
    else()
      list(APPEND paths "${CMAKE_BINARY_DIR}/${file}.ffs")
      list(APPEND depends "${CMAKE_BINARY_DIR}/${file}.ffs" ${file}-ffs)
    endif()
  endforeach()
  set(out "${CMAKE_BINARY_DIR}/${name}.fd")
  add_custom_command(
    OUTPUT "${out}"
    COMMAND "${CMAKE_COMMAND}" -E env "LIH_FV_INSERT=${LIH_FV_INSERT}" "${LIH_OVMF_IMAGE_SCRIPT}" "${out}" ${paths}
    DEPENDS ${depends} "${LIH_OVMF_IMAGE_SCRIPT}" lih_host_tools
    COMMENT "Writing ${name}.fd: OVMF with ${ARG_FILES} in its DXE volume"
    VERBATIM)
  add_custom_target(${name} ALL DEPENDS "${out}")
endfunction()

# The variant copy of a freestanding library, made on first use: the same
# sources and options, its own dependencies mapped to their copies in turn.
# Anything that is not freestanding code (or not a target) is used as is.
function(_lih_variant_library out target variant)
  if(NOT TARGET ${target} OR target STREQUAL "lih_freestanding")
    set(${out} ${target} PARENT_SCOPE)
    return()
  endif()
  get_target_property(aliased ${target} ALIASED_TARGET)
  if(aliased)
    set(target ${aliased})
  endif()
  set(copy "${target}-${variant}")
  if(TARGET ${copy})
    set(${out} ${copy} PARENT_SCOPE)
    return()
  endif()

  get_target_property(type ${target} TYPE)
  if(type STREQUAL "INTERFACE_LIBRARY")
    get_target_property(links ${target} INTERFACE_LINK_LIBRARIES)
  elseif(type STREQUAL "STATIC_LIBRARY" OR type STREQUAL "OBJECT_LIBRARY")
    get_target_property(links ${target} LINK_LIBRARIES)
  else()
    set(${out} ${target} PARENT_SCOPE)
    return()
  endif()
  if(NOT links)
    set(links "")
  endif()

  set(mapped "")
  set(freestanding FALSE)
  foreach(link IN LISTS links)
    if(link STREQUAL "lih_freestanding")
      set(freestanding TRUE)
    endif()
    _lih_variant_library(link_copy "${link}" ${variant})
    if(NOT link_copy STREQUAL link)
      set(freestanding TRUE)
    endif()
    list(APPEND mapped ${link_copy})
  endforeach()
  if(NOT freestanding)
    set(${out} ${target} PARENT_SCOPE)
    return()
  endif()

  if(type STREQUAL "INTERFACE_LIBRARY")
    add_library(${copy} INTERFACE)
    target_link_libraries(${copy} INTERFACE ${mapped})
  else()
    get_target_property(source_dir ${target} SOURCE_DIR)
    get_target_property(sources ${target} SOURCES)
    set(absolute_sources "")
    foreach(source IN LISTS sources)
      cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY "${source_dir}")
      list(APPEND absolute_sources "${source}")
    endforeach()
    add_library(${copy} STATIC ${absolute_sources})
    target_link_libraries(${copy} PUBLIC ${mapped})
    foreach(property INCLUDE_DIRECTORIES COMPILE_DEFINITIONS COMPILE_OPTIONS LIH_NATIVE_CODE
                     INTERFACE_INCLUDE_DIRECTORIES INTERFACE_COMPILE_DEFINITIONS)
      get_target_property(value ${target} ${property})
      if(value)
        set_property(TARGET ${copy} PROPERTY ${property} "${value}")
      endif()
    endforeach()
    set_target_properties(${copy} PROPERTIES LIH_PCD_VARIANT ${variant})
  endif()
  set(${out} ${copy} PARENT_SCOPE)
endfunction()

# Runs at the end of the configuration, when every library exists.
function(_lih_variant_image name variant subsystem sources depends depex_guids)
  set(mapped "")
  foreach(dependency IN LISTS depends)
    _lih_variant_library(copy "${dependency}" ${variant})
    list(APPEND mapped ${copy})
  endforeach()
  _lih_link_image(${name}-${variant} ${subsystem} ${variant} "${sources}" "${mapped}")
  _lih_firmware_file(${name}-${variant} "${depex_guids}")
endfunction()

# lih_efi_image(NAME SOURCES ... [DEPENDS ...] [APPLICATION] [NO_VARIANTS]
#               [DEPEX_PUSH GUID...])
#   A boot-service driver (or, with APPLICATION, an application) image
#   build/firmware/NAME.efi. A driver also gets NAME.depex and NAME.ffs;
#   its dependency expression pushes each DEPEX_PUSH GUID (default: the
#   Legacy BIOS protocol; pass DEPEX_PUSH NONE for a driver that depends on
#   nothing). Unless NO_VARIANTS is given, one more image per settings
#   variant is built, NAME-VARIANT.efi.
function(lih_efi_image name)
  cmake_parse_arguments(ARG "APPLICATION;NO_VARIANTS" "" "SOURCES;DEPENDS;DEPEX_PUSH" ${ARGN})
  set(sources "")
  foreach(source IN LISTS ARG_SOURCES)
    cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY "${CMAKE_CURRENT_SOURCE_DIR}")
    list(APPEND sources "${source}")
  endforeach()
  if(ARG_APPLICATION)
    set(subsystem efi_application)
  else()
    set(subsystem efi_boot_service_driver)
  endif()
  if(NOT DEFINED ARG_DEPEX_PUSH)
    set(ARG_DEPEX_PUSH ${LIH_LEGACY_BIOS_GUID})
  elseif(ARG_DEPEX_PUSH STREQUAL "NONE")
    set(ARG_DEPEX_PUSH "")
  endif()

  _lih_link_image(${name} ${subsystem} "" "${sources}" "${ARG_DEPENDS}")
  if(NOT ARG_APPLICATION)
    _lih_firmware_file(${name} "${ARG_DEPEX_PUSH}")
  endif()
  if(NOT ARG_NO_VARIANTS)
    foreach(variant IN LISTS LIH_FIRMWARE_VARIANTS)
      if(NOT EXISTS "${LIH_VARIANTS_DIR}/${variant}/PcdVariant.h")
        message(FATAL_ERROR "settings variant '${variant}' has no ${LIH_VARIANTS_DIR}/${variant}/PcdVariant.h")
      endif()
      # A deferred call expands its arguments only when it runs, in the
      # top directory: hand the lists over as literal bracket arguments.
      cmake_language(EVAL CODE "
        cmake_language(DEFER DIRECTORY [[${CMAKE_SOURCE_DIR}]] CALL _lih_variant_image
          [[${name}]] [[${variant}]] [[${subsystem}]] [[${sources}]] [[${ARG_DEPENDS}]] [[${ARG_DEPEX_PUSH}]])")
    endforeach()
  endif()
endfunction()
