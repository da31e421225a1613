// The debug serial line of the bound machine: the bytes that left its debug
// UART, in order. Reading it lets virtual time pass until the transmitter
// is empty, as an observer at the far end of the cable would wait for the
// last frame.
#include "Platform/Host/HostSerial.h"

#include "Simulator/Binding.h"
#include "Simulator/Devices/Uart/Uart16550.h"

namespace host {

std::string SerialOutput() {
  sim::Uart16550 *uart = sim::Bound().debugUart;
  if (uart == nullptr)
    return {};
  uart->FinishTransmission();
  return uart->LineText();
}

void ClearSerialOutput() {
  if (sim::Uart16550 *uart = sim::Bound().debugUart) {
    uart->FinishTransmission();
    uart->ClearLineLog();
  }
}

} // namespace host
