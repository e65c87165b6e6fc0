/*
 * Moves pictures between files and tightly packed samples through the stb libraries, turning their
 * failure results into exceptions.
 */
#include "picture_file.h"

#include <algorithm>
#include <memory>
#include <stdexcept>

#include <stb/stb_image.h>
#include <stb/stb_image_write.h>

namespace velmora::tools {

Picture read_picture(const std::string& path, int channels) {
  int width = 0, height = 0;
  // The owner releases the decoder's buffer even if building the picture throws. The buffer holds
  // `channels` samples per pixel whatever the file had, so the copy below fits.
  const std::unique_ptr<uint8_t, void (*)(void*)> samples(
      stbi_load(path.c_str(), &width, &height, nullptr, channels), stbi_image_free);
  if (!samples) throw std::runtime_error("cannot read " + path + ": " + stbi_failure_reason());
  Picture picture(width, height, channels);
  std::copy_n(samples.get(), picture.samples.size(), picture.samples.begin());
  return picture;
}

void write_png(const std::string& path, const Picture& picture) {
  if (!stbi_write_png(path.c_str(), picture.width, picture.height, picture.channels,
                      picture.samples.data(), picture.width * picture.channels)) {
    throw std::runtime_error("cannot write " + path);
  }
}

}  // namespace velmora::tools
