// Text buffers for the highlighting tests.
#ifndef QRVN_TESTS_TEXT_BUFFER_SUPPORT_H
#define QRVN_TESTS_TEXT_BUFFER_SUPPORT_H

#include <cstring>
#include <memory>
#include <string>

#include "records.h"

namespace text_buffer {

// A buffer holding text, its bytes past p set to filler, so that a pass that
// reads beyond the text finds bytes that would change what it does.
inline std::unique_ptr<TextBuffer> make(const std::string& text, unsigned char filler) {
  auto buffer = std::make_unique<TextBuffer>();
  memset(buffer->text, filler, kTextCapacity);
  memcpy(buffer->text, text.data(), text.size());
  buffer->p = text.size();
  return buffer;
}

inline std::string contents(const TextBuffer& buffer) {
  return std::string(reinterpret_cast<const char*>(buffer.text), buffer.p);
}

}  // namespace text_buffer

#endif
