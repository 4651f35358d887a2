// libFuzzer target: see check_publish in publish_properties.h for the property.
#include <cstdio>
#include <cstdlib>

#include "publish_properties.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string failure = fuzz::check_publish(data, size);
  if (!failure.empty()) {
    fprintf(stderr, "publish property broken: %s\n", failure.c_str());
    abort();
  }
  return 0;
}
