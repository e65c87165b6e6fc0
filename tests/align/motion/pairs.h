// Point pairs under a known motion, and the distance between two models.
#pragma once

#include <algorithm>
#include <cmath>

#include "align/motion/model.h"
#include "support/random.h"
#include "support/scene.h"

namespace velmora::test {

inline const ivx::Size kImage{4000, 3000};
inline const Homography kShake = Homography::shake(7.5, -4.25, 0.2, {2000, 1500});
inline const Homography kTilt{{1.002, 0.001, 6, -0.002, 0.999, -9, 4e-7, -3e-7, 1}};

// Appends pairs that start anywhere in `area`, and end `noise` pixels or so from where they should.
inline void scatter(PointPairs& pairs, int count, const Homography& motion, double noise = 0,
                    ivx::Rect area = {{}, kImage}) {
  Random random(pairs.size() + 1);
  for (int i = 0; i < count; ++i) {
    const int x = random.between(0, area.width - 1), y = random.between(0, area.height - 1);
    const ivx::Point2f from(area.x + x, area.y + y);
    const Position to = motion({from.x, from.y});
    const double dx = noise * random.normal(), dy = noise * random.normal();
    pairs.add(from, ivx::Point2f(to.x + dx, to.y + dy));
  }
}

inline PointPairs scattered(int count, const Homography& motion, double noise = 0) {
  PointPairs pairs;
  scatter(pairs, count, motion, noise);
  return pairs;
}

// Nine values of any type, as a 3 x 3 matrix or as one row of a layer.
inline Homography homography_in(const ivx::Mat& values) {
  Homography result;
  values.reshape(1, 1).convertTo(ivx::Mat(1, kModelValues, CV_64F, result.m.data()), CV_64F);
  return result;
}

// The farthest that the two send a corner of the area apart; infinite if either is not finite.
inline double gap(const Homography& a, const Homography& b, ivx::Rect area = {{}, kImage}) {
  double largest = 0;
  for (const double x : {area.x, area.x + area.width}) {
    for (const double y : {area.y, area.y + area.height}) {
      const Position p = a({x, y}), q = b({x, y});
      const double distance = std::hypot(p.x - q.x, p.y - q.y);
      largest = std::isnan(distance) ? INFINITY : std::max(largest, distance);
    }
  }
  return largest;
}

}  // namespace velmora::test
