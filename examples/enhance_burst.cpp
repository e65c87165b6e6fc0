// A small host: enhances a burst, and writes the reference frame and the result side by side.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <vector>

#include <velmora/enhancement.h>

#include "frame.h"
#include "made_up_burst.h"

namespace {

using velmora::tools::read_picture;

constexpr char kUsage[] =
    "usage: enhance_burst [--zoom 1..16] [--strength 0..10] [--sharpen 0..35] [--iso N] "
    "[--output FILE.png] [FRAME...]";

struct Options {
  _tag_VKT_PARAM param{};
  float zoom = 1;
  std::string output = "enhanced.png";
  std::vector<std::string> frames;
};

float number(const std::string& text, float low, float high) {
  char* end = nullptr;
  const float value = std::strtof(text.c_str(), &end);
  // An empty text would otherwise pass as 0, and `*end` catches trailing characters, as in "2x".
  // The range test is written as a negation so that NaN fails it too.
  if (text.empty() || *end || !(value >= low && value <= high)) throw std::runtime_error(kUsage);
  return value;
}

Options parse(int argc, char** argv) {
  Options options;
  // The defaults come first, so that options overwrite them.
  VKT_GetDefaultParam(&options.param);
  for (int i = 1; i < argc; ++i) {
    const std::string word = argv[i];
    if (!word.starts_with("--")) {
      options.frames.push_back(word);
      continue;
    }
    // Every option takes a value, so this steps on to it and refuses an option that ends the line.
    if (++i == argc) throw std::runtime_error(kUsage);
    if (word == "--zoom") {
      options.zoom = number(argv[i], 1, 16);
    } else if (word == "--strength") {
      // The cast drops any fraction: 3.9 counts as 3.
      options.param.strength_level = static_cast<int>(number(argv[i], 0, 10));
    } else if (word == "--sharpen") {
      options.param.sharpen_level = static_cast<int>(number(argv[i], 0, 35));
    } else if (word == "--iso") {
      options.param.iso = number(argv[i], 0, 1e6);
    } else if (word == "--output") {
      options.output = argv[i];
    } else {
      throw std::runtime_error(kUsage);
    }
  }
  // enhance() has room for this many descriptors and does not check again.
  if (options.frames.size() > VKT_MAX_FRAMES) throw std::runtime_error("more than 12 frames");
  return options;
}

// At zoom 3, a frame of 4000 x 3000 gives a window of 1333 x 1000 with its corner at (1333, 1000).
// Since parse() keeps the zoom at 1 or more, the window never exceeds the frame.
__tag_rect centred_crop(int width, int height, float zoom) {
  const int crop_width = static_cast<int>(width / zoom + 0.5f);
  const int crop_height = static_cast<int>(height / zoom + 0.5f);
  const int left = (width - crop_width) / 2, top = (height - crop_height) / 2;
  return {left, top, left + crop_width, top + crop_height};
}

void check(int32_t result) {
  // The result code is the index, so the order must follow the library's codes, and a new code
  // needs an entry here.
  constexpr const char* kReasons[] = {"",
                                      "a system call failed",
                                      "the frames are empty or differ in size",
                                      "this size or zoom is not served",
                                      "out of memory",
                                      "out of memory",
                                      "cancelled"};
  if (result == VELMORA_OK) return;
  throw std::runtime_error("the library returned " + std::to_string(result) + ": " +
                           kReasons[result]);
}

// The part to copy into a camera. The call uses the frames up, and writes the index of the
// reference that it chose into `param`. A camera keeps its buffer and handle for the next burst.
void enhance(std::vector<Frame>& frames, Frame& result, _tag_VKT_PARAM& param) {
  // `input` holds pointers to these, so they have to live until the call returns.
  __tag_NOPX_OFFSCREEN descriptors[VKT_MAX_FRAMES];
  _tag_VKT_INPUTINFO input{static_cast<int32_t>(frames.size()), {}};
  for (int i = 0; i < input.frame_count; ++i) {
    descriptors[i] = frames[i].descriptor();
    input.frame[i] = &descriptors[i];
  }
  __tag_NOPX_OFFSCREEN output = result.descriptor();

  // This is 32 MiB and 6 bytes for each output pixel: 105,554,432 bytes for 4000 x 3000. The
  // size_t keeps the product from being computed in int. The library works inside this memory, so
  // it must outlive the handle.
  std::vector<char> memory((32 << 20) + size_t{6} * output.width * output.height);
  void* handle = nullptr;
  check(VKT_Init(memory.data(), static_cast<int32_t>(memory.size()), nullptr, nullptr, &handle));

  const auto start = std::chrono::steady_clock::now();
  const int32_t outcome = VKT_Enhancement(handle, &input, &output, &param, nullptr, nullptr);
  const std::chrono::duration<double, std::milli> time = std::chrono::steady_clock::now() - start;

  // The handle is released before the outcome is checked, because check() throws and would skip
  // the release.
  VKT_Uninit(&handle);
  check(outcome);
  std::printf("%d frames of %d x %d, reference %d, %.1f ms\n", input.frame_count, output.width,
              output.height, param.reference_index, time.count());
}

Picture side_by_side(const Picture& reference, const __tag_rect& crop, const Picture& result) {
  // Crop pixels for each result pixel. With a crop 1000 wide and a result 4000 wide it is 0.25, so
  // column 400 on the left samples 100 pixels into the crop. The left half is thus plain
  // interpolation of one frame, to compare with the result on the right.
  const float scale = static_cast<float>(crop.right - crop.left) / result.width;
  return draw(2 * result.width, result.height, [&](int x, int y) {
    return x < result.width ? sample(reference, crop.left + x * scale, crop.top + y * scale)
                            : sample(result, x - result.width, y);
  });
}

}  // namespace

int main(int argc, char** argv) try {
  Options options = parse(argc, argv);
  std::vector<Picture> burst;
  for (const std::string& path : options.frames) burst.push_back(read_picture(path, 3));
  if (burst.empty()) burst = make_up_burst(read_picture(DEMO_PHOTOGRAPH, 3));

  // Rounded down to even sides, as Frame does with each picture, so that the result matches the
  // first frame in size.
  const int width = burst[0].width & ~1, height = burst[0].height & ~1;
  // These are converted copies. The pictures in `burst` stay untouched when the call uses the
  // frames up.
  std::vector<Frame> frames(burst.begin(), burst.end());
  Frame result(width, height);
  options.param.crop = centred_crop(width, height, options.zoom);
  enhance(frames, result, options.param);

  // Made afresh from the picture, since the frame of that index has been used up. Going through
  // Frame gives it the same chroma loss and even size as the result.
  const Picture reference = Frame(burst[options.param.reference_index]).to_picture();
  write_png(options.output, side_by_side(reference, options.param.crop, result.to_picture()));
  std::printf("The reference frame and the result are in %s\n", options.output.c_str());
  return EXIT_SUCCESS;
} catch (const std::exception& error) {
  std::fprintf(stderr, "enhance_burst: %s\n", error.what());
  return EXIT_FAILURE;
}
