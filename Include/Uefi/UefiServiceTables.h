/** @file
  System table, boot-services and runtime-services tables for x86-64, written
  from the published layouts. Every member keeps its standard position; the
  members this project never calls are typed as EFI_UNUSED_SERVICE slots.
**/
#ifndef UEFI_SERVICE_TABLES_H_
#define UEFI_SERVICE_TABLES_H_

#include <Uefi/UefiBaseType.h>

/* Lays out the firmware tables through which an image reaches UEFI services, with the function
   types and constants those calls need. An image entry point receives an EFI_SYSTEM_TABLE, follows
   its BootServices or RuntimeServices pointer and calls through a slot there. The firmware fills
   the tables by position, so member order and size are a binary contract, and static assertions
   pin sizes and selected offsets at compile time. A slot of the type declared here only holds its
   place; to call it, first give it its real signature, which leaves the size unchanged. */
typedef VOID (EFIAPI *EFI_UNUSED_SERVICE) (VOID);

/* A higher number preempts a lower one: a TPL_NOTIFY notification can interrupt code running at
   TPL_CALLBACK, but not code at TPL_NOTIFY or above. */
#define TPL_APPLICATION 4
#define TPL_CALLBACK    8
#define TPL_NOTIFY      16
#define TPL_HIGH_LEVEL  31

/* Bits to be ORed into the Type argument of CreateEvent; a timer with a signal notification is
   0x80000000 | 0x200 = 0x80000200. The two NOTIFY bits exclude each other. */
#define EVT_TIMER         0x80000000
#define EVT_RUNTIME       0x40000000
#define EVT_NOTIFY_WAIT   0x00000100
#define EVT_NOTIFY_SIGNAL 0x00000200

/* The fields add up to 8 + 4 * 4 = 24 bytes, which puts the first service at offset 0x18. CRC32
   covers the whole table, so code that replaces a service pointer must recompute it, with the
   field itself counted as zero. */
typedef struct {
  UINT64 Signature;
  UINT32 Revision;
  UINT32 HeaderSize;
  UINT32 CRC32;
  UINT32 Reserved;
} EFI_TABLE_HEADER;

UEFI_STATIC_ASSERT (sizeof (EFI_TABLE_HEADER) == 24, "table header is 24 bytes");

#define EFI_SYSTEM_TABLE_SIGNATURE     0x5453595320494249ULL
#define EFI_BOOT_SERVICES_SIGNATURE    0x56524553544f4f42ULL
#define EFI_RUNTIME_SERVICES_SIGNATURE 0x56524553544e5552ULL

/* Type decides whether *Memory is read on entry: AllocateMaxAddress takes an upper limit from it
   and AllocateAddress the exact address, while AllocateAnyPages ignores it. MaxAllocateType is a
   bound, not a request. */
typedef enum { AllocateAnyPages, AllocateMaxAddress, AllocateAddress, MaxAllocateType } EFI_ALLOCATE_TYPE;

/* The position is the value the firmware sees: EfiBootServicesData is 4 and EfiConventionalMemory
   is 7. Inserting or reordering a name would silently request a different kind of memory. */
typedef enum {
  EfiReservedMemoryType,
  EfiLoaderCode,
  EfiLoaderData,
  EfiBootServicesCode,
  EfiBootServicesData,
  EfiRuntimeServicesCode,
  EfiRuntimeServicesData,
  EfiConventionalMemory,
  EfiUnusableMemory,
  EfiACPIReclaimMemory,
  EfiACPIMemoryNVS,
  EfiMemoryMappedIO,
  EfiMemoryMappedIOPortSpace,
  EfiPalCode,
  EfiPersistentMemory,
  EfiMaxMemoryType
} EFI_MEMORY_TYPE;

typedef enum { EFI_NATIVE_INTERFACE } EFI_INTERFACE_TYPE;

/* The search type selects the argument that counts: ByProtocol uses Protocol, ByRegisterNotify
   uses SearchKey, and AllHandles uses neither. */
typedef enum { AllHandles, ByRegisterNotify, ByProtocol } EFI_LOCATE_SEARCH_TYPE;

typedef enum { EfiResetCold, EfiResetWarm, EfiResetShutdown, EfiResetPlatformSpecific } EFI_RESET_TYPE;

/* A callback must itself be declared EFIAPI. The firmware passes Event in RCX and Context in RDX,
   while a function built for the System V convention would look in RDI and RSI. */
typedef VOID (EFIAPI *EFI_EVENT_NOTIFY) (IN EFI_EVENT Event, IN VOID *Context);

/* Returns the previous level, which must be handed to RestoreTPL later. Raising to a level below
   the current one is not allowed, so nested pairs have to unwind in reverse order. */
typedef EFI_TPL (EFIAPI *EFI_RAISE_TPL) (IN EFI_TPL NewTpl);
typedef VOID (EFIAPI *EFI_RESTORE_TPL) (IN EFI_TPL OldTpl);
/* Pages counts 4 KiB units, not bytes: 3 pages are 12288 bytes. FreePages needs the count again,
   so the owner has to remember it. */
typedef EFI_STATUS (EFIAPI *EFI_ALLOCATE_PAGES
) (IN EFI_ALLOCATE_TYPE Type, IN EFI_MEMORY_TYPE MemoryType, IN UINTN Pages, IN OUT EFI_PHYSICAL_ADDRESS *Memory);
typedef EFI_STATUS (EFIAPI *EFI_FREE_PAGES) (IN EFI_PHYSICAL_ADDRESS Memory, IN UINTN Pages);
/* Size is in bytes. The buffer belongs to the caller until it goes to FreePool, which takes the
   pointer alone and needs no size. */
typedef EFI_STATUS (EFIAPI *EFI_ALLOCATE_POOL) (IN EFI_MEMORY_TYPE PoolType, IN UINTN Size, OUT VOID **Buffer);
typedef EFI_STATUS (EFIAPI *EFI_FREE_POOL) (IN VOID *Buffer);
typedef EFI_STATUS (EFIAPI *EFI_CREATE_EVENT
) (IN UINT32                          Type,
   IN EFI_TPL                         NotifyTpl,
   IN EFI_EVENT_NOTIFY NotifyFunction OPTIONAL,
   IN VOID *NotifyContext             OPTIONAL,
   OUT EFI_EVENT                     *Event);
typedef EFI_STATUS (EFIAPI *EFI_SIGNAL_EVENT) (IN EFI_EVENT Event);
typedef EFI_STATUS (EFIAPI *EFI_CLOSE_EVENT) (IN EFI_EVENT Event);
/* A *Handle of NULL makes the firmware create a new handle and store it there. Only the Interface
   pointer is recorded, so the structure behind it must outlive the installation. */
typedef EFI_STATUS (EFIAPI *EFI_INSTALL_PROTOCOL_INTERFACE
) (IN OUT EFI_HANDLE *Handle, IN EFI_GUID *Protocol, IN EFI_INTERFACE_TYPE InterfaceType, IN VOID *Interface);
typedef EFI_STATUS (EFIAPI *EFI_UNINSTALL_PROTOCOL_INTERFACE
) (IN EFI_HANDLE Handle, IN EFI_GUID *Protocol, IN VOID *Interface);
typedef EFI_STATUS (EFIAPI *EFI_HANDLE_PROTOCOL) (IN EFI_HANDLE Handle, IN EFI_GUID *Protocol, OUT VOID **Interface);
/* The event is signalled for installations made after this call, so instances already present need
   a separate search. Registration is the key to pass later as SearchKey or to LocateProtocol. */
typedef EFI_STATUS (EFIAPI *EFI_REGISTER_PROTOCOL_NOTIFY
) (IN EFI_GUID *Protocol, IN EFI_EVENT Event, OUT VOID **Registration);
/* BufferSize is in bytes, so three handles need 24. If the buffer is too small the call fails with
   EFI_BUFFER_TOO_SMALL and stores the needed size, which allows a second call with a fitting
   buffer. */
typedef EFI_STATUS (EFIAPI *EFI_LOCATE_HANDLE
) (IN EFI_LOCATE_SEARCH_TYPE SearchType,
   IN EFI_GUID *Protocol     OPTIONAL,
   IN VOID *SearchKey        OPTIONAL,
   IN OUT UINTN             *BufferSize,
   OUT EFI_HANDLE           *Buffer);
typedef EFI_STATUS (EFIAPI *EFI_IMAGE_LOAD
) (IN BOOLEAN            BootPolicy,
   IN EFI_HANDLE         ParentImageHandle,
   IN VOID *DevicePath   OPTIONAL,
   IN VOID *SourceBuffer OPTIONAL,
   IN UINTN              SourceSize,
   OUT EFI_HANDLE       *ImageHandle);
/* The returned status is normally the started image's own result, so an error need not mean that
   the start failed. Any ExitData is pool memory the caller must free. */
typedef EFI_STATUS (EFIAPI *EFI_IMAGE_START
) (IN EFI_HANDLE ImageHandle, OUT UINTN *ExitDataSize, OUT CHAR16 **ExitData OPTIONAL);
typedef EFI_STATUS (EFIAPI *EFI_EXIT
) (IN EFI_HANDLE ImageHandle, IN EFI_STATUS ExitStatus, IN UINTN ExitDataSize, IN CHAR16 *ExitData OPTIONAL);
typedef EFI_STATUS (EFIAPI *EFI_IMAGE_UNLOAD) (IN EFI_HANDLE ImageHandle);
typedef EFI_STATUS (EFIAPI *EFI_STALL) (IN UINTN Microseconds);
/* Timeout is in seconds, unlike the microseconds of Stall, and 0 switches the watchdog off. */
typedef EFI_STATUS (EFIAPI *EFI_SET_WATCHDOG_TIMER
) (IN UINTN Timeout, IN UINT64 WatchdogCode, IN UINTN DataSize, IN CHAR16 *WatchdogData);
typedef EFI_STATUS (EFIAPI *EFI_OPEN_PROTOCOL
) (IN EFI_HANDLE        Handle,
   IN EFI_GUID         *Protocol,
   OUT VOID **Interface OPTIONAL,
   IN EFI_HANDLE        AgentHandle,
   IN EFI_HANDLE        ControllerHandle,
   IN UINT32            Attributes);
/* Unlike LocateHandle, this allocates the array itself and reports a number of handles, not bytes.
   The caller releases the array with FreePool. */
typedef EFI_STATUS (EFIAPI *EFI_LOCATE_HANDLE_BUFFER
) (IN EFI_LOCATE_SEARCH_TYPE SearchType,
   IN EFI_GUID *Protocol     OPTIONAL,
   IN VOID *SearchKey        OPTIONAL,
   OUT UINTN                *NoHandles,
   OUT EFI_HANDLE          **Buffer);
typedef EFI_STATUS (EFIAPI *EFI_LOCATE_PROTOCOL
) (IN EFI_GUID *Protocol, IN VOID *Registration OPTIONAL, OUT VOID **Interface);
typedef VOID (EFIAPI *EFI_COPY_MEM) (IN VOID *Destination, IN VOID *Source, IN UINTN Length);
/* Size comes before Value, the reverse of memset. Both are integers, so swapped arguments compile
   without an error. */
typedef VOID (EFIAPI *EFI_SET_MEM) (IN VOID *Buffer, IN UINTN Size, IN UINT8 Value);

/* The header is followed by 44 eight-byte slots: 24 + 44 * 8 = 376, or 0x178. A slot is found by
   counting, so none may be removed, even if nothing calls it. */
typedef struct {
  EFI_TABLE_HEADER                 Hdr;
  EFI_RAISE_TPL                    RaiseTPL;
  EFI_RESTORE_TPL                  RestoreTPL;
  EFI_ALLOCATE_PAGES               AllocatePages;
  EFI_FREE_PAGES                   FreePages;
  EFI_UNUSED_SERVICE               GetMemoryMap;
  EFI_ALLOCATE_POOL                AllocatePool;
  EFI_FREE_POOL                    FreePool;
  EFI_CREATE_EVENT                 CreateEvent;
  EFI_UNUSED_SERVICE               SetTimer;
  EFI_UNUSED_SERVICE               WaitForEvent;
  EFI_SIGNAL_EVENT                 SignalEvent;
  EFI_CLOSE_EVENT                  CloseEvent;
  EFI_UNUSED_SERVICE               CheckEvent;
  EFI_INSTALL_PROTOCOL_INTERFACE   InstallProtocolInterface;
  EFI_UNUSED_SERVICE               ReinstallProtocolInterface;
  EFI_UNINSTALL_PROTOCOL_INTERFACE UninstallProtocolInterface;
  EFI_HANDLE_PROTOCOL              HandleProtocol;
  /* Holds a place only: without it RegisterProtocolNotify would move from 0xA8 to 0xA0 and every
     later call would reach the wrong service. */
  VOID                            *Reserved;
  EFI_REGISTER_PROTOCOL_NOTIFY     RegisterProtocolNotify;
  EFI_LOCATE_HANDLE                LocateHandle;
  EFI_UNUSED_SERVICE               LocateDevicePath;
  EFI_UNUSED_SERVICE               InstallConfigurationTable;
  EFI_IMAGE_LOAD                   LoadImage;
  EFI_IMAGE_START                  StartImage;
  EFI_EXIT                         Exit;
  EFI_IMAGE_UNLOAD                 UnloadImage;
  EFI_UNUSED_SERVICE               ExitBootServices;
  EFI_UNUSED_SERVICE               GetNextMonotonicCount;
  EFI_STALL                        Stall;
  EFI_SET_WATCHDOG_TIMER           SetWatchdogTimer;
  EFI_UNUSED_SERVICE               ConnectController;
  EFI_UNUSED_SERVICE               DisconnectController;
  EFI_OPEN_PROTOCOL                OpenProtocol;
  EFI_UNUSED_SERVICE               CloseProtocol;
  EFI_UNUSED_SERVICE               OpenProtocolInformation;
  EFI_UNUSED_SERVICE               ProtocolsPerHandle;
  EFI_LOCATE_HANDLE_BUFFER         LocateHandleBuffer;
  EFI_LOCATE_PROTOCOL              LocateProtocol;
  EFI_UNUSED_SERVICE               InstallMultipleProtocolInterfaces;
  EFI_UNUSED_SERVICE               UninstallMultipleProtocolInterfaces;
  EFI_UNUSED_SERVICE               CalculateCrc32;
  EFI_COPY_MEM                     CopyMem;
  EFI_SET_MEM                      SetMem;
  EFI_UNUSED_SERVICE               CreateEventEx;
} EFI_BOOT_SERVICES;

/* The asserted offsets are anchors: a slot added or lost before one stops the build. CreateEvent,
   for example, is the eighth slot, at 0x18 + 7 * 8 = 0x50. The order of members between two
   anchors has to be kept by hand. */
UEFI_STATIC_ASSERT (UEFI_OFFSET_OF (EFI_BOOT_SERVICES, RaiseTPL) == 0x18, "RaiseTPL");
UEFI_STATIC_ASSERT (UEFI_OFFSET_OF (EFI_BOOT_SERVICES, CreateEvent) == 0x50, "CreateEvent");
UEFI_STATIC_ASSERT (UEFI_OFFSET_OF (EFI_BOOT_SERVICES, SignalEvent) == 0x68, "SignalEvent");
UEFI_STATIC_ASSERT (UEFI_OFFSET_OF (EFI_BOOT_SERVICES, InstallProtocolInterface) == 0x80, "InstallProtocolInterface");
UEFI_STATIC_ASSERT (UEFI_OFFSET_OF (EFI_BOOT_SERVICES, HandleProtocol) == 0x98, "HandleProtocol");
UEFI_STATIC_ASSERT (UEFI_OFFSET_OF (EFI_BOOT_SERVICES, RegisterProtocolNotify) == 0xA8, "RegisterProtocolNotify");
UEFI_STATIC_ASSERT (UEFI_OFFSET_OF (EFI_BOOT_SERVICES, LocateHandle) == 0xB0, "LocateHandle");
UEFI_STATIC_ASSERT (UEFI_OFFSET_OF (EFI_BOOT_SERVICES, LoadImage) == 0xC8, "LoadImage");
UEFI_STATIC_ASSERT (UEFI_OFFSET_OF (EFI_BOOT_SERVICES, Stall) == 0xF8, "Stall");
UEFI_STATIC_ASSERT (UEFI_OFFSET_OF (EFI_BOOT_SERVICES, OpenProtocol) == 0x118, "OpenProtocol");
UEFI_STATIC_ASSERT (UEFI_OFFSET_OF (EFI_BOOT_SERVICES, LocateProtocol) == 0x140, "LocateProtocol");
UEFI_STATIC_ASSERT (UEFI_OFFSET_OF (EFI_BOOT_SERVICES, CopyMem) == 0x160, "CopyMem");
UEFI_STATIC_ASSERT (sizeof (EFI_BOOT_SERVICES) == 0x178, "boot-services table size");

/* There is no status to check, because a successful reset does not return. */
typedef VOID (EFIAPI *EFI_RESET_SYSTEM
) (IN EFI_RESET_TYPE ResetType, IN EFI_STATUS ResetStatus, IN UINTN DataSize, IN VOID *ResetData OPTIONAL);

/* Fourteen slots follow the header, giving 24 + 14 * 8 = 0x88 bytes. ResetSystem is the eleventh,
   at 0x18 + 10 * 8 = 0x68, and the ten placeholders before it keep it there. */
typedef struct {
  EFI_TABLE_HEADER   Hdr;
  EFI_UNUSED_SERVICE GetTime;
  EFI_UNUSED_SERVICE SetTime;
  EFI_UNUSED_SERVICE GetWakeupTime;
  EFI_UNUSED_SERVICE SetWakeupTime;
  EFI_UNUSED_SERVICE SetVirtualAddressMap;
  EFI_UNUSED_SERVICE ConvertPointer;
  EFI_UNUSED_SERVICE GetVariable;
  EFI_UNUSED_SERVICE GetNextVariableName;
  EFI_UNUSED_SERVICE SetVariable;
  EFI_UNUSED_SERVICE GetNextHighMonotonicCount;
  EFI_RESET_SYSTEM   ResetSystem;
  EFI_UNUSED_SERVICE UpdateCapsule;
  EFI_UNUSED_SERVICE QueryCapsuleCapabilities;
  EFI_UNUSED_SERVICE QueryVariableInfo;
} EFI_RUNTIME_SERVICES;

UEFI_STATIC_ASSERT (UEFI_OFFSET_OF (EFI_RUNTIME_SERVICES, ResetSystem) == 0x68, "ResetSystem");
UEFI_STATIC_ASSERT (sizeof (EFI_RUNTIME_SERVICES) == 0x88, "runtime-services table size");

typedef struct {
  EFI_TABLE_HEADER      Hdr;
  CHAR16               *FirmwareVendor;
  /* Four bytes of padding follow this 32-bit field, so ConsoleInHandle starts at 0x28 rather than
     0x24. Packing the structure would break every later offset. */
  UINT32                FirmwareRevision;
  EFI_HANDLE            ConsoleInHandle;
  VOID                 *ConIn;
  EFI_HANDLE            ConsoleOutHandle;
  VOID                 *ConOut;
  EFI_HANDLE            StandardErrorHandle;
  VOID                 *StdErr;
  EFI_RUNTIME_SERVICES *RuntimeServices;
  EFI_BOOT_SERVICES    *BootServices;
  /* Gives the number of entries in the array behind ConfigurationTable, which is untyped here and
     needs a cast before it can be walked. */
  UINTN                 NumberOfTableEntries;
  VOID                 *ConfigurationTable;
} EFI_SYSTEM_TABLE;

/* These offsets also confirm the padding after FirmwareRevision, since ConOut reaches 0x40 only
   with it. */
UEFI_STATIC_ASSERT (UEFI_OFFSET_OF (EFI_SYSTEM_TABLE, ConOut) == 0x40, "ConOut");
UEFI_STATIC_ASSERT (UEFI_OFFSET_OF (EFI_SYSTEM_TABLE, RuntimeServices) == 0x58, "RuntimeServices");
UEFI_STATIC_ASSERT (UEFI_OFFSET_OF (EFI_SYSTEM_TABLE, BootServices) == 0x60, "BootServices");
UEFI_STATIC_ASSERT (sizeof (EFI_SYSTEM_TABLE) == 0x78, "system table size");

/* The signature of an image's entry function. It must be EFIAPI, and the status it returns goes
   back to whoever started the image. */
typedef EFI_STATUS (EFIAPI *EFI_IMAGE_ENTRY_POINT) (IN EFI_HANDLE ImageHandle, IN EFI_SYSTEM_TABLE *SystemTable);

#endif
