// Collections of texts as a board's operator has them, made up by a small
// deterministic generator: board news, stories and quotations in UTF-8,
// with years, times, prices, phone numbers, typographic quotes, dashes,
// ellipses and non-breaking spaces, some texts beginning on their first
// line. The same count gives the same collection every time.
#ifndef QRVN_TESTS_COLLECTION_SUPPORT_H
#define QRVN_TESTS_COLLECTION_SUPPORT_H

#include <cstdint>
#include <string>
#include <vector>

namespace collection {

struct Random {
  uint64_t state;
  uint32_t next() {
    state = state * 6364136223846793005ull + 1442695040888963407ull;
    return static_cast<uint32_t>(state >> 33);
  }
  uint32_t below(uint32_t n) { return next() % n; }
  template <size_t N>
  const char* pick(const char* const (&words)[N]) {
    return words[below(static_cast<uint32_t>(N))];
  }
};

inline const char* const kTitles[] = {"BOARD NEWS",
                                      "A RECIPE FOR FISH SOUP",
                                      "THE LIGHTHOUSE KEEPER",
                                      "NOTES FROM THE SYSOP",
                                      "A DAY FOR FIRM DECISIONS",
                                      "THE OLD MILL",
                                      "QUOTATION OF THE NIGHT",
                                      "FROM THE MAILBAG"};
inline const char* const kPlain[] = {
    "The harbour was quiet when the boats came in.",
    "Nobody on the board remembers who started the tradition.",
    "She kept the letters in a tin box under the stairs.",
    "\u201cNever trust a modem that hums,\u201d said the sysop.",
    "It rained all week \u2014 the kind of rain that gets into everything\u2026",
    "The file area was tidied; old uploads went to the archive.",
    "He said \u2018perhaps\u2019 and meant no, as always.",
    "A door-to-door\u00a0salesman sold him a second doorbell.",
    "The mill wheel turned slowly \u2013 slower than last year.",
    "Callers are asked to keep their messages short and kind."};
inline const char* const kWithNumbers[] = {
    "The mill was built in %Y and burned down in %Y.",
    "Doors open at %T; the talk starts at %T sharp.",
    "Tickets cost \u00a3%P at the door, or %P pence in advance.",
    "Call the voice line on %N after %T.",
    "In %Y the board had %S callers a night \u2014 now it has %S.",
    "Simmer for %S minutes, then add %S potatoes and a pinch of salt.",
    "\u201cIn %Y we paid $%P for a 2400 baud modem,\u201d he wrote.",
    "Chapter %S begins on page %S\u2026 or so the index says."};

// Replaces %Y (a year), %T (a time), %P (a price), %N (a phone number) and
// %S (a small number).
inline std::string fill(Random& r, const std::string& pattern) {
  std::string out;
  for (size_t i = 0; i < pattern.size(); ++i) {
    if (pattern[i] != '%' || i + 1 == pattern.size()) {
      out += pattern[i];
      continue;
    }
    char kind = pattern[++i];
    if (kind == 'Y') out += std::to_string(1850 + r.below(176));
    if (kind == 'T')
      out += std::to_string(1 + r.below(12)) + ":" + std::to_string(10 + r.below(50));
    if (kind == 'P') out += std::to_string(r.below(20)) + "." + std::to_string(10 + r.below(90));
    if (kind == 'N') out += "555-0" + std::to_string(100 + r.below(900));
    if (kind == 'S') out += std::to_string(2 + r.below(40));
  }
  return out;
}

// `count` texts of about `size` bytes each, as a source's parts (each ends
// with a line end; one in six begins on its first line, the others with an
// empty line). About one text in three mentions numbers.
inline std::vector<std::string> texts(int count, size_t size = 400) {
  Random r{static_cast<uint64_t>(count) * 7919u + 17u};
  std::vector<std::string> out;
  for (int n = 0; n < count; ++n) {
    std::string text = r.below(6) == 0 ? "" : "\n";
    text += std::string("  ") + r.pick(kTitles) + "\n";
    bool numbers = r.below(3) == 0;
    // Lines wrapped before 72 bytes, as an editor wraps them.
    size_t line_start = text.size();
    while (text.size() < size) {
      std::string sentence =
          numbers && r.below(3) == 0 ? fill(r, r.pick(kWithNumbers)) : r.pick(kPlain);
      if (text.size() > line_start && text.size() - line_start + sentence.size() > 72) {
        text.back() = '\n';
        line_start = text.size();
      }
      text += sentence + " ";
      if (r.below(5) == 0) {
        text.back() = '\n';
        if (r.below(2) == 0) text += "\n";
        line_start = text.size();
      }
    }
    if (text.back() != '\n') text += "\n";
    out.push_back(text);
  }
  return out;
}

// `count` items of board news in which every text holds a date, a price,
// a phone number and a time: no one of them can stand in the low parts.
inline std::vector<std::string> numbered_news(int count) {
  Random r{static_cast<uint64_t>(count) * 104729u + 3u};
  std::vector<std::string> out;
  for (int n = 0; n < count; ++n) {
    out.push_back(fill(r,
                       "\n  BOARD NEWS\nOn %S May %Y the sysop said \u201cthe new node costs "
                       "$%P\u201d \u2014\ncall %N after %T pm\u2026\n"));
  }
  return out;
}

// Short texts without digits, as an operator adds them for the low parts.
inline const std::vector<std::string> kGreetings = {
    "\n  WELCOME\nWelcome to the board, caller. Be kind to one another.\n",
    "\n  QUOTATION\n\u201cA quiet harbour is a happy harbour,\u201d the keeper said.\n",
    "\n  GOOD NIGHT\nSleep well, and mind the modem.\n"};

// The texts as a source file: parts separated by lines holding a lone "%".
inline std::string source(const std::vector<std::string>& parts) {
  std::string out;
  for (size_t n = 0; n < parts.size(); ++n) {
    if (n > 0) out += "%\n";
    out += parts[n];
  }
  return out;
}

}  // namespace collection

#endif
