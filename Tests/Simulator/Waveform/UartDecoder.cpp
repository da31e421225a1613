#include "UartDecoder.h"

#include <cstdio>
#include <memory>

#include <sys/wait.h>

namespace test {

DecodedLine DecodeUartTx(const std::string &vcdPath, const DecoderSettings &settings) {
  // The dump reaches the decoder through a pipe: sigrok-cli takes about
  // twice as long over a dump of a hundred megabytes it opens by name.
  const std::string command =
      "cat '" + vcdPath +
      "' | sigrok-cli -I vcd:downsample=" + std::to_string(settings.downsample) +
      " -i - -P uart:rx=tx:format=hex:baudrate=" + std::to_string(settings.baud) +
      ":data_bits=" + std::to_string(settings.dataBits) + ":parity=" + settings.parity +
      ":stop_bits=" + settings.stopBits + " -A uart=rx-data:rx-warnings:rx-parity-err 2>&1";
  DecodedLine decoded;
  FILE *pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr)
    return decoded;
  std::string output;
  char chunk[4096];
  for (size_t got; (got = std::fread(chunk, 1, sizeof chunk, pipe)) > 0;)
    output.append(chunk, got);
  const int status = ::pclose(pipe);
  decoded.exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;

  // Each annotation is a line "uart-1: TEXT": two hex digits for a frame's
  // data, words for a warning or a parity error.
  const std::string prefix = "uart-1: ";
  size_t at = 0;
  while (at < output.size()) {
    size_t end = output.find('\n', at);
    if (end == std::string::npos)
      end = output.size();
    const std::string line = output.substr(at, end - at);
    at = end + 1;
    if (line.empty())
      continue;
    const std::string text = line.starts_with(prefix) ? line.substr(prefix.size()) : line;
    if (line.starts_with(prefix) && text.size() == 2 && std::isxdigit(text[0]) &&
        std::isxdigit(text[1])) {
      decoded.bytes.push_back(static_cast<char>(std::stoi(text, nullptr, 16)));
    } else {
      decoded.problems.push_back(text);
    }
  }
  return decoded;
}

} // namespace test
