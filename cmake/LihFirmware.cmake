# Firmware world: options and the .efi image rule. Filled in with the
# firmware build.
function(lih_efi_image name)
  message(FATAL_ERROR "the firmware image rule is not written yet")
endfunction()
