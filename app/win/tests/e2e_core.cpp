// The measurement core's own answers for the end-to-end run, computed
// natively from what the program saved:
//
//   diagram                     the 47 landmarks' diagram positions, "x y" a line
//   measure REF W H X1 Y1 X2 Y2 the camera of the ".ref" file's points for a
//                               W x H picture, then both measures of the two
//                               picture points (origin lower left):
//                               "camera" and its 12 numbers, "offside D", "distance D"
//
// Exit status 1 when the file cannot be read or gives no camera, 2 on a bad
// command line.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "field/camera.h"
#include "field/field_model.h"
#include "field/measures.h"
#include "field/shell_view.h"

namespace {

int diagram() {
  fill_diagram_positions();
  for (const Point2& p : FieldModel.diagram_positions) std::printf("%.17g %.17g\n", p.x, p.y);
  return 0;
}

// The ".ref" text: count, five numbers a point, then the pitch's two dimensions.
bool readReferenceFile(const char* name) {
  FILE* file = std::fopen(name, "r");
  if (!file) return false;
  bool ok = std::fscanf(file, "%d", &ref_count) == 1 && ref_count >= 0 &&
            ref_count <= kMaxReferencePoints;
  for (int i = 0; ok && i < ref_count; ++i)
    ok = std::fscanf(file, "%lf %lf %lf %lf %lf", &ref_world[i].x, &ref_world[i].y, &ref_world[i].z,
                     &ref_image[i].x, &ref_image[i].y) == 5;
  ok = ok && std::fscanf(file, "%lf %lf", &FieldModel.field_width, &FieldModel.field_length) == 2;
  std::fclose(file);
  return ok;
}

int measure(char** argv) {
  if (!readReferenceFile(argv[0])) {
    std::fprintf(stderr, "cannot read %s\n", argv[0]);
    return 1;
  }
  build_field_model();
  // The principal point is the picture's centre, as the program draws it.
  drawn_width = std::atoi(argv[1]);
  drawn_height = std::atoi(argv[2]);
  if (!update_camera()) {
    std::fprintf(stderr, "no camera from %s\n", argv[0]);
    return 1;
  }
  const Point2 a{std::atof(argv[3]), std::atof(argv[4])};
  const Point2 b{std::atof(argv[5]), std::atof(argv[6])};
  std::printf("camera");
  for (double v : camera_matrix) std::printf(" %.17g", v);
  std::printf("\noffside %.17g\ndistance %.17g\n", goal_line_parallel_distance(a, b),
              field_distance(a, b));
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && std::strcmp(argv[1], "diagram") == 0) return diagram();
  if (argc == 9 && std::strcmp(argv[1], "measure") == 0) return measure(argv + 2);
  std::fprintf(stderr, "usage: e2e_core diagram | measure REF W H X1 Y1 X2 Y2\n");
  return 2;
}
