// Test support: draws synthetic 320x240 pictures of a 105 x 68 m pitch seen
// by a known pinhole camera, in the processing picture's layout (RGB, row 0
// is the bottom row, y up): grass with mowing stripes, white markings of a
// chosen width in pixels, clutter above the horizon, and noise. Header-only
// so that tests and benchmarks can include it without build changes.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace pitch_test {

struct Vec3 {
  double x = 0, y = 0, z = 0;
};
inline Vec3 operator-(Vec3 a, Vec3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
inline Vec3 operator+(Vec3 a, Vec3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
inline Vec3 operator*(double k, Vec3 a) { return {k * a.x, k * a.y, k * a.z}; }
inline double dot(Vec3 a, Vec3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline Vec3 cross(Vec3 a, Vec3 b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
inline Vec3 unit(Vec3 a) { return (1.0 / std::sqrt(dot(a, a))) * a; }

// A pinhole camera at `eye` looking at `target` with square pixels, the
// principal point at the centre of a width x height picture, y up, no roll.
struct Camera {
  Vec3 eye;
  Vec3 target;
  double focal = 400;  // pixels of the picture it projects into
  double cx = 160, cy = 120;
  Vec3 view() const { return unit(target - eye); }
  Vec3 right() const { return unit(cross(view(), Vec3{0, 0, 1})); }
  Vec3 up() const { return cross(right(), view()); }
  // False when the point is not in front of the camera.
  bool project(Vec3 p, double* u, double* v) const {
    const Vec3 q = p - eye;
    const double depth = dot(q, view());
    if (depth <= 1e-6) return false;
    *u = cx + focal * dot(q, right()) / depth;
    *v = cy + focal * dot(q, up()) / depth;
    return true;
  }
  // The ray through pixel centre (u, v).
  Vec3 ray(double u, double v) const {
    return view() + ((u - cx) / focal) * right() + ((v - cy) / focal) * up();
  }
};

struct Segment {
  Vec3 a, b;
};

// Every marking of the pitch as straight pieces (arcs as short chords).
inline std::vector<Segment> pitch_markings(double W = 105, double L = 68) {
  std::vector<Segment> s;
  auto line = [&](double x1, double y1, double x2, double y2) {
    s.push_back({{x1, y1, 0}, {x2, y2, 0}});
  };
  auto arc = [&](double cx, double cy, double r, double a0, double a1) {
    const int n = 24;
    for (int i = 0; i < n; ++i) {
      const double t0 = a0 + (a1 - a0) * i / n, t1 = a0 + (a1 - a0) * (i + 1) / n;
      line(cx + r * std::cos(t0), cy + r * std::sin(t0), cx + r * std::cos(t1), cy + r * std::sin(t1));
    }
  };
  const double c = L / 2;
  line(0, 0, W, 0);
  line(0, L, W, L);
  line(0, 0, 0, L);
  line(W, 0, W, L);
  line(W / 2, 0, W / 2, L);
  arc(W / 2, c, 9.15, 0, 2 * M_PI);
  for (int end = 0; end < 2; ++end) {
    const double g = end == 0 ? 0 : W, s1 = end == 0 ? 1 : -1;
    line(g, c - 20.16, g + s1 * 16.5, c - 20.16);
    line(g + s1 * 16.5, c - 20.16, g + s1 * 16.5, c + 20.16);
    line(g + s1 * 16.5, c + 20.16, g, c + 20.16);
    line(g, c - 9.16, g + s1 * 5.5, c - 9.16);
    line(g + s1 * 5.5, c - 9.16, g + s1 * 5.5, c + 9.16);
    line(g + s1 * 5.5, c + 9.16, g, c + 9.16);
    // The penalty arc outside the area: 9.15 m about the mark, beyond 16.5 m.
    const double mark = g + s1 * 11, half = std::acos(5.5 / 9.15);
    if (end == 0) {
      arc(mark, c, 9.15, -half, half);
    } else {
      arc(mark, c, 9.15, M_PI - half, M_PI + half);
    }
  }
  return s;
}

// Small deterministic generator (the same pictures on every platform).
struct Rng {
  uint64_t state;
  explicit Rng(uint64_t seed) : state(seed * 6364136223846793005ull + 1442695040888963407ull) {}
  uint32_t next() {
    state = state * 6364136223846793005ull + 1442695040888963407ull;
    return static_cast<uint32_t>(state >> 33);
  }
  double uniform() { return (next() + 0.5) / 2147483648.0; }
  double normal() {
    const double a = uniform(), b = uniform();
    return std::sqrt(-2 * std::log(a)) * std::cos(2 * M_PI * b);
  }
};

struct Scene {
  Camera camera;
  double line_width_near = 3.0;  // marking width in pixels at the bottom row
  double line_width_far = 1.5;   // at the horizon or the top row
  double noise = 3.0;            // grey levels (standard deviation)
  bool markings = true;
  bool clutter = true;
  bool stripes = true;
  uint64_t seed = 1;
};

inline uint8_t clamp_byte(double v) { return static_cast<uint8_t>(std::clamp(v + 0.5, 0.0, 255.0)); }

// Distance from (px, py) to the segment (ax, ay)-(bx, by).
inline double segment_distance(double px, double py, double ax, double ay, double bx, double by) {
  const double dx = bx - ax, dy = by - ay, l2 = dx * dx + dy * dy;
  double t = l2 > 0 ? ((px - ax) * dx + (py - ay) * dy) / l2 : 0;
  t = std::clamp(t, 0.0, 1.0);
  const double ex = px - (ax + t * dx), ey = py - (ay + t * dy);
  return std::sqrt(ex * ex + ey * ey);
}

// Clips a ground segment to the part at least `near` in front of the camera.
inline bool clip_front(const Camera& cam, Segment* s, double near = 0.5) {
  const double da = dot(s->a - cam.eye, cam.view()), db = dot(s->b - cam.eye, cam.view());
  if (da < near && db < near) return false;
  if (da < near) s->a = s->a + ((near - da) / (db - da)) * (s->b - s->a);
  if (db < near) s->b = s->b + ((near - db) / (da - db)) * (s->a - s->b);
  return true;
}

// The picture: 320 x 240 RGB, row 0 at the bottom.
inline std::vector<uint8_t> render(const Scene& sc) {
  const int W = 320, H = 240;
  const Camera& cam = sc.camera;
  std::vector<uint8_t> rgb(3 * W * H);
  Rng rng(sc.seed);
  // Projected markings.
  struct Flat {
    double ax, ay, bx, by;
  };
  std::vector<Flat> flat;
  if (sc.markings) {
    for (Segment s : pitch_markings()) {
      if (!clip_front(cam, &s)) continue;
      double ax, ay, bx, by;
      if (cam.project(s.a, &ax, &ay) && cam.project(s.b, &bx, &by)) flat.push_back({ax, ay, bx, by});
    }
  }
  // Clutter blocks above the horizon (stands, boards), fixed per seed.
  struct Block {
    int x0, x1;
    double grey[3];
  };
  std::vector<Block> blocks;
  for (int x = 0; x < W;) {
    const int w = 4 + static_cast<int>(rng.uniform() * 20);
    blocks.push_back({x, x + w, {40 + 200 * rng.uniform(), 40 + 200 * rng.uniform(), 40 + 200 * rng.uniform()}});
    x += w;
  }
  for (int y = 0; y < H; ++y) {
    for (int x = 0; x < W; ++x) {
      const Vec3 r = cam.ray(x, y);
      double col[3];
      const bool ground = r.z < -1e-9;
      double gx = 0;
      if (ground) {
        const double t = -cam.eye.z / r.z;
        gx = cam.eye.x + t * r.x;
        const bool light = sc.stripes && (static_cast<long>(std::floor(gx / 5.25)) & 1);
        col[0] = light ? 52 : 44;
        col[1] = light ? 128 : 116;
        col[2] = light ? 50 : 42;
      } else if (sc.clutter) {
        const int band = (y / 6) & 1;
        const Block* b = &blocks[0];
        for (const Block& bl : blocks) {
          if (x >= bl.x0 && x < bl.x1) b = &bl;
        }
        for (int k = 0; k < 3; ++k) col[k] = b->grey[k] * (band ? 0.8 : 1.0);
      } else {
        col[0] = col[1] = col[2] = 90;
      }
      if (ground && !flat.empty()) {
        const double f = std::clamp(static_cast<double>(y) / H, 0.0, 1.0);
        const double width = sc.line_width_near + (sc.line_width_far - sc.line_width_near) * f;
        double cover = 0;
        for (const Flat& s : flat) {
          const double d = segment_distance(x, y, s.ax, s.ay, s.bx, s.by);
          cover = std::max(cover, std::clamp(width / 2 + 0.5 - d, 0.0, 1.0));
        }
        for (int k = 0; k < 3; ++k) col[k] = col[k] * (1 - cover) + 225 * cover;
      }
      const int i = 3 * (y * W + x);
      for (int k = 0; k < 3; ++k) rgb[i + k] = clamp_byte(col[k] + sc.noise * rng.normal());
    }
  }
  return rgb;
}

}  // namespace pitch_test
