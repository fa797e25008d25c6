// Laplacian-of-Gaussian edge stage on the 320x240 processing picture: a 3x3
// binomial smoothing of the green channel followed by the 5-point Laplacian,
// all in integers on fixed buffers. Row 0 is the first row in memory; the
// stage is symmetric and does not care which way up the picture is.
#pragma once

#include <cstdint>

constexpr int kPictureWidth = 320;
constexpr int kPictureHeight = 240;
constexpr int kPixelCount = kPictureWidth * kPictureHeight;
// Three bytes per pixel, red, green, blue.
constexpr int kPictureBytes = 3 * kPixelCount;

// Responses below one grey level (16 units of the response) never make an
// edge, whatever the threshold: a negative threshold must not turn dark
// lines into edges.
constexpr int kMinEdgeResponse = 16;

// The grey picture of the last green_channel call.
extern uint8_t gray_image[kPixelCount];
// The edge map shared by the finder and the threshold search: 0 for no edge,
// otherwise the edge strength 1..255.
extern uint8_t edge_map[kPixelCount];

// Fills gray_image with the green byte of every pixel of the picture
// (kPictureBytes bytes) and returns it; the next call overwrites it.
uint8_t* green_channel(const uint8_t* picture);

// S = 16 times the binomial-weighted mean of the grey values, borders
// mirrored (the row or column beyond the edge is the one next to it).
void smooth_binomial_3x3(const uint8_t* gray, uint32_t* out);

// Edge map of a picture at a threshold in response units (16 per grey level).
// Uses its own grey and smoothed buffers, never gray_image.
void build_edge_map(const uint8_t* picture, uint8_t* out, int32_t threshold);

// Edge map from a picture smoothed by smooth_binomial_3x3.
void threshold_log_image(const uint32_t* smoothed, uint8_t* out, int32_t threshold);

// The picture at half brightness with the interior pixels whose response is
// above the threshold painted white (kPictureBytes bytes out).
void make_log_preview(const uint8_t* picture, const uint32_t* smoothed, uint8_t* out,
                      int32_t threshold);

// Smallest and largest interior response in grey levels; min <= 0 <= max.
void log_response_range(const uint32_t* smoothed, float* min_out, float* max_out);

// Largest interior response in grey levels, at least 0.
float log_response_max(const uint32_t* smoothed);
