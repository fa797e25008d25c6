// Oracle for the VRML camera: reads each file with Coin and prints, per
// file, the directions Coin's camera looks along and holds up (its
// orientation applied to -z and +y): "dx dy dz ux uy uz". Exits 1 when a
// file cannot be read or holds no camera.
#include <Inventor/SoDB.h>
#include <Inventor/SoInput.h>
#include <Inventor/actions/SoSearchAction.h>
#include <Inventor/nodes/SoCamera.h>
#include <Inventor/nodes/SoSeparator.h>

#include <cstdio>

int main(int argc, char** argv) {
  SoDB::init();
  for (int i = 1; i < argc; ++i) {
    SoInput in;
    if (!in.openFile(argv[i])) return 1;
    SoSeparator* root = SoDB::readAll(&in);
    if (!root) return 1;
    root->ref();
    SoSearchAction search;
    search.setType(SoCamera::getClassTypeId());
    search.apply(root);
    if (!search.getPath()) return 1;
    const auto* camera = static_cast<const SoCamera*>(search.getPath()->getTail());
    SbVec3f view, up;
    camera->orientation.getValue().multVec(SbVec3f(0, 0, -1), view);
    camera->orientation.getValue().multVec(SbVec3f(0, 1, 0), up);
    printf("%.9g %.9g %.9g %.9g %.9g %.9g\n", view[0], view[1], view[2], up[0], up[1], up[2]);
    root->unref();
  }
  return 0;
}
