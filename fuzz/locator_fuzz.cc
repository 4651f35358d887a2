// libFuzzer target: see check_locator in properties.h for the property.
#include <cstdio>
#include <cstdlib>

#include "properties.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string failure = fuzz::check_locator(data, size);
  if (!failure.empty()) {
    fprintf(stderr, "locator property broken: %s\n", failure.c_str());
    abort();
  }
  return 0;
}
