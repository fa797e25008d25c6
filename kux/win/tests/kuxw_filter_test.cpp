// The file dialog's filter list, chosen-file values and path split.
#include "kux/win/kuxw_filter.h"

#include <gtest/gtest.h>

namespace {

using namespace std::string_literals;

TEST(KuxwFilter, FilterLists) {
  const struct {
    const char *ext, *filter, *info;
    std::string list;
  } cases[] = {
      {"Image Files|*.gif;*.jpg;*.bmp", nullptr, nullptr, "Image Files\0*.gif;*.jpg;*.bmp\0\0"s},
      {"A|*.a|B|*.b", "*.x", "X", "A\0*.a\0B\0*.b\0\0"s},  // EXTFILTER wins
      {"A|*.a|", nullptr, nullptr, "A\0*.a\0\0"s},
      {nullptr, "*.tif", "Pictures", "Pictures\0*.tif\0\0"s},
      {nullptr, "*.tif", nullptr, "*.tif\0*.tif\0\0"s},
      {nullptr, nullptr, "Pictures", ""s},
  };
  for (const auto& c : cases) EXPECT_EQ(kuxwFilterList(c.ext, c.filter, c.info), c.list) << c.list;
}

TEST(KuxwFilter, FileValues) {
  std::string two = "Z:\\tmp\\d\0a.jpg\0b.jpg\0\0"s;
  EXPECT_EQ(kuxwFileValue(two.data(), two.size(), 9, true), "Z:\\tmp\\d|a.jpg|b.jpg|");
  std::string one = "Z:\\tmp\\d\\a.jpg\0"s;
  EXPECT_EQ(kuxwFileValue(one.data(), one.size(), 9, true), "Z:\\tmp\\d\\a.jpg");
  // Without MULTIPLEFILES the buffer is one name.
  EXPECT_EQ(kuxwFileValue(two.data(), two.size(), 9, false), "Z:\\tmp\\d");
  // A buffer whose last name has no null of its own stays inside the buffer.
  std::string cut = "d\0a\0bcd"s;
  EXPECT_EQ(kuxwFileValue(cut.data(), cut.size(), 2, true), "d|a|bcd|");
  EXPECT_EQ(kuxwFileValue(cut.data(), cut.size(), 99, true), "d");
}

TEST(KuxwFilter, PathSplit) {
  KuxwPathSplit s = kuxwSplitPath("Z:\\tmp\\*.jpg");
  EXPECT_EQ(s.directory, "Z:\\tmp\\");
  EXPECT_EQ(s.filter, "*.jpg");
  s = kuxwSplitPath("*.jpg");
  EXPECT_FALSE(s.directory);
  EXPECT_EQ(s.filter, "*.jpg");
  s = kuxwSplitPath("Z:\\tmp\\");
  EXPECT_EQ(s.directory, "Z:\\tmp\\");
  EXPECT_EQ(s.filter, "");
}

}  // namespace
