/*
 * Checks the images compiled into the program as Qt resources: each must load, have its exact size
 * and be stored without compression. A second group of checks lists the resource folder before and
 * after registering the collection again.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QResource>

// Q_INIT_RESOURCE must be used outside any namespace.
static void registerImagesAgain()
{
    // The macro declares the collection's generated function where it is expanded; inside a
    // namespace that would name a different function and fail to link.
    Q_INIT_RESOURCE(BrellinImages);
}

namespace {

struct ImageCase
{
    const char *name;
    QSize size;
};

class ImageTest : public ::testing::TestWithParam<ImageCase>
{
};

TEST_P(ImageTest, IsStoredUncompressedWithItsSize)
{
    const QString path = QString(":/icons/images/") + GetParam().name;
    const QImage image(path);
    ASSERT_FALSE(image.isNull()) << path.toStdString();
    EXPECT_EQ(image.size(), GetParam().size);
    EXPECT_EQ(QResource(path).compressionAlgorithm(), QResource::NoCompression);
}

INSTANTIATE_TEST_SUITE_P(Collection, ImageTest,
                         ::testing::Values(ImageCase{"BKSBackground.png", QSize(620, 420)},
                                           ImageCase{"RedCross_12.png", QSize(12, 12)},
                                           ImageCase{"Warning_12.png", QSize(12, 11)},
                                           ImageCase{"GreenTick_12.png", QSize(12, 12)}),
                         [](const ::testing::TestParamInfo<ImageCase> &info) {
                             // Test names cannot contain a dot, so "RedCross_12.png" becomes
                             // "RedCross_12".
                             return QString(info.param.name).section('.', 0, 0).toStdString();
                         });

// Linking the collection registers it before main; main's registration changes nothing.
TEST(ImageCollection, IsRegisteredByLinkingAndAgainWithoutEffect)
{
    // In the order QDir::Name sorts them, since the lists are compared element by element; an
    // added, missing or doubled image fails the test.
    const QStringList expected{"BKSBackground.png", "GreenTick_12.png", "RedCross_12.png",
                               "Warning_12.png"};
    EXPECT_EQ(QDir(":/icons/images").entryList(QDir::Files, QDir::Name), expected);
    registerImagesAgain();
    EXPECT_EQ(QDir(":/icons/images").entryList(QDir::Files, QDir::Name), expected);
    EXPECT_FALSE(QImage(":/icons/images/BKSBackground.png").isNull());
}

} // namespace
