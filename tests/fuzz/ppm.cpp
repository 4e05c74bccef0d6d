// Frame dumps converted to PNG for a report archive.

#include <string>

#include "fuzz_target.h"
#include "graphics/png.h"
#include "report/ppm.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto png = report::ppm_to_png(fuzz::bytes(data, size));
  if (!png) return 0;
  // libpng reads the picture back; sides past the icon reader's bound are left unread.
  const auto image = graphics::decode_png(*png);
  if (!image) {
    const auto side = [&](std::size_t at) {
      std::uint32_t value = 0;
      for (std::size_t i = 0; i < 4; ++i) value = value << 8 | static_cast<unsigned char>((*png)[at + i]);
      return value;
    };
    fuzz::require(side(16) > graphics::max_icon_side || side(20) > graphics::max_icon_side,
                  "a converted frame decodes");
    return 0;
  }
  std::string rgb;
  rgb.reserve(std::size_t{image->width} * image->height * 3);
  for (std::size_t i = 0; i < image->data.size(); i += 4) {
    fuzz::require(image->data[i + 3] == 255, "frames are opaque");
    rgb.append(reinterpret_cast<const char*>(&image->data[i]), 3);
  }
  // The same pixels as a plain PPM convert to the same bytes: the PNG holds exactly the frame.
  const std::string plain =
      "P6\n" + std::to_string(image->width) + " " + std::to_string(image->height) + "\n255\n" + rgb;
  fuzz::require(report::ppm_to_png(plain) == png, "the decoded pixels are the frame's");
  return 0;
}

std::vector<std::string> fuzz_seeds() {
  return {
      std::string("P6\n# made by the game\n2 1\n255 ") + "\x10\x20\x30\x11\x1f\xff",
      std::string("P6 1\t3\r255\n") + "abcdefghi" + "extra",
      "P3\n1 1\n255\n1 2 3\n",
      "P6\n2 1\n65535\n123456789012",
  };
}
