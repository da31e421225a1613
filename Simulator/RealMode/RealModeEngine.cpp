/*
 * Wraps the Unicorn C API for a 16-bit x86 guest. The constructor opens the engine and maps
 * memory, the memory and register methods move state in and out, and hooks added before Run are
 * what observe and stop it. Failed calls become exceptions through Check, except in Run, which
 * hands its error code back for the caller to judge. Hook handles are kept so that the destructor
 * can remove them.
 */
#include "Simulator/RealMode/RealModeEngine.h"

#include <stdexcept>
#include <string>

#include <unicorn/unicorn.h>

namespace sim {
namespace {

// Unicorn's identifiers, in the order of Register.
constexpr int kEngineRegisters[kRegisterCount] = {
    UC_X86_REG_AX, UC_X86_REG_BX, UC_X86_REG_CX, UC_X86_REG_DX, UC_X86_REG_SI,
    UC_X86_REG_DI, UC_X86_REG_BP, UC_X86_REG_DS, UC_X86_REG_ES, UC_X86_REG_FLAGS};

void Check(uc_err error, const char *what) {
  if (error != UC_ERR_OK)
    throw std::runtime_error(std::string("real-mode engine: ") + what + ": " + uc_strerror(error));
}

uint16_t ReadRegister(uc_engine *engine, int id) {
  uint16_t value = 0;
  Check(uc_reg_read(engine, id, &value), "register read");
  return value;
}

void WriteRegister(uc_engine *engine, int id, uint16_t value) {
  Check(uc_reg_write(engine, id, &value), "register write");
}

} // namespace

RealModeEngine::RealModeEngine(uint32_t readOnlyFrom) {
  Check(uc_open(UC_ARCH_X86, UC_MODE_16, &engine_), "open");
  // Unicorn maps whole 4 KiB pages and refuses an empty mapping, so readOnlyFrom must be a nonzero
  // multiple of 0x1000. For 0xC0000 this maps 768 KiB writable and the remaining 256 KiB
  // read-only.
  Check(uc_mem_map(engine_, 0, readOnlyFrom, UC_PROT_ALL), "map low memory");
  if (readOnlyFrom < kMemorySize) {
    Check(
        uc_mem_map(engine_, readOnlyFrom, kMemorySize - readOnlyFrom, UC_PROT_READ | UC_PROT_EXEC),
        "map read-only memory");
  }
}

RealModeEngine::~RealModeEngine() {
  // The hooks belong to the engine, so they are removed while it is still open.
  for (size_t hook : hooks_)
    uc_hook_del(engine_, hook);
  uc_close(engine_);
}

void RealModeEngine::WriteMemory(uint32_t address, std::span<const uint8_t> bytes) {
  // uc_mem_write is not held back by page protection, so the host can fill the read-only part that
  // guest writes cannot change.
  Check(uc_mem_write(engine_, address, bytes.data(), bytes.size()), "memory write");
}

std::vector<uint8_t> RealModeEngine::ReadMemory(uint32_t address, size_t length) {
  std::vector<uint8_t> bytes(length);
  // The range must be mapped throughout; a read reaching past 1 MiB throws.
  Check(uc_mem_read(engine_, address, bytes.data(), length), "memory read");
  return bytes;
}

uint16_t RealModeEngine::Read16(uint32_t address) {
  const std::vector<uint8_t> bytes = ReadMemory(address, 2);
  // Low byte first, as x86 stores words: bytes 0x34, 0x12 give 0x1234.
  return static_cast<uint16_t>(bytes[0] | bytes[1] << 8);
}

void RealModeEngine::Write16(uint32_t address, uint16_t value) {
  const uint8_t bytes[2] = {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8)};
  WriteMemory(address, bytes);
}

uint16_t RealModeEngine::Get(Register r) {
  // The enum value is the index into kEngineRegisters, so the two orders must change together.
  return ReadRegister(engine_, kEngineRegisters[static_cast<size_t>(r)]);
}

void RealModeEngine::Set(Register r, uint16_t value) {
  WriteRegister(engine_, kEngineRegisters[static_cast<size_t>(r)], value);
}

RealModeRegisters RealModeEngine::Registers() {
  RealModeRegisters registers;
  // Covers only the registers in the table; CS, IP, SS and SP have to be read separately.
  for (size_t i = 0; i < kRegisterCount; ++i)
    registers.values[i] = ReadRegister(engine_, kEngineRegisters[i]);
  return registers;
}

void RealModeEngine::SetRegisters(const RealModeRegisters &registers) {
  for (size_t i = 0; i < kRegisterCount; ++i)
    WriteRegister(engine_, kEngineRegisters[i], registers.values[i]);
}

// Inside a code hook Unicorn reports EIP as the linear address of the
// instruction; outside hooks and in the interrupt hook it is the offset.
// Callers of CodeAddress are the latter.
RealModeAddress RealModeEngine::CodeAddress() {
  return {ReadRegister(engine_, UC_X86_REG_CS), ReadRegister(engine_, UC_X86_REG_IP)};
}

void RealModeEngine::SetCodeAddress(RealModeAddress address) {
  WriteRegister(engine_, UC_X86_REG_CS, address.segment);
  WriteRegister(engine_, UC_X86_REG_IP, address.offset);
}

RealModeAddress RealModeEngine::StackAddress() {
  return {ReadRegister(engine_, UC_X86_REG_SS), ReadRegister(engine_, UC_X86_REG_SP)};
}

void RealModeEngine::SetStackAddress(RealModeAddress address) {
  WriteRegister(engine_, UC_X86_REG_SS, address.segment);
  WriteRegister(engine_, UC_X86_REG_SP, address.offset);
}

uint16_t RealModeEngine::CodeSegment() {
  return ReadRegister(engine_, UC_X86_REG_CS);
}

RealModeAddress RealModeEngine::InCodeSegment(uint32_t linear) {
  const uint16_t segment = CodeSegment();
  // The subtraction is cut to 16 bits: with CS 0xF000, linear 0xFE05B becomes F000:E05B. The pair
  // leads back to the same linear address only if that lies within 64 KiB above the segment's
  // base.
  return {segment, static_cast<uint16_t>(linear - uint32_t{segment} * 16)};
}

int RealModeEngine::Run() {
  // uc_emu_start takes a linear address, so CS:IP must be set beforehand and is combined here.
  const RealModeAddress start = CodeAddress();
  // No end address and no count: the hooks decide where the run ends.
  return uc_emu_start(engine_, start.Linear(), UINT64_MAX, 0, 0);
}

const char *RealModeEngine::ErrorText(int error) {
  return uc_strerror(static_cast<uc_err>(error));
}

void RealModeEngine::Stop() {
  uc_emu_stop(engine_);
}

void RealModeEngine::AddHook(int kind, void *callback, void *context) {
  uc_hook hook = 0;
  // A begin of 1 above an end of 0 is Unicorn's way of asking for all addresses.
  Check(uc_hook_add(engine_, &hook, kind, callback, context, 1, 0), "hook");
  hooks_.push_back(hook);
}

void RealModeEngine::AddInstructionHook(int instruction, void *callback, void *context) {
  uc_hook hook = 0;
  // UC_HOOK_INSN takes the instruction's identifier as an extra trailing argument, which is why it
  // cannot go through AddHook.
  Check(uc_hook_add(engine_, &hook, UC_HOOK_INSN, callback, context, 1, 0, instruction), "hook");
  hooks_.push_back(hook);
}

} // namespace sim
