#include "transliterate.h"

#include <unicode/translit.h>
#include <unicode/uscript.h>
#include <unicode/utypes.h>

#include <map>
#include <memory>

namespace {

// Spellings chosen here rather than by ICU: the typographic forms of
// quotes, dashes, ellipses and spaces, and what ICU leaves as it is.
struct Fixed {
  int from;
  int to;                // inclusive
  const char* spelling;  // ASCII, or a code point of the page written as UTF-8
};
constexpr Fixed kFixed[] = {
    {0x00A0, 0x00A0, " "},
    {0x2000, 0x200A, " "},
    {0x202F, 0x202F, " "},
    {0x205F, 0x205F, " "},
    {0x2010, 0x2015, "-"},
    {0x2212, 0x2212, "-"},
    {0x2018, 0x201B, "'"},
    {0x2032, 0x2032, "'"},
    {0x201C, 0x201F, "\""},
    {0x2033, 0x2033, "\""},
    {0x2026, 0x2026, "..."},
    {0x20AC, 0x20AC, "EUR"},
    {0x2022, 0x2022, "\xE2\x88\x99"},  // a bullet as the page's small dot, when it has one
    {0x2022, 0x2022, "*"},
};

// Letters of these scripts are romanised; symbols and marks common to all
// scripts are spelled when ICU knows a plain form. A character of any other
// script (Chinese, Arabic ...) has no spelling: a reader of the bulletin
// could not read its romanisation.
bool spellable_script(int u) {
  UErrorCode error = U_ZERO_ERROR;
  UScriptCode script = uscript_getScript(u, &error);
  if (U_FAILURE(error)) return false;
  return script == USCRIPT_LATIN || script == USCRIPT_GREEK || script == USCRIPT_CYRILLIC ||
         script == USCRIPT_COMMON || script == USCRIPT_INHERITED;
}

// Cyrillic by the BGN/PCGN rules (zh, kh, shch, ya: readable in plain
// letters), Greek and what else remains by ICU's general ones.
icu::Transliterator* romaniser() {
  static std::unique_ptr<icu::Transliterator> t = [] {
    UErrorCode error = U_ZERO_ERROR;
    std::unique_ptr<icu::Transliterator> made(icu::Transliterator::createInstance(
        "Russian-Latin/BGN; Any-Latin; NFC", UTRANS_FORWARD, error));
    if (U_FAILURE(error)) made.reset();
    return made;
  }();
  return t.get();
}

// Letters with diacritics as their base letters, ß as ss and so on.
icu::Transliterator* to_ascii() {
  static std::unique_ptr<icu::Transliterator> t = [] {
    UErrorCode error = U_ZERO_ERROR;
    std::unique_ptr<icu::Transliterator> made(
        icu::Transliterator::createInstance("Latin-ASCII", UTRANS_FORWARD, error));
    if (U_FAILURE(error)) made.reset();
    return made;
  }();
  return t.get();
}

// A decoded string's code points.
std::vector<int> code_points(const icu::UnicodeString& s) {
  std::vector<int> out;
  for (int32_t i = 0; i < s.length();) {
    UChar32 c = s.char32At(i);
    out.push_back(c);
    i += U16_LENGTH(c);
  }
  return out;
}

icu::UnicodeString from_code_points(const std::vector<int>& run) {
  icu::UnicodeString s;
  for (int u : run) s.append(static_cast<UChar32>(u));
  return s;
}

// Appends code point u in the page's bytes, or false. A control or line
// end would change the text's shape.
bool put(std::string& out, const CodePage& page, int u) {
  if (u < 0x20 || u == 0x7F) return false;
  int c = unicode_to_page(page, u);
  if (c < 0x20) return false;
  out += static_cast<char>(c);
  return true;
}

// The fixed spelling of u in the page, when the table has one the page
// can write.
bool fixed_spelling(int u, const CodePage& page, std::string& out) {
  for (const Fixed& f : kFixed) {
    if (u < f.from || u > f.to) continue;
    std::string spelled;
    const unsigned char* data = reinterpret_cast<const unsigned char*>(f.spelling);
    size_t size = std::char_traits<char>::length(f.spelling);
    bool all = true;
    for (size_t pos = 0; pos < size && all;) all = put(spelled, page, decode_utf8(data, size, pos));
    if (!all) continue;
    out += spelled;
    return true;
  }
  return false;
}

// One romanised code point in the page: as it is when the page holds it,
// otherwise in plain letters.
bool put_plain(std::string& out, const CodePage& page, int u) {
  if (put(out, page, u)) return true;
  if (fixed_spelling(u, page, out)) return true;
  icu::Transliterator* ascii = to_ascii();
  if (ascii == nullptr) return false;
  icu::UnicodeString s(static_cast<UChar32>(u));
  ascii->transliterate(s);
  std::string spelled;
  for (int v : code_points(s)) {
    if (v == u || !put(spelled, page, v)) return false;
  }
  out += spelled;
  return !spelled.empty() || u == 0x200B || u == 0xFEFF || u == 0x00AD;
}

// A stretch of letters to romanise as a whole (a word), as code points.
bool spell_letters(const std::vector<int>& run, const CodePage& page, std::string& out) {
  icu::Transliterator* roman = romaniser();
  if (roman == nullptr) return false;
  icu::UnicodeString s = from_code_points(run);
  roman->transliterate(s);
  std::string spelled;
  for (int v : code_points(s)) {
    if (!put_plain(spelled, page, v)) return false;
  }
  out += spelled;
  return true;
}

}  // namespace

namespace {
int windows_1252_meaning(int u);
}  // namespace

bool spell_run(const std::vector<int>& run, const CodePage& page, std::string& out,
               size_t& failed) {
  std::string spelled;
  std::vector<int> letters;  // waiting to be romanised together
  size_t letters_from = 0;
  auto flush = [&]() {
    if (letters.empty()) return true;
    if (!spell_letters(letters, page, spelled)) {
      // The first that has no spelling alone is the one to name.
      failed = letters_from;
      for (size_t k = 0; k < letters.size() && letters.size() > 1; ++k) {
        if (spell_character(letters[k], page).empty()) {
          failed = letters_from + k;
          break;
        }
      }
      return false;
    }
    letters.clear();
    return true;
  };
  for (size_t k = 0; k < run.size(); ++k) {
    int u = windows_1252_meaning(run[k]);
    std::string fixed;
    if (fixed_spelling(u, page, fixed)) {
      if (!flush()) return false;
      spelled += fixed;
      continue;
    }
    if (!spellable_script(u)) {
      if (!flush()) return false;
      failed = k;
      return false;
    }
    if (letters.empty()) letters_from = k;
    letters.push_back(u);
  }
  if (!flush()) return false;
  out += spelled;
  return true;
}

bool romanised_letter(int u) {
  return (u >= 0x0370 && u <= 0x03FF) || (u >= 0x1F00 && u <= 0x1FFF) ||
         (u >= 0x0400 && u <= 0x052F);
}

std::string spell_character(int u, const CodePage& page) {
  if (u < 0x80 || u > 0x10FFFF || (u >= 0xD800 && u <= 0xDFFF)) return "";
  if (unicode_to_page(page, u) >= 0x20 && u != 0xA0) return "";
  std::string out;
  size_t failed = 0;
  if (!spell_run({u}, page, out, failed)) return "";
  return out;
}

namespace {

// Windows-1252's characters for the bytes 0x80-0x9F (0 where it has none:
// Latin-1 then reads the byte as a C1 control, which a file encoded twice
// also holds).
constexpr int kWindows1252[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178,
};

// A C1 control in a text is a Windows-1252 character read as Latin-1 (0x92
// for a right quote): the character it stands for; any other u as it is.
int windows_1252_meaning(int u) {
  if (u >= 0x80 && u <= 0x9F && kWindows1252[u - 0x80] != 0) return kWindows1252[u - 0x80];
  return u;
}

// The byte that Windows-1252 or Latin-1 reads as code point u, or -1.
int single_byte(int u) {
  if (u >= 0x80 && u <= 0xFF) return u;
  for (int i = 0; i < 32; ++i) {
    if (kWindows1252[i] == u) return 0x80 + i;
  }
  return -1;
}

}  // namespace

size_t mojibake_length(const unsigned char* data, size_t pos, size_t end, int& original) {
  std::string bytes;
  size_t at = pos;
  for (int k = 0; k < 4 && at < end; ++k) {
    int b = single_byte(decode_utf8(data, end, at));
    if (b < 0) break;
    bytes += static_cast<char>(b);
    unsigned char lead = static_cast<unsigned char>(bytes[0]);
    if (lead < 0xC2 || lead > 0xF4) return 0;
    size_t length = lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    if (bytes.size() < length) continue;
    size_t read = 0;
    int u = decode_utf8(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), read);
    if (u < 0 || read != length) return 0;
    // What a file encoded twice shows: Latin letters, signs and punctuation.
    // Another character is the text as written (the Czech letters U-acute
    // and z-caron also read as UTF-8 for an Arabic letter).
    bool likely =
        (u >= 0xA0 && u <= 0x24F) || (u >= 0x2000 && u <= 0x206F) || u == 0x20AC || u == 0x2122;
    if (!likely) return 0;
    original = u;
    return at - pos;
  }
  return 0;
}
