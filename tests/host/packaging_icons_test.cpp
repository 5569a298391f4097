// The packaging icons drawn at build time: each file has its size, and the
// 32-pixel picture is the default window icon, pixel for pixel.

#include <gtest/gtest.h>

#include <QFile>
#include <QImage>

#include <cstring>

#include "window_icon.h"

namespace orlix {
namespace {

// ORLIX_BINARY_DIR is pasted as a string literal before the folder, so the icons are read from the
// build tree. The trailing slash lets each file name be appended directly.
const QString kIcons = QStringLiteral(ORLIX_BINARY_DIR "/icons/");

struct IconFile {
    const char* name;
    int size;
};

class PackagingIcons : public ::testing::TestWithParam<IconFile> {};

TEST_P(PackagingIcons, AreSquarePicturesOfTheirSize) {
    QImage image(kIcons + GetParam().name);
    // A null image means the file is missing or unreadable, and the assertion stops here, naming
    // the file.
    ASSERT_FALSE(image.isNull()) << GetParam().name;
    EXPECT_EQ(image.size(), QSize(GetParam().size, GetParam().size));
}

// The @2x file is expected at 256 pixels, twice the 128 in its name. For icon.ico, only the image
// QImage loads from it is checked, at 16 pixels square.
INSTANTIATE_TEST_SUITE_P(Files, PackagingIcons,
                         ::testing::Values(IconFile{"32x32.png", 32}, IconFile{"128x128.png", 128},
                                           IconFile{"128x128@2x.png", 256}, IconFile{"icon.ico", 16}));

TEST(PackagingIconsPicture, The32PixelFileIsTheDefaultWindowIcon) {
    // Converting to RGBA8888 lays each pixel out as four bytes in that order, so the raw buffer
    // can be compared byte for byte with the default icon's data.
    const QImage image = QImage(kIcons + "32x32.png").convertToFormat(QImage::Format_RGBA8888);
    ASSERT_EQ(image.size(), QSize(kWindowIconSize, kWindowIconSize));
    const auto expected = default_window_icon_rgba();
    // sizeInBytes counts any row padding, so equal sizes also mean memcmp compares rows at
    // matching offsets.
    ASSERT_EQ(static_cast<std::size_t>(image.sizeInBytes()), expected.size());
    EXPECT_EQ(std::memcmp(image.constBits(), expected.data(), expected.size()), 0);
}

TEST(PackagingIconsPicture, TheMacIconFileHoldsItsPictures) {
    QFile file(kIcons + "icon.icns");
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    ASSERT_GE(bytes.size(), 8);
    EXPECT_EQ(bytes.left(4), "icns");
    const auto* length = reinterpret_cast<const unsigned char*>(bytes.constData() + 4);
    // The four bytes after the magic are read as a big-endian total length. For example, 00 00 10
    // 00 gives 4096, and that must equal the file's size.
    EXPECT_EQ((length[0] << 24) | (length[1] << 16) | (length[2] << 8) | length[3], bytes.size());
    EXPECT_TRUE(bytes.contains("ic07")) << "the 128-pixel picture";
    EXPECT_TRUE(bytes.contains("ic13")) << "the 128-pixel picture at twice the density";
}

}  // namespace
}  // namespace orlix
