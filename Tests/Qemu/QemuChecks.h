// What the QEMU cases read off the serial logs of a boot.
#pragma once

#include <string>
#include <vector>

#include "QemuBoot.h"

namespace test {

// Matches of the regular expression `pattern` in `text`.
size_t Count(const std::string &text, const std::string &pattern);

// The application ran to its end and every check in it held.
void ExpectPassed(const BootResult &boot);

// The copy addresses the provider handed out, in call order, as segments.
std::vector<std::string> CopySegments(const std::string &com2);

// The three messages of one installed record, as the driver sends them.
std::string InstallMessages(const std::string &vector, const std::string &segment);

} // namespace test
