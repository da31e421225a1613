# Debian 12 packages each part of the build needs.
# The simulator's real-mode processor is Unicorn; nasm assembles the 16-bit
# handlers that the host world runs on it. fv-insert reads and writes the
# LZMA streams of firmware images with liblzma. The host presets link with
# lld, which links the test programs in a third of the time ld takes.
HOST_PACKAGES=(cmake ninja-build g++ lld libgtest-dev libgmock-dev libbenchmark-dev nlohmann-json3-dev
  libunicorn-dev nasm liblzma-dev)
# What the host suites run besides the build: sigrok-cli decodes the serial
# line of the simulator's waveforms.
TEST_PACKAGES=(sigrok-cli)
# The firmware world (clang for x86-64 PE/COFF, lld-link, nasm) and its QEMU
# cases (q35 under TCG with Debian's OVMF; mtools for FAT images by hand;
# UEFIExtract of uefitool-cli reads the images with our files in OVMF's
# volume, a parser independent of fv-insert).
FIRMWARE_PACKAGES=(clang lld nasm qemu-system-x86 ovmf mtools uefitool-cli)
# Static checks of the freestanding code, and the formatter every C and C++
# file is held to.
TIDY_PACKAGES=(clang-tidy)
FORMAT_PACKAGES=(clang-format)
# The sanitizer and fuzzing builds (clang with its sanitizer and libFuzzer
# runtimes) and the seed archives of the fuzzing-service layout.
SANITIZER_PACKAGES=(clang libclang-rt-14-dev zip)
