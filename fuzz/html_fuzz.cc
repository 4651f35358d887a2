// libFuzzer target: see check_html in html_properties.h for the property.
#include <cstdio>
#include <cstdlib>

#include "html_properties.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string failure = fuzz::check_html(data, size);
  if (!failure.empty()) {
    fprintf(stderr, "html property broken: %s\n", failure.c_str());
    abort();
  }
  return 0;
}
