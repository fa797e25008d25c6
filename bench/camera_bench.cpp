// The camera computation from reference points: the linear estimate with
// goal-post tops, and the ground-homography path of ground-only clicks,
// each followed by the position search and the refined camera.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "field/camera.h"
#include "field/field_model.h"
#include "field/shell_view.h"

namespace {

struct Scene {
  std::vector<Point3> world;
  std::vector<Point2> image;
};

// The landmarks of the left end as a side camera 30 m back and 14 m up
// shows them in a 1280x720 picture, with a fixed +-1.5 px click pattern.
Scene left_end_scene(bool with_post_tops) {
  FieldModel.field_width = 105.0;
  FieldModel.field_length = 68.0;
  build_field_model();
  drawn_width = 1280;
  drawn_height = 720;
  const Point3 c = {51, -30, 14}, t = {18, 34, 0};
  const double f = 1100;
  Point3 d = {t.x - c.x, t.y - c.y, t.z - c.z};
  const double dl = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
  d = {d.x / dl, d.y / dl, d.z / dl};
  Point3 r = {d.y, -d.x, 0};  // d x z
  const double rl = std::sqrt(r.x * r.x + r.y * r.y);
  r = {r.x / rl, r.y / rl, 0};
  const Point3 u = {r.y * d.z - r.z * d.y, r.z * d.x - r.x * d.z, r.x * d.y - r.y * d.x};
  Scene s;
  const int indices[] = {3, 4, 5, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26};
  int k = 0;
  for (int i : indices) {
    const Point3 p = FieldModel.landmarks[i];
    if (!with_post_tops && p.z != 0.0) continue;
    const Point3 q = {p.x - c.x, p.y - c.y, p.z - c.z};
    const double w = q.x * d.x + q.y * d.y + q.z * d.z;
    const double jitter = (k++ % 3 - 1) * 1.5;
    s.world.push_back(p);
    s.image.push_back({640 + f * (q.x * r.x + q.y * r.y + q.z * r.z) / w + jitter,
                       360 + f * (q.x * u.x + q.y * u.y + q.z * u.z) / w - jitter});
  }
  return s;
}

void run(benchmark::State& state, bool with_post_tops) {
  const Scene s = left_end_scene(with_post_tops);
  const int n = static_cast<int>(s.world.size());
  if (compute_camera(n, s.world.data(), s.image.data(), camera_matrix, refined_camera_matrix) != 1) {
    state.SkipWithError("no camera from the scene");
    return;
  }
  for (auto _ : state) {
    const int ok = compute_camera(n, s.world.data(), s.image.data(), camera_matrix,
                                  refined_camera_matrix);
    benchmark::DoNotOptimize(ok);
    benchmark::DoNotOptimize(camera_matrix);
  }
  state.counters["points"] = n;
}

void BM_ComputeCameraWithPostTops(benchmark::State& state) { run(state, true); }
void BM_ComputeCameraGroundOnly(benchmark::State& state) { run(state, false); }

}  // namespace

BENCHMARK(BM_ComputeCameraWithPostTops);
BENCHMARK(BM_ComputeCameraGroundOnly);
