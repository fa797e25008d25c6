// Textures and figures in a real OpenGL context: pictures of every awkward
// size upload without an OpenGL error, a missing or damaged picture gives no
// texture and the scene draws plain, the drawing leaves the context's state
// and matrices as it found them.
#include <unistd.h>

#include "app/tests/gradient_bmp.h"
#include "app/win/figures.h"
#include "scene_fixture.h"

namespace {

using scenetest::readText;
using scenetest::workPath;

// The gradient picture of that size, in the work folder.
std::string writeGradient(int width, int height) {
  const std::string name = workPath(std::to_string(width) + "x" + std::to_string(height) + ".bmp");
  EXPECT_TRUE(apptest::writeGradientBmp(name, width, height));
  return name;
}

// The picture as ImageMagick decodes it, RGB rows from the bottom.
std::string decoded(const std::string& bmp) {
  const std::string rgb = bmp + ".rgb";
  EXPECT_EQ(system(("convert " + bmp + " -flip -depth 8 rgb:" + rgb).c_str()), 0);
  return readText(rgb);
}

template <typename F>
std::string stdoutOf(F f) {
  fflush(stdout);
  const std::string path = workPath("stdout.txt");
  const int saved = dup(1);
  FILE* file = fopen(path.c_str(), "w");
  dup2(fileno(file), 1);
  f();
  fflush(stdout);
  dup2(saved, 1);
  close(saved);
  fclose(file);
  return readText(path);
}

class TexturesTest : public SceneTest {
 protected:
  void SetUp() override {
    SceneTest::SetUp();
    KuxGLMakeCurrent(scene_canvas);  // mapped at creation: a context while hidden
    ASSERT_EQ(sceneprobe::glErrors(), std::vector<unsigned>{});
    sceneprobe::viewFromAbove();
  }
  // Both scene kinds with the textures given, each without an OpenGL error
  // and leaving the state as it was.
  void drawWith(Texture* grass, Texture* boards) {
    SceneWindow window{.grass = grass, .boards = boards};
    const std::string before = sceneprobe::stateDigest();
    for (int flag : {0, 1}) {
      draw_scene_of(window, flag, kSceneLineColour);
      EXPECT_EQ(sceneprobe::glErrors(), std::vector<unsigned>{}) << flag;
      EXPECT_EQ(sceneprobe::stateDigest(), before) << flag;
    }
  }
};

TEST_F(TexturesTest, PicturesOfEverySizeUploadAsPowersOfTwo) {
  const struct {
    int width, height, side;
  } cases[] = {{1, 1, 1}, {2, 2, 2}, {3, 5, 8}, {256, 256, 256}, {320, 240, 512}, {512, 100, 512}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
    const std::string name = writeGradient(c.width, c.height);
    Texture texture(name.c_str());
    ASSERT_TRUE(texture.made());
    EXPECT_EQ(texture.side, c.side);
    EXPECT_TRUE(texture.pixels.empty());  // freed after the upload
    EXPECT_EQ(sceneprobe::unpackAlignment(), 1);
    EXPECT_EQ(sceneprobe::glErrors(), std::vector<unsigned>{});
    int side = 0;
    const std::vector<uint8_t> level0 = sceneprobe::textureLevel0(texture.id, &side);
    EXPECT_EQ(side, c.side);
    // Square powers of two go up as they are, bottom row first.
    if (c.width == c.side && c.height == c.side) {
      EXPECT_EQ(std::string(level0.begin(), level0.end()), decoded(name));
    }
    drawWith(&texture, &texture);
  }
}

TEST_F(TexturesTest, UnreadablePicturesGiveNoTextureAndAPlainScene) {
  const std::string damaged = workPath("damaged.bmp");
  {
    const std::string whole = readText(writeGradient(64, 64));
    FILE* f = fopen(damaged.c_str(), "wb");
    fwrite(whole.data(), 1, whole.size() / 3, f);
    fclose(f);
  }
  for (const std::string& name : {workPath("missing.bmp"), damaged}) {
    Texture* texture = nullptr;
    EXPECT_EQ(stdoutOf([&] { texture = new Texture(name.c_str()); }), "Erro na leitura do arquivo de entrada");
    EXPECT_FALSE(texture->made());
    EXPECT_EQ(texture->side, 0);
    EXPECT_EQ(sceneprobe::glErrors(), std::vector<unsigned>{});
    drawWith(texture, texture);
    drawWith(nullptr, nullptr);
    delete texture;
  }
}

TEST_F(TexturesTest, WindowTexturesAreMadeOnceAndReleased) {
  make_window_textures(scene_window);
  ASSERT_EQ(scene_window.textures_made, 1);
  Texture* grass = scene_window.grass;
  ASSERT_TRUE(grass && grass->made() && scene_window.boards->made());
  EXPECT_EQ(grass->side, 256);
  EXPECT_EQ(scene_window.boards->side, 128);
  const unsigned ids[2] = {grass->id, scene_window.boards->id};
  make_window_textures(scene_window);
  EXPECT_EQ(scene_window.grass, grass);
  EXPECT_TRUE(sceneprobe::isTexture(ids[0]) && sceneprobe::isTexture(ids[1]));
  // Released from another context: each name is deleted in its own.
  KuxGLMakeCurrent(stereo_canvas);
  release_textures();
  KuxGLMakeCurrent(scene_canvas);
  EXPECT_FALSE(sceneprobe::isTexture(ids[0]));
  EXPECT_FALSE(sceneprobe::isTexture(ids[1]));
  EXPECT_EQ(scene_window.grass, nullptr);
  EXPECT_EQ(scene_window.textures_made, 0);
  EXPECT_EQ(sceneprobe::glErrors(), std::vector<unsigned>{});
}

TEST_F(TexturesTest, FiguresLeaveTheMatrixAsTheyFoundIt) {
  Point3 positions[11];
  for (int i = 0; i < 11; ++i) positions[i] = {10.0 + 7.3 * i, 5.0 + 5.1 * i, 3.0};
  sceneprobe::translate(1.5, -2.25, 0.125);
  double before[16], after[16];
  sceneprobe::modelview(before);
  const uint8_t shirt[3] = {10, 200, 30};
  for (int count : {0, 1, 11}) {
    draw_team_figures(count, positions, shirt);
    sceneprobe::modelview(after);
    EXPECT_TRUE(std::equal(before, before + 16, after)) << count;
  }
  draw_referee_figure(positions[4]);
  draw_ball({52.5, 34.0, 0.0});
  sceneprobe::modelview(after);
  EXPECT_TRUE(std::equal(before, before + 16, after));
  EXPECT_EQ(sceneprobe::glErrors(), std::vector<unsigned>{});
  // Through the camera without one: nothing drawn.
  EXPECT_EQ(draw_figures(1, shirt, shirt), 0);
  EXPECT_EQ(draw_figures(0, shirt, shirt), 1);
  EXPECT_EQ(sceneprobe::glErrors(), std::vector<unsigned>{});
}

}  // namespace
