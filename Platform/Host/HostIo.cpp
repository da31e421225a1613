// Port and memory-mapped I/O of the host backend: every access goes to the
// buses of the bound machine. With nothing bound the machine has no devices
// at all: reads float to all ones and writes are lost.
#include <Platform/Platform.h>

#include "Simulator/Binding.h"
#include "Simulator/Devices/Bus.h"

namespace {

// Inlined, with the bus's read: a wait polls through here tens of
// thousands of times.
template <class T> [[gnu::always_inline]] inline T ReadFrom(sim::Bus *bus, uint64_t address) {
  if (bus == nullptr)
    return static_cast<T>(~T{0});
  return static_cast<T>(bus->Read(address, sizeof(T) * 8));
}

template <class T> void WriteTo(sim::Bus *bus, uint64_t address, T value) {
  if (bus != nullptr)
    bus->Write(address, sizeof(T) * 8, value);
}

} // namespace

extern "C" {

UINT8 PlatformIoRead8(UINT16 Port) {
  return ReadFrom<UINT8>(sim::Bound().ports, Port);
}
UINT16 PlatformIoRead16(UINT16 Port) {
  return ReadFrom<UINT16>(sim::Bound().ports, Port);
}
UINT32 PlatformIoRead32(UINT16 Port) {
  return ReadFrom<UINT32>(sim::Bound().ports, Port);
}
VOID PlatformIoWrite8(UINT16 Port, UINT8 Value) {
  WriteTo(sim::Bound().ports, Port, Value);
}
VOID PlatformIoWrite16(UINT16 Port, UINT16 Value) {
  WriteTo(sim::Bound().ports, Port, Value);
}
VOID PlatformIoWrite32(UINT16 Port, UINT32 Value) {
  WriteTo(sim::Bound().ports, Port, Value);
}

UINT8 PlatformMmioRead8(UINT64 Address) {
  return ReadFrom<UINT8>(sim::Bound().mmio, Address);
}
UINT16 PlatformMmioRead16(UINT64 Address) {
  return ReadFrom<UINT16>(sim::Bound().mmio, Address);
}
UINT32 PlatformMmioRead32(UINT64 Address) {
  return ReadFrom<UINT32>(sim::Bound().mmio, Address);
}
VOID PlatformMmioWrite8(UINT64 Address, UINT8 Value) {
  WriteTo(sim::Bound().mmio, Address, Value);
}
VOID PlatformMmioWrite16(UINT64 Address, UINT16 Value) {
  WriteTo(sim::Bound().mmio, Address, Value);
}
VOID PlatformMmioWrite32(UINT64 Address, UINT32 Value) {
  WriteTo(sim::Bound().mmio, Address, Value);
}

} // extern "C"
