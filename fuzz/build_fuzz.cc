// libFuzzer target: see check_build in build_properties.h for the property.
#include <cstdio>
#include <cstdlib>

#include "build_properties.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string failure = fuzz::check_build(data, size);
  if (!failure.empty()) {
    fprintf(stderr, "build property broken: %s\n", failure.c_str());
    abort();
  }
  return 0;
}
