// Trains the upscaler's filters: it reduces photographs, and fits the filters that bring them back.
// Run it through scripts/train.
#include <bit>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <string>

#include "filter_regression.h"
#include "picture_file.h"
#include "reduction.h"
#include "upscale/base_interpolation.h"
#include "upscale/handles.h"

using namespace velmora;
using namespace velmora::tools;

namespace {

constexpr const char* kPhotographs[] = {"astronaut.png", "brick.png",  "camera.png", "chelsea.png",
                                        "coffee.png",    "coins.png",  "grass.png",  "gravel.png",
                                        "ihc.png",       "rocket.jpg", "text.png"};
constexpr unsigned kOrientations = 8;

// Gaussian deviations, in pixels of the small picture. Training on the soft one would win on soft
// pictures and over-sharpen all others, so it only serves the evaluation.
constexpr double kCrispSigma = 0.3;
constexpr double kSoftSigma = 0.5;

// The library's enlargement of one picture, kept open so that its texture bitmap can be read.
class Enlargement {
 public:
  // `table` stands in for the library's filters. Without one, the library's own are used.
  Enlargement(Picture small, int factor, const int16_t* table = nullptr)
      : picture_(small.width * factor, small.height * factor) {
    void* handle = nullptr;
    expect_ok(VOR_InitOrvanth_nX(nullptr, &handle, VELMORA_FORMAT_GREY, small.width, small.height,
                                 picture_.width, picture_.height));
    record_.reset(static_cast<_tag_VOR_NX_HANDLE*>(handle));
    if (table) record_->table = table;
    source_ = describe(small);
    destination_ = describe(picture_);
    _tag_VOR_PARAM param{};
    expect_ok(VOR_Orvanth_nX(handle, &source_, &destination_, &param));
  }

  const Picture& picture() const { return picture_; }
  Plane<const uint8_t> texture() const { return record_->texture.plane(); }

  // Interpolates between the seeds once more, which undoes the learned filters.
  void undo_filters() {
    constexpr std::array kBaseStripes{Orvanth_2X_BaseStripe, Orvanth_3X_BaseStripe,
                                      Orvanth_4X_BaseStripe};
    const UpscaleRun run = record_->luma_run(source_, destination_);
    for (const BaseStep step : {BaseStep::kHorizontal, BaseStep::kVertical}) {
      kBaseStripes[run.factor - 2](run, 0, picture_.height, step);
    }
  }

 private:
  static Image describe(Picture& picture) {
    return grey_image({picture.samples.data(), picture.width, picture.height, picture.width});
  }

  static void expect_ok(int result) {
    if (result != VELMORA_OK) throw std::runtime_error("upscaler: " + std::to_string(result));
  }

  Picture picture_;
  Image source_;  // only its size outlives the constructor
  Image destination_;
  OwnedRecord<_tag_VOR_NX_HANDLE> record_;
};

// The cells that the library would filter, in every orientation and at every phase of the grid.
template <int kFactor>
FilterRegression<kFactor> examples_of(const Picture& photograph) {
  FilterRegression<kFactor> examples;
  // Two kinds of lens. A quarter turn keeps the kind and a mirroring changes it.
  const Picture blurred[] = {blur(photograph, cubic_kernel(kFactor)),
                             blur(photograph, gaussian_kernel(kCrispSigma * kFactor))};
  for (unsigned orientation = 0; orientation < kOrientations; ++orientation) {
    const Picture truth = orient(photograph, orientation);
    const Picture soft = orient(blurred[std::popcount(orientation) % 2], orientation);
    for (int phase = 0; phase < kFactor * kFactor; ++phase) {
      const int left = phase % kFactor, top = phase / kFactor;
      const Picture small = decimate(soft, kFactor, left, top);
      const Enlargement enlargement(small, kFactor);
      for (int y = kTextureMargin; y < small.height - kTextureMargin; ++y) {
        for_each_textured(enlargement.texture(), y, small.width - kTextureMargin, [&](int x) {
          examples.add_example(FilterBank<kFactor>::read_taps(&small.at(x, y), 1, small.width),
                               &truth.at(left + kFactor * x, top + kFactor * y), truth.width);
        });
      }
    }
  }
  return examples;
}

// Leaves out the frame of cells that is never filtered, whose share depends on the picture's size.
double squared_error(const Picture& picture, const Picture& truth, int factor) {
  const int frame = kTextureMargin * factor;
  double sum = 0;
  for (int y = frame; y < picture.height - frame; ++y) {
    for (int x = frame; x < picture.width - frame; ++x) {
      sum += std::pow(picture.at(x, y) - truth.at(x, y), 2);
    }
  }
  return sum;
}

// In dB, over the base interpolation.
double gain_on(const Picture& photograph, const Kernel& lens, int factor, const int16_t* table) {
  Enlargement enlargement(decimate(blur(photograph, lens), factor), factor, table);
  const double learned = squared_error(enlargement.picture(), photograph, factor);
  enlargement.undo_filters();
  return 10 * std::log10(squared_error(enlargement.picture(), photograph, factor) / learned);
}

template <int kFactor>
void evaluate(const std::vector<Picture>& photographs) {
  std::vector<FilterRegression<kFactor>> examples;
  examples.reserve(photographs.size());
  for (const Picture& photograph : photographs)
    examples.push_back(examples_of<kFactor>(photograph));

  const std::array lenses{gaussian_kernel(kCrispSigma * kFactor), cubic_kernel(kFactor),
                          gaussian_kernel(kSoftSigma * kFactor)};
  using Gains = std::array<double, 3>;
  const auto print = [](const char* name, const Gains& gains) {
    std::printf("%-14s %+6.2f %+6.2f %+6.2f\n", name, gains[0], gains[1], gains[2]);
  };

  std::printf("\n%dx, dB gained   crisp  cubic   soft\n", kFactor);
  Gains means{};
  for (size_t left_out = 0; left_out < photographs.size(); ++left_out) {
    FilterRegression<kFactor> others;
    for (size_t i = 0; i < examples.size(); ++i) {
      if (i != left_out) others.add_examples_of(examples[i]);
    }
    const std::vector<int16_t> table = others.table();
    Gains gains;
    for (size_t i = 0; i < lenses.size(); ++i) {
      gains[i] = gain_on(photographs[left_out], lenses[i], kFactor, table.data());
      means[i] += gains[i] / photographs.size();
    }
    print(kPhotographs[left_out], gains);
  }
  print("mean", means);
}

template <int kFactor>
void train(const std::vector<Picture>& photographs, const std::string& folder) {
  FilterRegression<kFactor> all;
  for (const Picture& photograph : photographs)
    all.add_examples_of(examples_of<kFactor>(photograph));
  const std::vector<int16_t> table = all.table();

  const std::string path = folder + "/filters_" + std::to_string(kFactor) + "x.bin";
  std::ofstream file(path, std::ios::binary);
  file.write(reinterpret_cast<const char*>(table.data()), table.size() * sizeof(int16_t));
  if (!file.flush()) throw std::runtime_error("cannot write " + path);
  std::printf("Wrote %s\n", path.c_str());
}

}  // namespace

int main(int argc, char** argv) try {
  if (argc != 3) {
    std::fprintf(stderr, "Usage: %s PHOTOGRAPH_FOLDER (TABLE_FOLDER | --evaluate)\n", argv[0]);
    return 2;
  }
  const std::string folder = argv[1], target = argv[2];
  std::vector<Picture> photographs;
  for (const char* name : kPhotographs) photographs.push_back(read_picture(folder + "/" + name, 1));

  if (target == "--evaluate") {
    evaluate<2>(photographs);
    evaluate<3>(photographs);
    evaluate<4>(photographs);
  } else {
    train<2>(photographs, target);
    train<3>(photographs, target);
    train<4>(photographs, target);
  }
  return 0;
} catch (const std::exception& error) {
  std::fprintf(stderr, "%s: %s\n", argv[0], error.what());
  return 1;
}
