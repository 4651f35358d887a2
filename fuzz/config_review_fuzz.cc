// libFuzzer target: see check_config_review in config_review_properties.h
// for the property.
#include <cstdio>
#include <cstdlib>

#include "config_review_properties.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string failure = fuzz::check_config_review(data, size);
  if (!failure.empty()) {
    fprintf(stderr, "config_review property broken: %s\n", failure.c_str());
    abort();
  }
  return 0;
}
