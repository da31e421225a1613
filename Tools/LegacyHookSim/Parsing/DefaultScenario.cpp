#include "Tools/LegacyHookSim/Parsing/DefaultScenario.h"

#include "Tools/LegacyHookSim/Parsing/ScenarioParser.h"

namespace lhs {

// As built: the UART in its reset state at COM1, CMOS 0x6F = 0 (115200
// bit/s), the Super I/O with both serial devices inactive, page 0 mapped by
// a closed 4 KiB entry. Two records arrive before the driver starts (one
// good, one for vector 0x20, which is out of the table's reach), two after
// (one hooks 0x1C again and so chains to the first). The runtime debug
// level lets the driver's messages through, not only its assertion reports.
std::string_view DefaultScenarioText() {
  return R"({
  "settings": { "PcdDebugRuntimeLevel": "0x80000000" },
  "machine": {
    "cmos": { "0x6F": 0 },
    "uart": { "state": "reset", "variant": "16550" },
    "superIo": { "present": true, "device2Activation": 0, "device3Activation": 0 },
    "pageZero": { "mapping": "4k", "entry": "0x0" }
  },
  "records": [
    { "when": "before", "number": "0x1C", "handler": "auto", "length": "0x30" },
    { "when": "before", "number": "0x20", "handler": "auto", "length": "0x30" },
    { "when": "after", "number": "0x1C", "handler": "auto", "length": "0x40" },
    { "when": "after", "number": "0x09", "handler": "auto", "length": "0x24" }
  ]
}
)";
}

Scenario DefaultScenario() {
  return ParseScenario(Json::parse(DefaultScenarioText()), "default");
}

} // namespace lhs
