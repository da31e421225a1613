// The UART protocol decoder of sigrok-cli run on a Value Change Dump: an
// independent reader of the line, which knows nothing of our model.
#pragma once

#include <string>
#include <vector>

namespace test {

struct DecodedLine {
  std::string bytes;                 // the data of every frame, in order
  std::vector<std::string> problems; // frame and parity errors, other warnings
  int exitStatus = -1;
};

struct DecoderSettings {
  unsigned baud = 115200;
  // Keeps one sample in `downsample` of the 1 GHz rate a 1 ns time scale
  // gives, so that a long run fits; 100 samples a bit and more are plenty.
  unsigned downsample = 100;
  unsigned dataBits = 8;
  std::string parity = "none"; // as the decoder names it: odd, even, zero, one
  std::string stopBits = "1.0";
};

// The dump must hold 1-bit signals alone: the decoder's VCD input reads
// nothing at all from a file that also holds vectors.
DecodedLine DecodeUartTx(const std::string &vcdPath, const DecoderSettings &settings);

} // namespace test
