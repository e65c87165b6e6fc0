// Pictures in files, for the programs beside the library.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace velmora::tools {

// Rows without padding, of grey (1 channel) or RGB (3 channels) pixels.
struct Picture {
  Picture(int columns, int rows, int channel_count = 1)
      : width(columns),
        height(rows),
        channels(channel_count),
        samples(static_cast<size_t>(columns) * rows * channel_count) {}

  uint8_t& at(int x, int y, int channel = 0) { return samples[index(x, y) + channel]; }
  const uint8_t& at(int x, int y, int channel = 0) const { return samples[index(x, y) + channel]; }
  size_t index(int x, int y) const { return (static_cast<size_t>(y) * width + x) * channels; }

  int width;
  int height;
  int channels;
  std::vector<uint8_t> samples;
};

// Reads a PNG or a JPEG, converted to `channels`. Both functions throw std::runtime_error.
Picture read_picture(const std::string& path, int channels);
void write_png(const std::string& path, const Picture& picture);

}  // namespace velmora::tools
