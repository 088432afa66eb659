// Pictures read from files: any format the content tells, resampled on request, and nothing but a
// file read as one.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QBuffer>
#include <QImage>
#include <string>

#include "platform/qt/Pictures.h"
#include "platform/testing/ChangeAfterCheck.h"
#include "platform/testing/Deadline.h"
#include "platform/testing/MemoryBound.h"
#include "platform/testing/TestFolder.h"

namespace {

TEST(Pictures, FilesAreReadAndResampledAndAFifoIsNoPicture) {
    fwtest::TestFolder folder("pictures");
    QImage image(20, 10, QImage::Format_RGB32);
    image.fill(Qt::green);
    ASSERT_TRUE(image.save(QString::fromStdString(folder / "p.png")));
    ASSERT_TRUE(image.save(QString::fromStdString(folder / "p.ico"), "ICO"));

    EXPECT_EQ(platform::qt::LoadPicture(folder / "p.png").size(), QSize(20, 10));
    EXPECT_EQ(platform::qt::LoadPicture(folder / "p.png", QSize(40, 40)).size(), QSize(40, 40));
    EXPECT_EQ(platform::qt::LoadPicture(folder / "p.ico", QSize(), "ICO").size(), QSize(20, 10));
    EXPECT_TRUE(platform::qt::LoadPicture(folder / "missing.png").isNull());
    EXPECT_TRUE(platform::qt::LoadPicture(folder.Path()).isNull());

    // A fifo in the picture's place is refused at once, not waited for.
    const std::string fifo = folder / "fifo.png";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_TRUE(fwtest::AnswersWithin(5, [&] { return platform::qt::LoadPicture(fifo).isNull(); }));

    // A picture followed by more bytes than any picture file holds is refused from its size, unread.
    const std::string huge = folder / "huge.png";
    ASSERT_TRUE(image.save(QString::fromStdString(huge)));
    ASSERT_EQ(truncate(huge.c_str(), static_cast<off_t>(platform::qt::kLargestPictureFile) + 1), 0);
    EXPECT_EXIT(fwtest::ExitWithinMemory([&] { return platform::qt::LoadPicture(huge).isNull(); }, 16),
                ::testing::ExitedWithCode(0), "");
}

// A two-colour palette picture keeps its colours however far it shrinks.
TEST(Pictures, APalettePictureKeepsItsColoursWhenShrunk) {
    QImage mono(320, 240, QImage::Format_Mono);
    mono.setColorTable({qRgb(255, 0, 0), qRgb(0, 0, 255)});
    for (int y = 0; y < mono.height(); ++y) {
        for (int x = 0; x < mono.width(); ++x) {
            mono.setPixel(x, y, x < mono.width() / 2 ? 0 : 1);
        }
    }
    QByteArray png;
    QBuffer buffer(&png);
    ASSERT_TRUE(buffer.open(QIODevice::WriteOnly));
    ASSERT_TRUE(mono.save(&buffer, "PNG"));
    ASSERT_EQ(platform::qt::PictureOf(png, QSize(), "png").depth(), 1);
    for (const QSize size : {QSize(126, 97), QSize(200, 150), QSize(40, 30)}) {
        SCOPED_TRACE(size.width());
        const QImage shown = platform::qt::PictureOf(png, size, "png");
        ASSERT_EQ(shown.size(), size);
        EXPECT_EQ(shown.pixel(size.width() / 4, size.height() / 2), qRgb(255, 0, 0));
        EXPECT_EQ(shown.pixel(size.width() * 3 / 4, size.height() / 2), qRgb(0, 0, 255));
    }
}

// The picture is the file that passed the check, read no further than its size there.
TEST(Pictures, ThePictureIsTheFileThatWasChecked) {
    fwtest::TestFolder folder("pictures-checked");
    const std::string path = folder / "p.png";
    QImage image(20, 10, QImage::Format_RGB32);
    image.fill(Qt::green);
    fwtest::ExpectReadsOnlyTheCheckedFile(
        path, [&] { ASSERT_TRUE(image.save(QString::fromStdString(path))); },
        [&] { return platform::qt::LoadPicture(path).convertToFormat(image.format()) == image; });
}

}  // namespace
