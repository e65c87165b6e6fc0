/*
 * Builds a burst of noisy, slightly moved views of one scene, runs the enhancement on it and
 * judges the result against a fresh render. A Burst owns its images, and input() only points at
 * them, so the burst has to outlive the call. shows_window() renders two corners of the expected
 * output and compares them plane by plane.
 */
#include "support/burst.h"

#include "platform/arithmetic.h"

namespace velmora::test {

Burst::Burst(const BurstShape& shape) {
  // The fixed seed makes equal shapes give equal bursts; an added draw changes everything after
  // it.
  Random random(7);
  const Position centre{shape.width / 2.0, shape.height / 2.0};
  for (int i = 0; i < shape.count; ++i) {
    const double dx = random.uniform(-6, 6), dy = random.uniform(-6, 6);
    const double degrees = random.uniform(-0.2, 0.2);
    motions.push_back(i == 0 ? Homography{} : Homography::shake(dx, dy, degrees, centre));
    frames.emplace_back(shape.width, shape.height, shape.format, shape.padding * (i + 1));
    // render_scene() takes the map from image positions to the scene, which leads from frame i
    // back to frame 0, hence the inverse.
    render_scene(*frames[i], motions[i].inverse());
    add_noise(*frames[i], shape.sigma, random);
  }
}

_tag_VKT_INPUTINFO Burst::input() {
  _tag_VKT_INPUTINFO input{static_cast<int>(frames.size()), {}};
  for (int i = 0; i < input.frame_count; ++i) input.frame[i] = frames[i].get();
  return input;
}

_tag_VKT_PARAM default_param() {
  _tag_VKT_PARAM param;
  VKT_GetDefaultParam(&param);
  return param;
}

int enhance(void* handle, Burst& burst, TestImage& output, _tag_VKT_PARAM& param,
            const _tag_PROCESSCB* progress) {
  _tag_VKT_INPUTINFO input = burst.input();
  const _tag_PROCESSCB record = progress ? *progress : _tag_PROCESSCB{};
  return VKT_Enhancement(handle, &input, output.get(), &param, record.callback, record.user_data);
}

::testing::AssertionResult shows_window(const Image& output, const Rect& window) {
  constexpr double kMaxError = 14;
  // Output pixels per window pixel, rounded up: 640 across a window of 400 gives 2.
  const int zoom = divide_up(output.width, width_of(window));
  const int width = std::min(output.width, 120 * zoom) & ~1;
  const int height = std::min(output.height, 120 * zoom) & ~1;

  for (const auto& [left, top] :
       {std::pair{0, 0}, {output.width - width, output.height - height}}) {
    Homography to_scene = Homography::zoom(window, output.width, output.height);
    // Shifts the map so that pixel (0, 0) of ideal is the corner at (left, top). Both coordinates
    // are worked out before the map changes.
    const Position origin = to_scene({1.0 * left, 1.0 * top});
    to_scene.m[2] = origin.x;
    to_scene.m[5] = origin.y;
    const TestImage ideal(width, height, output.format);
    render_scene(*ideal, to_scene);

    const Planes corner(view_of(output, {left, top, left + width, top + height}));
    for (int i = 0; i < corner.count(); ++i) {
      // Packed bytes repeat their roles only every two pixels.
      const int across = zoom * (corner.layout().pixel_bytes == 2 ? 4 : corner.channels(i));
      // The crop leaves a margin of one step on each side, so the moved one stays inside ideal.
      const auto error = [&](int dx, int dy) {
        const Rect inner{across, zoom, corner[i].width - across, corner[i].height - zoom};
        const Rect moved{inner.left + dx, inner.top + dy, inner.right + dx, inner.bottom + dy};
        return rms_difference(corner[i].crop(inner), ideal.plane(i).crop(moved));
      };
      const double whole = rms_difference(corner[i], ideal.plane(i));
      const double moved =
          std::min({error(-across, 0), error(across, 0), error(0, -zoom), error(0, zoom)});
      // Both must hold: a small error overall, and a better fit in place than one step to any of
      // the four sides.
      if (whole < kMaxError && error(0, 0) < moved) continue;
      return ::testing::AssertionFailure()
             << "plane " << i << " from (" << left << ", " << top << ") is off by " << whole
             << ", and by " << moved << " from a moved scene";
    }
  }
  return ::testing::AssertionSuccess();
}

}  // namespace velmora::test
