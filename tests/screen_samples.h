// Bulletins that use every sequence and control byte the caller's screen
// knows, for the tests that compare what the page and the picture show.
#ifndef QRVN_TESTS_SCREEN_SAMPLES_H
#define QRVN_TESTS_SCREEN_SAMPLES_H

#include <string>

namespace samples {

// A board's notice written with every sequence: the screen clear and the
// @-codes, tabs, backspaces, every form of reset, bold and reverse video,
// each erase, the cursor moves with and without parameters, save and
// restore, a line that wraps, a lone CR, control glyphs, a lone ESC, a
// broken sequence, CP437 line drawing, and a SAUCE record without its
// Ctrl-Z after the trailer.
inline std::string every_sequence() {
  std::string record = "SAUCE00" + std::string("Harbor Notice") + std::string(108, ' ');
  return "\x1b[2J@CLS@@MOREON@\x1b[40m\x1b[3C\x1b[0;1;36mHarbor\tNotice\tDec 1987\r\n"
         "\x1b[0;36m\xc9\xcd\xcd\xcd\xbb\x1b[0;37;40m Fees\t$12.50\tpaid\b\b\b\bdue!\r\n"
         "\x1b[1;31mRed\x1b[mPlain\x1b[;32mGreen\x1b[1;mDefault\x1b[1;33;44mBright\x1b[0m\r\n"
         "\x1b[7mReverse\x1b[1mBold\x1b[31mRed\x1b[44mBlue\x1b[0m after\r\n"
         "\x1b[44mKeepErased\x1b[4D\x1b[1Kend\r\n"
         "Gone line\x1b[2K\x1b[6CKept\r\n"
         "Cut here\x1b[4D\x1b[K\x1b[0K!\r\n"
         "\x1b[sSaved\x1b[12;20HAt 12,20\x1b[uBack"
         "\x1b[BDown\x1b[AUp\x1b[5CFwd\x1b[0CGap\x1b[3DBk\r\n"
         "\x1b[1;32m" + std::string(85, 'w') + "\x1b[0m\r\n"
         "overwritten\rCR\r\n"
         "\x01\x02\x03\x04\x7f \x1b!lone \x1b[12\x05broken "
         "\xda\xc4\xbf\xb0\xb1\xb2\xdb \"caf\x82\"\a\r\n"
         "@MOREOFF@\r\n\x1b[0m255D" + record;
}

}  // namespace samples

#endif
