#include "qvdb_locate.h"

#include <algorithm>
#include <memory>

#include "locator.h"
#include "records.h"

Extraction extract_part(DosReader& reader, int16_t number) {
  Extraction out;
  out.found = find_part_start(reader, number);
  if (!out.found) return out;
  out.start = dos_tell(reader);
  // The stream sees every character copied, the text buffer stops at
  // its capacity; reading drops every CR, so the CRs in the stream are the
  // ones its LF conversion added.
  std::string copied;
  auto writer = std::make_unique<DosWriter>();
  dos_writer_open_memory(*writer, &copied);
  TextSinks sinks{nullptr, false, writer.get()};
  out.ended = copy_part_text(reader, number, sinks);
  if (out.ended) out.stop = dos_tell(reader);
  dos_flush(*writer);
  copied.erase(std::remove(copied.begin(), copied.end(), '\r'), copied.end());
  out.text = std::move(copied);
  return out;
}
