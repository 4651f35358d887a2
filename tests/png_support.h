// PNG pictures as RGB pixels for the tests (libpng's simplified reader),
// and the colours of the character cells on them.
#ifndef QRVN_TESTS_PNG_SUPPORT_H
#define QRVN_TESTS_PNG_SUPPORT_H

#include <png.h>

#include <cstdint>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

namespace png {

struct Rgb {
  int r = 0, g = 0, b = 0;
  bool operator==(const Rgb& o) const { return r == o.r && g == o.g && b == o.b; }
  bool operator<(const Rgb& o) const { return r != o.r ? r < o.r : g != o.g ? g < o.g : b < o.b; }
};

inline int distance(const Rgb& a, const Rgb& b) {
  int d = std::abs(a.r - b.r);
  d = std::max(d, std::abs(a.g - b.g));
  return std::max(d, std::abs(a.b - b.b));
}

inline std::string hex(const Rgb& c) {
  char s[8];
  snprintf(s, sizeof s, "#%02x%02x%02x", c.r, c.g, c.b);
  return s;
}

struct Picture {
  int width = 0;
  int height = 0;
  std::vector<unsigned char> pixels;  // RGB, row by row
  std::string error;

  Rgb at(int x, int y) const {
    size_t i = (static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)) * 3;
    return {pixels[i], pixels[i + 1], pixels[i + 2]};
  }
};

inline Picture read(const std::string& bytes) {
  Picture picture;
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size())) {
    picture.error = image.message;
    return picture;
  }
  image.format = PNG_FORMAT_RGB;
  picture.pixels.resize(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, picture.pixels.data(), 0, nullptr)) {
    picture.error = image.message;
    picture.pixels.clear();
    return picture;
  }
  picture.width = static_cast<int>(image.width);
  picture.height = static_cast<int>(image.height);
  return picture;
}

// A rectangle of pixels, [x0, x1) by [y0, y1), clipped to the picture.
struct Area {
  int x0, y0, x1, y1;
};

// The most frequent colour in the area: the background of a text cell.
inline Rgb most_frequent(const Picture& p, Area a) {
  std::map<Rgb, int> counts;
  for (int y = std::max(a.y0, 0); y < std::min(a.y1, p.height); ++y) {
    for (int x = std::max(a.x0, 0); x < std::min(a.x1, p.width); ++x) ++counts[p.at(x, y)];
  }
  Rgb best;
  int most = -1;
  for (const auto& [colour, n] : counts) {
    if (n > most) {
      most = n;
      best = colour;
    }
  }
  return best;
}

// The pixel of the area farthest from the background: the ink of the
// characters drawn there, whatever the smoothing of their edges.
inline Rgb ink(const Picture& p, Area a, const Rgb& background) {
  Rgb best = background;
  int far = -1;
  for (int y = std::max(a.y0, 0); y < std::min(a.y1, p.height); ++y) {
    for (int x = std::max(a.x0, 0); x < std::min(a.x1, p.width); ++x) {
      int d = distance(p.at(x, y), background);
      if (d > far) {
        far = d;
        best = p.at(x, y);
      }
    }
  }
  return best;
}

// Every colour in the area other than the background.
inline std::map<Rgb, int> inks(const Picture& p, Area a, const Rgb& background) {
  std::map<Rgb, int> counts;
  for (int y = std::max(a.y0, 0); y < std::min(a.y1, p.height); ++y) {
    for (int x = std::max(a.x0, 0); x < std::min(a.x1, p.width); ++x) {
      if (!(p.at(x, y) == background)) ++counts[p.at(x, y)];
    }
  }
  return counts;
}

}  // namespace png

#endif
