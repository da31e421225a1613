// image-size: prints the size report of each PE32+ image named.
//
//   image-size IMAGE.efi...
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <vector>

#include "SizeReport.h"

int main(int argc, char **argv) {
  if (argc < 2) {
    std::cerr << "usage: image-size IMAGE.efi...\n";
    return 2;
  }
  for (int i = 1; i < argc; ++i) {
    const std::filesystem::path path = argv[i];
    std::ifstream in(path, std::ios::binary);
    if (!in) {
      std::cerr << "image-size: cannot read " << path.string() << '\n';
      return 2;
    }
    try {
      const pe::Image image(std::vector<uint8_t>{std::istreambuf_iterator<char>(in), {}});
      std::cout << imagesize::Report(path.filename().string(), image);
    } catch (const pe::FormatError &error) {
      std::cerr << "image-size: " << path.string() << ": " << error.what() << '\n';
      return 2;
    }
  }
  return 0;
}
