#include "app/win/textures.h"

#include <windows.h>
#include <GL/gl.h>
#include <GL/glu.h>

#include <cstdio>
#include <new>

#include "app/texture_picture.h"
#include "app/win/scene_3d.h"

Texture::Texture(const char* picture) : name(picture) {
  if (!load()) {
    fputs("Erro na leitura do arquivo de entrada", stdout);
    fflush(stdout);
    return;
  }
  // Rows of 3 x side bytes meet no alignment but 1 for sides below 4.
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  GLuint texture = 0;
  glGenTextures(1, &texture);
  id = texture;
  context_ = wglGetCurrentContext();
  device_ = wglGetCurrentDC();
  glBindTexture(GL_TEXTURE_2D, texture);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB, side, side, 0, GL_RGB, GL_UNSIGNED_BYTE, pixels.data());
  gluBuild2DMipmaps(GL_TEXTURE_2D, GL_RGB, side, side, GL_RGB, GL_UNSIGNED_BYTE, pixels.data());
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
  std::vector<uint8_t>().swap(pixels);
}

// The name is deleted in its own context; once the toolkit has deleted that
// context (at the end of the run) the name went with it.
Texture::~Texture() {
  if (!id) return;
  HGLRC current = wglGetCurrentContext();
  HDC currentDevice = wglGetCurrentDC();
  if (current == context_ || wglMakeCurrent(static_cast<HDC>(device_), static_cast<HGLRC>(context_))) {
    GLuint texture = id;
    glDeleteTextures(1, &texture);
    if (current != context_) wglMakeCurrent(currentDevice, current);
  }
}

bool Texture::load() {
  TexturePicture picture;
  if (!load_texture_picture(name, &picture)) return false;
  side = picture.side;
  pixels.swap(picture.pixels);
  return true;
}

Texture* grass_texture() { return new (std::nothrow) Texture(kGrassPicture); }
Texture* boards_texture() { return new (std::nothrow) Texture(kBoardsPicture); }
