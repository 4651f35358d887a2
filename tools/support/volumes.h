// The three volumes of a database and the head-record flags that put each
// in play, as qrvn's part selection draws from them.
#ifndef QVDB_VOLUMES_H
#define QVDB_VOLUMES_H

#include <cstdint>

// A volume: the consecutive parts first to last that one flag puts in play.
struct Volume {
  int16_t first;
  int16_t last;
};

constexpr int kVolumeCount = 3;
constexpr Volume kVolumes[kVolumeCount] = {{1, 174}, {175, 317}, {318, 455}};
// The QRVN.CFG field of each volume; qrvn's option "-" + flag puts that
// volume out of play.
constexpr const char* kVolumeFlags[kVolumeCount] = {"pel", "xvor", "dkam"};

#endif
