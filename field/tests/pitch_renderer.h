// Test support: draws synthetic 320x240 pictures of a 105 x 68 m pitch seen
// by a known pinhole camera, in the processing picture's layout (RGB, row 0
// is the bottom row, y up): grass with mowing stripes, white markings of a
// chosen width in pixels, clutter above the horizon, and noise. A stadium
// adds what confuses a line finder in broadcast pictures: bright advertising
// boards round the pitch, a textured crowd beyond them, players, and blur.
// Header-only so that tests and benchmarks can include it without build
// changes.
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

// Boards, crowd and players; all off in a clean scene.
struct Stadium {
  bool boards = false;      // 1 m high, 4 m beyond the touch and goal lines
  bool crowd = false;       // everything beyond the boards and above the horizon
  int players = 0;          // 1.8 m figures on the left half
  double blur = 0.0;        // Gaussian blur, standard deviation in pixels
};

struct Scene {
  Camera camera;
  Stadium stadium;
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

// A fixed pseudo-random value in [0, 1) for an integer cell and a seed.
inline double cell_hash(long a, long b, uint64_t seed) {
  uint64_t h = seed * 0x9E3779B97F4A7C15ull ^ static_cast<uint64_t>(a) * 0xBF58476D1CE4E5B9ull ^
               static_cast<uint64_t>(b) * 0x94D049BB133111EBull;
  h ^= h >> 31;
  h *= 0xD6E9F8CC5C2F2D15ull;
  h ^= h >> 29;
  return static_cast<double>(h >> 11) / 9007199254740992.0;
}

// The boards stand on the rectangle 4 m outside the pitch lines.
constexpr double kBoardGap = 4, kBoardHeight = 1;
constexpr double kBoardX0 = -kBoardGap, kBoardX1 = 105 + kBoardGap;
constexpr double kBoardY0 = -kBoardGap, kBoardY1 = 68 + kBoardGap;

// Where a ray from the eye first meets a board: the distance along the ray
// (negative for none), the position along the boards (each side offset by
// its own thousand metres, so that their panels differ) and the height.
struct BoardHit {
  double t = -1, along = 0, z = 0;
};

inline BoardHit board_hit(const Vec3& eye, const Vec3& r) {
  BoardHit best;
  auto plane = [&](double at, double origin, double direction, bool across_x, double offset) {
    if (std::fabs(direction) < 1e-12) return;
    const double t = (at - origin) / direction;
    if (t <= 0 || (best.t > 0 && t >= best.t)) return;
    const Vec3 p = eye + t * r;
    const double s = across_x ? p.y : p.x;
    const double lo = across_x ? kBoardY0 : kBoardX0, hi = across_x ? kBoardY1 : kBoardX1;
    if (p.z < 0 || p.z > kBoardHeight || s < lo || s > hi) return;
    best = {t, s + offset, p.z};
  };
  plane(kBoardX0, eye.x, r.x, true, 1000);
  plane(kBoardX1, eye.x, r.x, true, 2000);
  plane(kBoardY0, eye.y, r.y, false, 3000);
  plane(kBoardY1, eye.y, r.y, false, 4000);
  return best;
}

// A board's colour: bright panels 6 m long, white along the top edge.
inline void board_colour(const BoardHit& b, uint64_t seed, double col[3]) {
  const long panel = static_cast<long>(std::floor(b.along / 6.0));
  for (int k = 0; k < 3; ++k) col[k] = b.z > 0.85 ? 235 : 110 + 145 * cell_hash(panel, k, seed);
}

// The crowd: blobs of 2 x 3 pixels, mostly dull, some bright.
inline void crowd_colour(int x, int y, uint64_t seed, double col[3]) {
  const double light = 30 + 170 * cell_hash(x / 2, y / 3, seed);
  for (int k = 0; k < 3; ++k) col[k] = light * (0.7 + 0.6 * cell_hash(x / 2 + 7919L * (k + 1), y / 3, seed));
}

// Figures: an ellipse in the picture between the feet and the head.
struct Figure {
  double u, v_feet, v_head, half_width;
  double shirt[3];
};

inline std::vector<Figure> place_figures(const Camera& cam, int count, uint64_t seed) {
  std::vector<Figure> out;
  Rng rng(seed ^ 0x5eed);
  for (int i = 0; i < count; ++i) {
    const Vec3 feet{60 * rng.uniform(), 68 * rng.uniform(), 0};
    const bool team_a = rng.uniform() < 0.5;
    double u, v, uh, vh, us, vs;
    if (!cam.project(feet, &u, &v) || !cam.project(feet + Vec3{0, 0, 1.8}, &uh, &vh) ||
        !cam.project(feet + 0.25 * cam.right(), &us, &vs)) {
      continue;
    }
    Figure f{u, v, vh, std::max(std::fabs(us - u), 0.8), {}};
    const double kit[2][3] = {{200, 30, 40}, {40, 60, 190}};
    for (int k = 0; k < 3; ++k) f.shirt[k] = kit[team_a ? 0 : 1][k];
    out.push_back(f);
  }
  return out;
}

// Separable Gaussian blur of an RGB picture, borders clamped.
inline void blur_picture(std::vector<double>& col, int W, int H, double sigma) {
  const int r = static_cast<int>(std::ceil(3 * sigma));
  std::vector<double> kernel(2 * r + 1);
  double sum = 0;
  for (int i = -r; i <= r; ++i) sum += kernel[i + r] = std::exp(-0.5 * i * i / (sigma * sigma));
  for (double& k : kernel) k /= sum;
  std::vector<double> tmp(col.size());
  for (int pass = 0; pass < 2; ++pass) {
    for (int y = 0; y < H; ++y) {
      for (int x = 0; x < W; ++x) {
        for (int c = 0; c < 3; ++c) {
          double acc = 0;
          for (int i = -r; i <= r; ++i) {
            const int xx = pass == 0 ? std::clamp(x + i, 0, W - 1) : x;
            const int yy = pass == 1 ? std::clamp(y + i, 0, H - 1) : y;
            acc += kernel[i + r] * col[3 * (yy * W + xx) + c];
          }
          tmp[3 * (y * W + x) + c] = acc;
        }
      }
    }
    col.swap(tmp);
  }
}

// The picture: 320 x 240 RGB, row 0 at the bottom.
inline std::vector<uint8_t> render(const Scene& sc) {
  const int W = 320, H = 240;
  const Camera& cam = sc.camera;
  const Stadium& st = sc.stadium;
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
  const std::vector<Figure> figures = place_figures(cam, st.players, sc.seed);
  std::vector<double> colour(3 * W * H);
  for (int y = 0; y < H; ++y) {
    for (int x = 0; x < W; ++x) {
      const Vec3 r = cam.ray(x, y);
      double* col = &colour[3 * (y * W + x)];
      const double t_ground = r.z < -1e-9 ? -cam.eye.z / r.z : -1;
      const Vec3 g = cam.eye + t_ground * r;
      // The stands rise behind the far boards; the near side stays grass.
      const bool inside = g.x >= kBoardX0 && g.x <= kBoardX1 && g.y <= kBoardY1;
      const BoardHit board = st.boards ? board_hit(cam.eye, r) : BoardHit{};
      bool ground = false;
      if (board.t > 0 && (t_ground < 0 || board.t < t_ground)) {
        board_colour(board, sc.seed, col);
      } else if (t_ground > 0 && (!st.crowd || inside)) {
        ground = true;
        const bool light = sc.stripes && (static_cast<long>(std::floor(g.x / 5.25)) & 1);
        col[0] = light ? 52 : 44;
        col[1] = light ? 128 : 116;
        col[2] = light ? 50 : 42;
      } else if (st.crowd) {
        crowd_colour(x, y, sc.seed, col);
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
        const double reach = width / 2 + 0.5;
        for (const Flat& s : flat) {
          if (x < std::min(s.ax, s.bx) - reach || x > std::max(s.ax, s.bx) + reach ||
              y < std::min(s.ay, s.by) - reach || y > std::max(s.ay, s.by) + reach) {
            continue;  // too far to cover the pixel
          }
          const double d = segment_distance(x, y, s.ax, s.ay, s.bx, s.by);
          cover = std::max(cover, std::clamp(width / 2 + 0.5 - d, 0.0, 1.0));
        }
        for (int k = 0; k < 3; ++k) col[k] = col[k] * (1 - cover) + 225 * cover;
      }
      for (const Figure& f : figures) {
        const double cy = 0.5 * (f.v_feet + f.v_head), ry = 0.5 * (f.v_head - f.v_feet);
        const double ex = (x - f.u) / f.half_width, ey = (y - cy) / ry;
        if (ex * ex + ey * ey > 1) continue;
        for (int k = 0; k < 3; ++k) col[k] = ey > 0 ? f.shirt[k] : 25;
      }
    }
  }
  if (st.blur > 0) blur_picture(colour, W, H, st.blur);
  for (int i = 0; i < 3 * W * H; ++i) rgb[i] = clamp_byte(colour[i] + sc.noise * rng.normal());
  return rgb;
}

}  // namespace pitch_test
