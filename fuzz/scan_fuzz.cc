// libFuzzer target: see check_scan in scan_properties.h for the property.
#include <cstdio>
#include <cstdlib>

#include "scan_properties.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string failure = fuzz::check_scan(data, size);
  if (!failure.empty()) {
    fprintf(stderr, "scan property broken: %s\n", failure.c_str());
    abort();
  }
  return 0;
}
