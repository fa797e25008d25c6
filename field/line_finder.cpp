#include "field/line_finder.h"

#include <algorithm>
#include <cmath>

#include "field/edge_stage.h"

namespace {

// A cell holds a line only with this many edge pixels.
constexpr int kMinCellPixels = 5;
// Below this a scatter sum counts as zero.
constexpr float kTinyScatter = 1e-8f;
// cos of the largest angle between a cell's line and the joint line of the
// cell and a labelled neighbour (about 2.7 degrees).
constexpr float kJoinCos = 0.9989f;
// cos^2 of the largest angle of the merge test (about 3.7 degrees).
constexpr float kAlignCos2 = 0.9959f;
// A segment narrower than this in x is taken as vertical.
constexpr float kVerticalSpan = 2.0f;

// Working state of the last find_lines / count_lines run.
struct FinderState {
  int dx = 0;
  int dy = 0;
  int columns = 0;  // K: cells per row
  int rows = 0;     // R: cell rows
  std::vector<int32_t> label_grid;        // (rows + 1) x (columns + 2), row 0 and the side columns 0
  std::vector<int32_t> label_cell_count;  // cells per label
  std::vector<PixelBuffer> line_pixel_buffers;
  std::vector<DetectedLine> first_fits;
  std::vector<int> merged_into;           // per label line: output position, or -1
};
FinderState state;

int grid_stride() { return state.columns + 2; }

// Sums of the edge pixels of one cell, added to the running totals.
void cell_sums(const uint8_t* edges, int x0, int y0, int* n, long* sx, long* sy) {
  for (int y = y0; y < y0 + state.dy; ++y) {
    const uint8_t* row = edges + y * kPictureWidth;
    for (int x = x0; x < x0 + state.dx; ++x) {
      if (row[x] != 0) {
        ++*n;
        *sx += x;
        *sy += y;
      }
    }
  }
}

void cell_scatter(const uint8_t* edges, int x0, int y0, float mx, float my, float* sxx, float* syy,
                  float* sxy) {
  for (int y = y0; y < y0 + state.dy; ++y) {
    const uint8_t* row = edges + y * kPictureWidth;
    for (int x = x0; x < x0 + state.dx; ++x) {
      if (row[x] != 0) {
        const float ex = static_cast<float>(x) - mx;
        const float ey = static_cast<float>(y) - my;
        *sxx += ex * ex;
        *syy += ey * ey;
        *sxy += ex * ey;
      }
    }
  }
}

// Principal direction of the edge pixels of one or two cells (cells < 2
// means the second origin is ignored).
int fit_cells(const uint8_t* edges, const int* xs, const int* ys, int cells, int min_pixels,
              float factor, float* ux, float* uy) {
  int n = 0;
  long sx = 0;
  long sy = 0;
  for (int c = 0; c < cells; ++c) cell_sums(edges, xs[c], ys[c], &n, &sx, &sy);
  if (n < min_pixels || n == 0) return 0;
  const float mx = static_cast<float>(sx) / static_cast<float>(n);
  const float my = static_cast<float>(sy) / static_cast<float>(n);
  float sxx = 0.0f;
  float syy = 0.0f;
  float sxy = 0.0f;
  for (int c = 0; c < cells; ++c) cell_scatter(edges, xs[c], ys[c], mx, my, &sxx, &syy, &sxy);
  const float d = sxx - syy;
  const float disc = d * d + 4.0f * sxy * sxy;
  if (disc < kTinyScatter) return 0;
  const float s = std::sqrt(disc);
  // Larger eigenvalue at least factor times the smaller.
  if ((sxx + syy - s) * factor > sxx + syy + s) return 0;
  if (sxx < kTinyScatter) {
    *ux = 0.0f;
    *uy = 1.0f;
  } else if (syy < kTinyScatter) {
    *ux = 1.0f;
    *uy = 0.0f;
  } else if (std::fabs(sxy) < kTinyScatter) {
    *ux = d > 0.0f ? 1.0f : 0.0f;
    *uy = d > 0.0f ? 0.0f : 1.0f;
  } else {
    const float t = (s + d) / (2.0f * sxy);
    const float len = std::sqrt(t * t + 1.0f);
    *ux = t / len;
    *uy = 1.0f / len;
  }
  return 1;
}

// Labels the cells of the edge map; returns one past the last label, or 0
// for an unusable cell size.
int label_cells(const uint8_t* edges, int dx, int dy, float factor) {
  if (dx < 1 || dy < 1) return 0;
  state.dx = dx;
  state.dy = dy;
  state.columns = 0;
  while ((state.columns + 1) * dx < kPictureWidth - dx) ++state.columns;
  state.rows = 0;
  while ((state.rows + 1) * dy < kPictureHeight - dy) ++state.rows;
  const int stride = grid_stride();
  state.label_grid.assign(static_cast<size_t>(state.rows + 1) * stride, 0);
  state.label_cell_count.assign(1, 0);
  int next_label = 1;
  for (int j = 1; j <= state.rows; ++j) {
    for (int k = 1; k <= state.columns; ++k) {
      const int x = k * dx;
      const int y = j * dy;
      float ux = 0.0f;
      float uy = 0.0f;
      int32_t& cell = state.label_grid[j * stride + k];
      if (!fit_cell_line(edges, x, y, factor, &ux, &uy)) continue;
      // Upper-left only for lines leaning that way, upper-right likewise.
      struct Neighbour { int dk, dj; bool tried; };
      const Neighbour neighbours[4] = {
          {-1, -1, ux >= 0.0f}, {0, -1, true}, {1, -1, ux <= 0.0f}, {-1, 0, true}};
      int32_t label = 0;
      for (const Neighbour& nb : neighbours) {
        if (!nb.tried) continue;
        const int32_t other = state.label_grid[(j + nb.dj) * stride + k + nb.dk];
        if (other == 0) continue;
        float jx = 0.0f;
        float jy = 0.0f;
        if (fit_joint_cell_line(edges, x, y, x + nb.dk * dx, y + nb.dj * dy, factor, &jx, &jy) &&
            jx * ux + jy * uy > kJoinCos) {
          label = other;
          break;
        }
      }
      if (label == 0) {
        label = next_label++;
        state.label_cell_count.push_back(0);
      }
      cell = label;
      ++state.label_cell_count[label];
    }
  }
  return next_label;
}

// Fills one pixel buffer per label of two or more cells and its first fit;
// returns the number of such labels.
int gather_label_lines(const uint8_t* edges, const std::vector<int32_t>& grid, int next_label) {
  const int stride = grid_stride();
  int used = 0;
  state.first_fits.clear();
  for (int label = 1; label < next_label; ++label) {
    const int32_t cells = state.label_cell_count[label];
    if (cells <= 1) continue;
    if (static_cast<int>(state.line_pixel_buffers.size()) <= used) {
      state.line_pixel_buffers.emplace_back();
    }
    PixelBuffer& buffer = state.line_pixel_buffers[used++];
    buffer.clear();
    int visited = 0;
    for (int j = 1; j <= state.rows && visited < cells; ++j) {
      for (int k = 1; k <= state.columns && visited < cells; ++k) {
        if (grid[j * stride + k] != label) continue;
        collect_cell_pixels(edges, k * state.dx, j * state.dy, &buffer);
        ++visited;
      }
    }
    float seg[4];
    fit_line_to_pixels(buffer.x.data(), buffer.y.data(), buffer.value.data(), buffer.size(), seg);
    DetectedLine line;
    line.x1 = seg[0];
    line.y1 = seg[1];
    line.x2 = seg[2];
    line.y2 = seg[3];
    state.first_fits.push_back(line);
  }
  return used;
}

void append_buffer(PixelBuffer* to, PixelBuffer* from) {
  to->x.insert(to->x.end(), from->x.begin(), from->x.end());
  to->y.insert(to->y.end(), from->y.begin(), from->y.end());
  to->value.insert(to->value.end(), from->value.begin(), from->value.end());
  from->clear();
}

// Merges later lines that continue line i into its buffer; returns whether
// anything was appended. The tests use the first fits only.
bool merge_into(int i, int count, bool move_pixels) {
  const DetectedLine& a = state.first_fits[i];
  float ux = a.x2 - a.x1;
  float uy = a.y2 - a.y1;
  const float len = std::sqrt(ux * ux + uy * uy);
  if (len > 0.0f) {
    ux /= len;
    uy /= len;
  }
  const float mx = (a.x1 + a.x2) * 0.5f;
  const float my = (a.y1 + a.y2) * 0.5f;
  bool appended = false;
  for (int j = i + 1; j < count; ++j) {
    if (state.line_pixel_buffers[j].size() == 0) continue;
    const DetectedLine& b = state.first_fits[j];
    const float seg[4] = {b.x1, b.y1, b.x2, b.y2};
    if (!segment_aligned(seg, ux, uy, mx, my)) continue;
    if (move_pixels) {
      append_buffer(&state.line_pixel_buffers[i], &state.line_pixel_buffers[j]);
    } else {
      // Counting only: mark the buffer as taken without moving pixels.
      state.line_pixel_buffers[j].clear();
    }
    appended = true;
  }
  return appended;
}

}  // namespace

int fit_cell_line(const uint8_t* edges, int x0, int y0, float factor, float* ux, float* uy) {
  return fit_cells(edges, &x0, &y0, 1, kMinCellPixels, factor, ux, uy);
}

int fit_joint_cell_line(const uint8_t* edges, int ax, int ay, int bx, int by, float factor,
                        float* jx, float* jy) {
  const int xs[2] = {ax, bx};
  const int ys[2] = {ay, by};
  return fit_cells(edges, xs, ys, 2, 1, factor, jx, jy);
}

void collect_cell_pixels(const uint8_t* edges, int x0, int y0, PixelBuffer* buffer) {
  for (int y = y0; y < y0 + state.dy; ++y) {
    const uint8_t* row = edges + y * kPictureWidth;
    for (int x = x0; x < x0 + state.dx; ++x) {
      if (row[x] == 0) continue;
      buffer->x.push_back(static_cast<float>(x));
      buffer->y.push_back(static_cast<float>(y));
      buffer->value.push_back(row[x]);
    }
  }
}

void fit_line_to_pixels(const float* xs, const float* ys, const uint8_t* values, int n,
                        float segment[4]) {
  if (n <= 0) {
    std::fill(segment, segment + 4, 0.0f);
    return;
  }
  float minx = xs[0], maxx = xs[0], miny = ys[0], maxy = ys[0];
  for (int i = 1; i < n; ++i) {
    minx = std::min(minx, xs[i]);
    maxx = std::max(maxx, xs[i]);
    miny = std::min(miny, ys[i]);
    maxy = std::max(maxy, ys[i]);
  }
  if (maxx - minx < kVerticalSpan) {
    const float mid = (minx + maxx) * 0.5f;
    segment[0] = mid;
    segment[1] = miny;
    segment[2] = mid;
    segment[3] = maxy;
    return;
  }
  // Weighted least squares y = a x + b; the sums run in double so that long
  // buffers do not lose the difference of two large products.
  double w = 0.0, sx = 0.0, sy = 0.0, sxx = 0.0, sxy = 0.0;
  for (int i = 0; i < n; ++i) {
    const double v = values[i];
    w += v;
    sx += v * xs[i];
    sy += v * ys[i];
    sxx += v * xs[i] * xs[i];
    sxy += v * xs[i] * ys[i];
  }
  const float den = static_cast<float>(w * sxx - sx * sx);
  const float num = static_cast<float>(w * sxy - sx * sy);
  if (den == 0.0f || num == 0.0f) {
    segment[0] = minx;
    segment[1] = miny;
    segment[2] = maxx;
    segment[3] = maxy;
    return;
  }
  const float a = num / den;
  const float b = static_cast<float>((sy - a * sx) / w);
  float px[4] = {minx, maxx, (miny - b) / a, (maxy - b) / a};
  float py[4] = {a * minx + b, a * maxx + b, miny, maxy};
  // Insertion sort by x; equal x keep their order.
  for (int i = 1; i < 4; ++i) {
    for (int j = i; j > 0 && px[j] < px[j - 1]; --j) {
      std::swap(px[j], px[j - 1]);
      std::swap(py[j], py[j - 1]);
    }
  }
  segment[0] = px[1];
  segment[1] = py[1];
  segment[2] = px[2];
  segment[3] = py[2];
}

int segment_aligned(const float segment[4], float ux, float uy, float px, float py) {
  const float v[3][2] = {{segment[2] - segment[0], segment[3] - segment[1]},
                         {segment[0] - px, segment[1] - py},
                         {segment[2] - px, segment[3] - py}};
  for (const auto& e : v) {
    const float dot = e[0] * ux + e[1] * uy;
    if (dot * dot < kAlignCos2 * (e[0] * e[0] + e[1] * e[1])) return 0;
  }
  return 1;
}

int extract_label_lines(const uint8_t* edges, const std::vector<int32_t>& grid, int next_label,
                        std::vector<DetectedLine>* lines) {
  const int count = gather_label_lines(edges, grid, next_label);
  if (count == 0) return 0;
  std::vector<DetectedLine> out;
  for (int i = 0; i < count; ++i) {
    PixelBuffer& buffer = state.line_pixel_buffers[i];
    if (buffer.size() == 0) continue;
    DetectedLine line = state.first_fits[i];
    if (i + 1 < count && merge_into(i, count, true)) {
      float seg[4];
      fit_line_to_pixels(buffer.x.data(), buffer.y.data(), buffer.value.data(), buffer.size(), seg);
      line.x1 = seg[0];
      line.y1 = seg[1];
      line.x2 = seg[2];
      line.y2 = seg[3];
    }
    out.push_back(line);
  }
  // Only the endpoints are the finder's; keep the rest of existing records.
  const size_t n = out.size();
  lines->resize(n);
  for (size_t i = 0; i < n; ++i) {
    (*lines)[i].x1 = out[i].x1;
    (*lines)[i].y1 = out[i].y1;
    (*lines)[i].x2 = out[i].x2;
    (*lines)[i].y2 = out[i].y2;
  }
  return static_cast<int>(n);
}

int count_label_lines(const uint8_t* edges, const std::vector<int32_t>& grid, int next_label) {
  const int count = gather_label_lines(edges, grid, next_label);
  int n = 0;
  for (int i = 0; i < count; ++i) {
    if (state.line_pixel_buffers[i].size() == 0) continue;
    if (i + 1 < count) merge_into(i, count, false);
    ++n;
  }
  return n;
}

int find_lines(const uint8_t* edges, int dx, int dy, float factor, std::vector<DetectedLine>* lines) {
  const int next_label = label_cells(edges, dx, dy, factor);
  // Fewer than 4 labels created: nothing worth interpreting.
  if (next_label - 1 < 4) return 0;
  return extract_label_lines(edges, state.label_grid, next_label, lines);
}

int count_lines(const uint8_t* edges, int dx, int dy, float factor) {
  const int next_label = label_cells(edges, dx, dy, factor);
  if (next_label - 1 < 4) return 0;
  return count_label_lines(edges, state.label_grid, next_label);
}

int auto_log_threshold(const uint8_t* gray, int dx, int dy, float factor) {
  if (dx < 1 || dy < 1) return -2;
  static uint32_t smoothed[kPixelCount];
  smooth_binomial_3x3(gray, smoothed);
  const float top = log_response_max(smoothed);
  // Thresholds that gave 4 lines or fewer stay 0 and never count as stable.
  std::vector<int> table(static_cast<size_t>(top) + 2, 0);
  int first = -1;
  int last = -1;
  int best = 0;
  for (int t = 1; static_cast<float>(t) < top; ++t) {
    threshold_log_image(smoothed, edge_map, 16 * t);
    const int n = count_lines(edge_map, dx, dy, factor);
    if (n > 4) {
      table[t] = n;
      best = std::max(best, n);
      if (first == -1) {
        first = t;
      } else {
        last = t;
      }
    } else if (best > 4 && last != -1) {
      break;
    }
  }
  int r = first - 1;
  if (first >= last) return r;
  int m = 4;
  for (int t = first; t < last; ++t) {
    const int c = table[t];
    if (c > m && table[t + 1] == c) {
      m = c;
      r = t;
    } else if (c == m) {
      r = t;
    }
  }
  return r;
}
