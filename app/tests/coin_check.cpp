// Oracle for the VRML writer: reads a file with Coin, a strict VRML 1.0
// reader, prints every message Coin gives, then checks what Coin does not:
// each coordinate index of the line and face sets names an existing point.
// Prints "shapes N" and exits 0 when the file was read, 1 otherwise.
#include <Inventor/SoDB.h>
#include <Inventor/SoInput.h>
#include <Inventor/actions/SoCallbackAction.h>
#include <Inventor/elements/SoCoordinateElement.h>
#include <Inventor/errors/SoDebugError.h>
#include <Inventor/errors/SoReadError.h>
#include <Inventor/nodes/SoIndexedShape.h>
#include <Inventor/nodes/SoSeparator.h>

#include <cstdio>
#include <string>

namespace {

// One line per message: Coin's own line breaks become blanks.
void printError(const SoError* error, void*) {
  std::string text = error->getDebugString().getString();
  for (char& c : text)
    if (c == '\n' || c == '\t') c = ' ';
  printf("error: %s\n", text.c_str());
}

int shapes = 0;

SoCallbackAction::Response checkIndices(void*, SoCallbackAction* action, const SoNode* node) {
  const auto* shape = static_cast<const SoIndexedShape*>(node);
  const int points = SoCoordinateElement::getInstance(action->getState())->getNum();
  ++shapes;
  for (int i = 0; i < shape->coordIndex.getNum(); ++i) {
    const int index = shape->coordIndex[i];
    if (index < -1 || index >= points) printf("error: index %d of %d points\n", index, points);
  }
  return SoCallbackAction::CONTINUE;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  SoDB::init();
  SoReadError::setHandlerCallback(printError, nullptr);
  SoDebugError::setHandlerCallback(printError, nullptr);
  SoError::setHandlerCallback(printError, nullptr);
  SoInput in;
  if (!in.openFile(argv[1])) return 1;
  SoSeparator* root = SoDB::readAll(&in);
  if (!root) return 1;
  root->ref();
  SoCallbackAction action;
  action.addPreCallback(SoIndexedShape::getClassTypeId(), checkIndices, nullptr);
  action.apply(root);
  printf("shapes %d\n", shapes);
  root->unref();
  return 0;
}
