/** @file
  Base types of the UEFI environment, written from the published interface
  layouts for x86-64. Usable from C and C++, freestanding.
**/
#ifndef UEFI_BASE_TYPE_H_
#define UEFI_BASE_TYPE_H_

//
// LLP64 on the firmware target and LP64 on the host: spell the widths out so
// both builds agree on every layout.
//
typedef unsigned char      UINT8;
// The sign is spelled out because plain char may be signed or unsigned, depending on the compiler.
// CHAR8 stays plain char so that string literals convert to it without a cast.
typedef signed char        INT8;
typedef unsigned short     UINT16;
typedef short              INT16;
typedef unsigned int       UINT32;
typedef int                INT32;
// long long is 64 bits under both data models, while long would be 4 bytes on the firmware target
// and 8 on the host and would shift every table member behind it.
typedef unsigned long long UINT64;
typedef long long          INT64;
typedef UINT64             UINTN;
typedef INT64              INTN;
// A one-byte integer, not C++ bool: a conversion keeps the low byte instead of normalising to 1. A
// flag test such as Value & 0x100 would be stored as 0 and read as FALSE, so such tests are
// compared with 0 first.
typedef unsigned char      BOOLEAN;
typedef char               CHAR8;
typedef unsigned short     CHAR16;
typedef void               VOID;

// TRUE is exactly 1, so a BOOLEAN holding another nonzero value passes an if but fails a
// comparison with TRUE. Test the value itself instead.
#define TRUE  ((BOOLEAN) (1 == 1))
#define FALSE ((BOOLEAN) (0 == 1))

//
// The assertion texts of the driver quote conditions with NULL expanded, so
// the spelling of NULL is part of the output.
//
#ifndef NULL
#define NULL ((void *) 0)
#endif

#define IN
#define OUT
#define OPTIONAL
#define CONST const

//
// Every firmware interface uses the Microsoft x64 calling convention. The host
// build uses it too, so host code calls through the very same tables.
//
#define EFIAPI __attribute__ ((ms_abi))

#ifdef __cplusplus
// C++ has static_assert as a keyword and C11 has _Static_assert; the macro lets the layout checks
// compile in both languages without a header.
#define UEFI_STATIC_ASSERT(Expression, Message) static_assert (Expression, Message)
#define UEFI_EXTERN_C                           extern "C"
#else
#define UEFI_STATIC_ASSERT(Expression, Message) _Static_assert(Expression, Message)
#define UEFI_EXTERN_C                           extern
#endif
// The builtin needs no stddef.h and yields a constant expression, which the static assertions on
// the table offsets require.
#define UEFI_OFFSET_OF(Type, Field) __builtin_offsetof(Type, Field)

// Status values are unsigned, so comparing one with "< 0" is never true; errors have to be tested
// through RETURN_ERROR or EFI_ERROR.
typedef UINTN  RETURN_STATUS;
typedef UINTN  EFI_STATUS;
// Handles and events are both plain VOID pointers, so the compiler does not notice when one is
// passed in place of the other.
typedef VOID  *EFI_HANDLE;
typedef VOID  *EFI_EVENT;
typedef UINTN  EFI_TPL;
typedef UINT64 EFI_PHYSICAL_ADDRESS;
typedef UINT64 EFI_VIRTUAL_ADDRESS;

// The members add up to 4 + 2 + 2 + 8 = 16 bytes without padding, so two GUIDs can be compared as
// raw memory. The alignment is only 4, so a GUID is not necessarily aligned for 8-byte access.
typedef struct {
  UINT32 Data1;
  UINT16 Data2;
  UINT16 Data3;
  UINT8  Data4[8];
} EFI_GUID;

UEFI_STATIC_ASSERT (sizeof (EFI_GUID) == 16, "EFI_GUID is 16 bytes");

//
// Status codes: errors have the top bit set, warnings do not.
//
#define MAX_BIT           0x8000000000000000ULL
#define MAX_UINT64        0xFFFFFFFFFFFFFFFFULL
// ORs in the error bit, so code 14 becomes 0x800000000000000E. The bare number is never what a
// service returns for an error.
#define ENCODE_ERROR(a)   ((RETURN_STATUS) (MAX_BIT | (a)))
#define ENCODE_WARNING(a) ((RETURN_STATUS) (a))
// Viewed as signed, the top bit is the sign: 0x8000000000000005 is negative and counts as an
// error, while warning 4 is positive and does not. A caller that must notice warnings has to
// compare with EFI_SUCCESS.
#define RETURN_ERROR(a)   (((INTN) (RETURN_STATUS) (a)) < 0)
#define EFI_ERROR(a)      RETURN_ERROR (a)

// Unlike the encoded codes this is a plain int. In a variadic call it needs a cast to
// RETURN_STATUS, since the callee would fetch a 64-bit argument.
#define RETURN_SUCCESS               0
#define RETURN_LOAD_ERROR            ENCODE_ERROR (1)
#define RETURN_INVALID_PARAMETER     ENCODE_ERROR (2)
#define RETURN_UNSUPPORTED           ENCODE_ERROR (3)
#define RETURN_BAD_BUFFER_SIZE       ENCODE_ERROR (4)
#define RETURN_BUFFER_TOO_SMALL      ENCODE_ERROR (5)
#define RETURN_NOT_READY             ENCODE_ERROR (6)
#define RETURN_DEVICE_ERROR          ENCODE_ERROR (7)
#define RETURN_WRITE_PROTECTED       ENCODE_ERROR (8)
#define RETURN_OUT_OF_RESOURCES      ENCODE_ERROR (9)
#define RETURN_VOLUME_CORRUPTED      ENCODE_ERROR (10)
#define RETURN_VOLUME_FULL           ENCODE_ERROR (11)
#define RETURN_NO_MEDIA              ENCODE_ERROR (12)
#define RETURN_MEDIA_CHANGED         ENCODE_ERROR (13)
#define RETURN_NOT_FOUND             ENCODE_ERROR (14)
#define RETURN_ACCESS_DENIED         ENCODE_ERROR (15)
#define RETURN_NO_RESPONSE           ENCODE_ERROR (16)
#define RETURN_NO_MAPPING            ENCODE_ERROR (17)
#define RETURN_TIMEOUT               ENCODE_ERROR (18)
#define RETURN_NOT_STARTED           ENCODE_ERROR (19)
#define RETURN_ALREADY_STARTED       ENCODE_ERROR (20)
#define RETURN_ABORTED               ENCODE_ERROR (21)
#define RETURN_ICMP_ERROR            ENCODE_ERROR (22)
#define RETURN_TFTP_ERROR            ENCODE_ERROR (23)
#define RETURN_PROTOCOL_ERROR        ENCODE_ERROR (24)
#define RETURN_INCOMPATIBLE_VERSION  ENCODE_ERROR (25)
#define RETURN_SECURITY_VIOLATION    ENCODE_ERROR (26)
#define RETURN_CRC_ERROR             ENCODE_ERROR (27)
#define RETURN_END_OF_MEDIA          ENCODE_ERROR (28)
// Codes 29 and 30 have no name here. The error list in UefiStatusNames.h holds their places with
// two GAP entries, so a code added here must also take its matching position there.
#define RETURN_END_OF_FILE           ENCODE_ERROR (31)
#define RETURN_INVALID_LANGUAGE      ENCODE_ERROR (32)
#define RETURN_COMPROMISED_DATA      ENCODE_ERROR (33)
// Warnings reuse the low numbers of the errors: 5 is stale data here, but buffer too small with
// the top bit set. Code that strips the error bit can no longer tell them apart.
#define RETURN_WARN_UNKNOWN_GLYPH    ENCODE_WARNING (1)
#define RETURN_WARN_DELETE_FAILURE   ENCODE_WARNING (2)
#define RETURN_WARN_WRITE_FAILURE    ENCODE_WARNING (3)
#define RETURN_WARN_BUFFER_TOO_SMALL ENCODE_WARNING (4)
#define RETURN_WARN_STALE_DATA       ENCODE_WARNING (5)

// The EFI names are aliases with identical values, so a switch cannot list both spellings of one
// code as separate cases.
#define EFI_SUCCESS               RETURN_SUCCESS
#define EFI_LOAD_ERROR            RETURN_LOAD_ERROR
#define EFI_INVALID_PARAMETER     RETURN_INVALID_PARAMETER
#define EFI_UNSUPPORTED           RETURN_UNSUPPORTED
#define EFI_BAD_BUFFER_SIZE       RETURN_BAD_BUFFER_SIZE
#define EFI_BUFFER_TOO_SMALL      RETURN_BUFFER_TOO_SMALL
#define EFI_NOT_READY             RETURN_NOT_READY
#define EFI_DEVICE_ERROR          RETURN_DEVICE_ERROR
#define EFI_WRITE_PROTECTED       RETURN_WRITE_PROTECTED
#define EFI_OUT_OF_RESOURCES      RETURN_OUT_OF_RESOURCES
#define EFI_VOLUME_CORRUPTED      RETURN_VOLUME_CORRUPTED
#define EFI_VOLUME_FULL           RETURN_VOLUME_FULL
#define EFI_NO_MEDIA              RETURN_NO_MEDIA
#define EFI_MEDIA_CHANGED         RETURN_MEDIA_CHANGED
#define EFI_NOT_FOUND             RETURN_NOT_FOUND
#define EFI_ACCESS_DENIED         RETURN_ACCESS_DENIED
#define EFI_NO_RESPONSE           RETURN_NO_RESPONSE
#define EFI_NO_MAPPING            RETURN_NO_MAPPING
#define EFI_TIMEOUT               RETURN_TIMEOUT
#define EFI_NOT_STARTED           RETURN_NOT_STARTED
#define EFI_ALREADY_STARTED       RETURN_ALREADY_STARTED
#define EFI_ABORTED               RETURN_ABORTED
#define EFI_ICMP_ERROR            RETURN_ICMP_ERROR
#define EFI_TFTP_ERROR            RETURN_TFTP_ERROR
#define EFI_PROTOCOL_ERROR        RETURN_PROTOCOL_ERROR
#define EFI_INCOMPATIBLE_VERSION  RETURN_INCOMPATIBLE_VERSION
#define EFI_SECURITY_VIOLATION    RETURN_SECURITY_VIOLATION
#define EFI_CRC_ERROR             RETURN_CRC_ERROR
#define EFI_END_OF_MEDIA          RETURN_END_OF_MEDIA
#define EFI_END_OF_FILE           RETURN_END_OF_FILE
#define EFI_INVALID_LANGUAGE      RETURN_INVALID_LANGUAGE
#define EFI_COMPROMISED_DATA      RETURN_COMPROMISED_DATA
#define EFI_WARN_UNKNOWN_GLYPH    RETURN_WARN_UNKNOWN_GLYPH
#define EFI_WARN_DELETE_FAILURE   RETURN_WARN_DELETE_FAILURE
#define EFI_WARN_WRITE_FAILURE    RETURN_WARN_WRITE_FAILURE
#define EFI_WARN_BUFFER_TOO_SMALL RETURN_WARN_BUFFER_TOO_SMALL
#define EFI_WARN_STALE_DATA       RETURN_WARN_STALE_DATA

#endif
