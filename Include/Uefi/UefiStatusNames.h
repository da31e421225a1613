/** @file
  Every status code this system names, in code order, with its name in the
  UEFI tables and the text %r prints for it: PrintLib builds its tables and
  the scenario tool its names from this one list. GAP stands for a code
  without a name, so that the position of an entry in its list is its code
  (less the error bit).
**/
#ifndef UEFI_STATUS_NAMES_H_
#define UEFI_STATUS_NAMES_H_

#include <Uefi/UefiBaseType.h>

// clang-format off

#define UEFI_WARNING_STATUSES(STATUS)                           \
  STATUS (EFI_SUCCESS,               "Success")                 \
  STATUS (EFI_WARN_UNKNOWN_GLYPH,    "Warning Unknown Glyph")   \
  STATUS (EFI_WARN_DELETE_FAILURE,   "Warning Delete Failure")  \
  STATUS (EFI_WARN_WRITE_FAILURE,    "Warning Write Failure")   \
  STATUS (EFI_WARN_BUFFER_TOO_SMALL, "Warning Buffer Too Small") \
  STATUS (EFI_WARN_STALE_DATA,       "Warning Stale Data")

#define UEFI_ERROR_STATUSES(STATUS, GAP)                        \
  GAP ()                                                        \
  STATUS (EFI_LOAD_ERROR,            "Load Error")              \
  STATUS (EFI_INVALID_PARAMETER,     "Invalid Parameter")       \
  STATUS (EFI_UNSUPPORTED,           "Unsupported")             \
  STATUS (EFI_BAD_BUFFER_SIZE,       "Bad Buffer Size")         \
  STATUS (EFI_BUFFER_TOO_SMALL,      "Buffer Too Small")        \
  STATUS (EFI_NOT_READY,             "Not Ready")               \
  STATUS (EFI_DEVICE_ERROR,          "Device Error")            \
  STATUS (EFI_WRITE_PROTECTED,       "Write Protected")         \
  STATUS (EFI_OUT_OF_RESOURCES,      "Out of Resources")        \
  STATUS (EFI_VOLUME_CORRUPTED,      "Volume Corrupt")          \
  STATUS (EFI_VOLUME_FULL,           "Volume Full")             \
  STATUS (EFI_NO_MEDIA,              "No Media")                \
  STATUS (EFI_MEDIA_CHANGED,         "Media changed")           \
  STATUS (EFI_NOT_FOUND,             "Not Found")               \
  STATUS (EFI_ACCESS_DENIED,         "Access Denied")           \
  STATUS (EFI_NO_RESPONSE,           "No Response")             \
  STATUS (EFI_NO_MAPPING,            "No mapping")              \
  STATUS (EFI_TIMEOUT,               "Time out")                \
  STATUS (EFI_NOT_STARTED,           "Not started")             \
  STATUS (EFI_ALREADY_STARTED,       "Already started")         \
  STATUS (EFI_ABORTED,               "Aborted")                 \
  STATUS (EFI_ICMP_ERROR,            "ICMP Error")              \
  STATUS (EFI_TFTP_ERROR,            "TFTP Error")              \
  STATUS (EFI_PROTOCOL_ERROR,        "Protocol Error")          \
  STATUS (EFI_INCOMPATIBLE_VERSION,  "Incompatible Version")    \
  STATUS (EFI_SECURITY_VIOLATION,    "Security Violation")      \
  STATUS (EFI_CRC_ERROR,             "CRC Error")               \
  STATUS (EFI_END_OF_MEDIA,          "End of Media")            \
  GAP ()                                                        \
  GAP ()                                                        \
  STATUS (EFI_END_OF_FILE,           "End of File")             \
  STATUS (EFI_INVALID_LANGUAGE,      "Invalid Language")        \
  STATUS (EFI_COMPROMISED_DATA,      "Compromised Data")

// clang-format on

#endif
