// Straight lines of the pitch markings in an edge map: the picture is cut
// into cells of dx x dy pixels, a line is fitted to the edge pixels of each
// cell, neighbouring cells whose lines continue each other share a label, one
// segment is fitted per label, and labels on one line are merged. A counting
// variant drives the search for the edge threshold.
// The working state is process-wide: one thread, not re-entrant.
#pragma once

#include <cstdint>
#include <vector>

// One straight segment in processing pixels. The finder sets the endpoints
// only; the other fields belong to the interpretation and the refinement.
struct DetectedLine {
  float x1 = 0.0f, y1 = 0.0f;  // start
  float x2 = 0.0f, y2 = 0.0f;  // end
  float dx = 0.0f, dy = 0.0f;  // x2 - x1, y2 - y1
  float len2 = 0.0f;           // dx^2 + dy^2
  float band = 0.0f;           // tolerance^2 x len2 (refinement)
  float x_lo = 0.0f, x_hi = 0.0f, y_lo = 0.0f, y_hi = 0.0f;  // search box (refinement)
  float k = 0.0f;              // (y1 + y2) x dx (refinement)
  uint8_t present = 0;         // 1 when the refinement found the line
};

// Edge pixels of one or more cells: coordinates and edge values.
struct PixelBuffer {
  std::vector<float> x;
  std::vector<float> y;
  std::vector<uint8_t> value;
  int size() const { return static_cast<int>(x.size()); }
  void clear() { x.clear(); y.clear(); value.clear(); }
};

// Lines the interpretation takes at most (the first ones, in label order).
constexpr int kMaxDetectedLines = 30;

// The cell's unit line direction (positive y component) when at least 5 of
// its pixels are edges and their scatter is Factor times longer than wide.
// Returns 1 with (ux, uy), or 0.
int fit_cell_line(const uint8_t* edges, int x0, int y0, float factor, float* ux, float* uy);

// The same over the edge pixels of two cells together, with no minimum count.
int fit_joint_cell_line(const uint8_t* edges, int ax, int ay, int bx, int by, float factor,
                        float* jx, float* jy);

// Appends the cell's non-zero pixels to the buffer.
void collect_cell_pixels(const uint8_t* edges, int x0, int y0, PixelBuffer* buffer);

// The segment of a line fitted to n points weighted by their values:
// segment[0..3] = x1, y1, x2, y2 (x1 <= x2).
void fit_line_to_pixels(const float* xs, const float* ys, const uint8_t* values, int n,
                        float segment[4]);

// 1 when the segment (x1, y1, x2, y2) lies along the unit direction u
// through point p: its own direction and the directions from p to both
// endpoints each within acos(sqrt(0.9959)) of u.
int segment_aligned(const float segment[4], float ux, float uy, float px, float py);

// The lines of the edge map with cells of dx x dy pixels, written to lines
// (resized to the count). Returns their number: 0 when fewer than 4 labels
// arise, and 0 for a cell size below 1.
int find_lines(const uint8_t* edges, int dx, int dy, float factor, std::vector<DetectedLine>* lines);

// The number of lines find_lines would report; writes no list.
int count_lines(const uint8_t* edges, int dx, int dy, float factor);

// The halves of find_lines and count_lines after the labelling; next_label
// is one past the last label created.
int extract_label_lines(const uint8_t* edges, const std::vector<int32_t>& grid, int next_label,
                        std::vector<DetectedLine>* lines);
int count_label_lines(const uint8_t* edges, const std::vector<int32_t>& grid, int next_label);

// The edge threshold in grey levels at which the line count is stable, or -2
// when no threshold gives more than 4 lines (also for a cell size below 1).
// Overwrites edge_map and the finder's working state.
int auto_log_threshold(const uint8_t* gray, int dx, int dy, float factor);
