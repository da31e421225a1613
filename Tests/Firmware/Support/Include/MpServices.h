/** @file
  The firmware's multi-processor services protocol, as far as the test
  application uses it: the function table in its published order, with the
  calls that count processors, run a procedure on every application
  processor and tell a processor its number.
**/
#ifndef MP_SERVICES_H_
#define MP_SERVICES_H_

#include <Uefi.h>

#define TEST_MP_SERVICES_PROTOCOL_GUID               \
  {                                                  \
    0x3FDDA605, 0xA76E, 0x4F46,                      \
    {                                                \
      0xAD, 0x29, 0x12, 0xF4, 0x53, 0x1B, 0x3D, 0x08 \
    }                                                \
  }

typedef struct TEST_MP_SERVICES_PROTOCOL TEST_MP_SERVICES_PROTOCOL;

//
// What an application processor runs. It may not call boot services.
//
typedef VOID (EFIAPI *TEST_AP_PROCEDURE) (IN OUT VOID *Argument);

typedef EFI_STATUS (EFIAPI *TEST_MP_GET_NUMBER_OF_PROCESSORS
) (IN TEST_MP_SERVICES_PROTOCOL *This, OUT UINTN *NumberOfProcessors, OUT UINTN *NumberOfEnabledProcessors);

//
// With WaitEvent set the call returns at once and the event is signalled
// when every application processor has returned from Procedure; a timeout
// of 0 waits for ever. FailedCpuList may be NULL.
//
typedef EFI_STATUS (EFIAPI *TEST_MP_STARTUP_ALL_APS
) (IN TEST_MP_SERVICES_PROTOCOL *This,
   IN TEST_AP_PROCEDURE          Procedure,
   IN BOOLEAN                    SingleThread,
   IN EFI_EVENT                  WaitEvent,
   IN UINTN                      TimeoutInMicroSeconds,
   IN VOID                      *ProcedureArgument,
   OUT UINTN                   **FailedCpuList);

typedef EFI_STATUS (EFIAPI *TEST_MP_WHO_AM_I) (IN TEST_MP_SERVICES_PROTOCOL *This, OUT UINTN *ProcessorNumber);

struct TEST_MP_SERVICES_PROTOCOL {
  TEST_MP_GET_NUMBER_OF_PROCESSORS GetNumberOfProcessors;
  VOID                            *GetProcessorInfo;  // not used
  TEST_MP_STARTUP_ALL_APS          StartupAllAPs;
  VOID                            *StartupThisAP;    // not used
  VOID                            *SwitchBSP;        // not used
  VOID                            *EnableDisableAP;  // not used
  TEST_MP_WHO_AM_I                 WhoAmI;
};

static_assert (sizeof (TEST_MP_SERVICES_PROTOCOL) == 7 * sizeof (VOID *), "seven entries in order");

UEFI_EXTERN_C EFI_GUID gTestMpServicesProtocolGuid;

#endif
