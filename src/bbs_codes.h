// The board codes the bulletins carry: a DOS board acted on them, and
// qvdb's screen and publish read them back from the bulletins.
#ifndef QRVN_BBS_CODES_H
#define QRVN_BBS_CODES_H

constexpr const char* kClearCode = "@CLS@";
constexpr const char* kMoreOnCode = "@MOREON@";
constexpr const char* kMoreOffCode = "@MOREOFF@";

#endif
