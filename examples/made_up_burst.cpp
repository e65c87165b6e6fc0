/*
 * Simulates a hand-held burst by sampling one photograph again for each frame, with a small random
 * shift and turn. The ball is placed in the photograph's coordinates before sampling, so it shakes
 * with the scene and also moves on its own.
 */
#include "made_up_burst.h"

#include <algorithm>
#include <cmath>
#include <random>

namespace {

constexpr int kFrames = 6;
constexpr int kBlurredFrame = 2;
constexpr float kNoise = 8;  // in each of red, green and blue; about 5 in the luma
constexpr int kMargin = 16;  // of the photograph, for the shake to move in
constexpr Colour kBall{40, 110, 220};
constexpr float kBallRadius = 16;

// The photograph with the ball where it is in this frame.
Colour scene_at(const Picture& photograph, int frame, float x, float y) {
  const float distance = std::hypot(x - (60 + 22 * frame), y - (330 + 4 * frame));
  // Full cover up to 15 pixels from the centre, none from 16, and a soft edge between.
  const float cover = std::clamp(kBallRadius - distance, 0.0f, 1.0f);
  Colour colour = sample(photograph, x, y);
  for (int i = 0; i < 3; ++i) colour[i] += cover * (kBall[i] - colour[i]);
  return colour;
}

}  // namespace

std::vector<Picture> make_up_burst(const Picture& photograph) {
  // The fixed seed makes every run produce the same burst.
  std::mt19937 random(1);
  std::uniform_real_distribution<float> shift(-4, 4), turn(-0.003f, 0.003f);
  std::normal_distribution<float> noise(0, kNoise);

  std::vector<Picture> burst;
  for (int frame = 0; frame < kFrames; ++frame) {
    const float left = kMargin + shift(random), top = kMargin + shift(random), angle = turn(random);
    const int smear = frame == kBlurredFrame ? 10 : 1;
    const auto shoot = [&](int x, int y) {
      // Noise is added once per pixel, outside the smear, so the blurred frame is as noisy as the
      // others.
      Colour sum{noise(random), noise(random), noise(random)};
      for (int step = 0; step < smear; ++step) {
        // Halving the position doubles the size. The ten steps of the blurred frame form a
        // diagonal streak.
        const Colour colour = scene_at(photograph, frame, left + (x + step - angle * y) / 2,
                                       top + (y + step + angle * x) / 2);
        for (int i = 0; i < 3; ++i) sum[i] += colour[i] / smear;
      }
      return sum;
    };
    burst.push_back(
        draw(2 * (photograph.width - 2 * kMargin), 2 * (photograph.height - 2 * kMargin), shoot));
  }
  return burst;
}
