// PNG pictures read for icons.

#include "fuzz_target.h"
#include "graphics/png.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto image = graphics::decode_png(fuzz::bytes(data, size));
  // Refused input is acceptable; only decoded pictures are checked.
  if (!image) return 0;
  // Sides must lie in 1..max_icon_side.
  fuzz::require(image->width >= 1 && image->width <= graphics::max_icon_side && image->height >= 1 &&
                    image->height <= graphics::max_icon_side,
                "a decoded picture has sides 1..8192");
  // Pixels are stored as four bytes each, so a 3x2 picture holds 24 bytes.
  fuzz::require(image->data.size() == std::size_t{image->width} * image->height * 4, "four bytes a pixel");
  // A decoded picture must re-encode, and decoding that result must give an equal image.
  const auto encoded = graphics::encode_png(*image);
  fuzz::require(encoded.has_value(), "a decoded picture encodes");
  const auto again = graphics::decode_png(*encoded);
  fuzz::require(again.has_value() && *again == *image, "an encoded picture decodes to the same pixels");
  return 0;
}

std::vector<std::string> fuzz_seeds() {
  std::vector<std::string> seeds;
  for (const auto& [width, height] : {std::pair{1u, 1u}, {3u, 2u}, {16u, 5u}}) {
    graphics::RgbaImage image{std::vector<std::uint8_t>(std::size_t{width} * height * 4), width, height};
    // Multiplying the index by 37 and keeping the low 8 bits gives a varied pattern; byte 7 is 259
    // mod 256, which is 3.
    for (std::size_t i = 0; i < image.data.size(); ++i) image.data[i] = static_cast<std::uint8_t>(i * 37);
    // A seed whose encoding fails is left out instead of aborting.
    if (auto png = graphics::encode_png(image)) seeds.push_back(*png);
  }
  return seeds;
}
