// The grass and boards pictures as OpenGL textures of the current context.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// One picture uploaded as a square, power-of-two, mipmapped texture in the
// context current at construction. A picture that cannot be read gives no
// texture at all (id 0): nothing is uploaded and nothing may be bound.
class Texture {
 public:
  explicit Texture(const char* name);
  ~Texture();
  Texture(const Texture&) = delete;
  Texture& operator=(const Texture&) = delete;

  // Reads the picture named by `name` into `side` and `pixels`.
  bool load();
  bool made() const { return id != 0; }

  uint32_t id = 0;              // OpenGL texture name, 0 without a picture
  int side = 0;                 // edge in pixels, a power of two
  std::vector<uint8_t> pixels;  // side x side RGB, bottom row first; freed after upload
  std::string name;             // the picture file's name

 private:
  void* context_ = nullptr;  // the rendering context (and its device) holding `id`
  void* device_ = nullptr;
};

// The two pictures of the scene, looked up in the working folder.
constexpr char kGrassPicture[] = "gramado.bmp";
constexpr char kBoardsPicture[] = "placas.bmp";

// A new texture on the grass or boards picture, in the current context;
// null when it cannot be allocated.
Texture* grass_texture();
Texture* boards_texture();
