// Pictures the user brings in (whiteboard import) read upright from their EXIF orientation.
#include "core/PictureReader.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QColor>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QTemporaryDir>

#include <cstdlib>

TEST(PictureReader, JpegReadsUprightFromItsExifOrientation)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString path = folder.filePath("turned.jpg");
    QImage stored(80, 40, QImage::Format_RGB32);
    stored.fill(Qt::white);
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 10; ++x)
            stored.setPixel(x, y, qRgb(0, 0, 0)); // dark top-left corner as stored
    ASSERT_TRUE(stored.save(path, "JPEG", 95));
    ASSERT_EQ(std::system(("/usr/bin/exiftool -q -n -overwrite_original -Orientation=6 " + path.toStdString()).c_str()), 0);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    for (const core::PictureRead& read : {core::readPictureFile(path.toStdString()), core::readPictureBytes(bytes)}) {
        ASSERT_FALSE(read.image.isNull());
        EXPECT_EQ(read.image.width(), 40);
        EXPECT_EQ(read.image.height(), 80);
        // Turned a quarter clockwise, the stored top-left corner lies at the top right.
        EXPECT_LT(qGray(read.image.pixel(37, 2)), 60);
        EXPECT_GT(qGray(read.image.pixel(2, 2)), 200);
    }
}

// What the user brought in is told for what it is: a folder, an empty file, a picture cut short;
// a picture of several pages opens at its first, and says so.
TEST(PictureReader, SaysWhatIsWrongAndThatOnlyAFirstPageOpens)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const std::string top = folder.path().toStdString();
    ASSERT_TRUE(QDir(folder.path()).mkdir("folder.png"));
    QFile(folder.filePath("empty.png")).open(QIODevice::WriteOnly);
    QImage page(60, 40, QImage::Format_RGB32);
    page.fill(Qt::white);
    ASSERT_TRUE(page.save(folder.filePath("whole.png"), "PNG"));
    QFile whole(folder.filePath("whole.png"));
    ASSERT_TRUE(whole.open(QIODevice::ReadOnly));
    const QByteArray bytes = whole.readAll();
    QFile cut(folder.filePath("cut.png"));
    ASSERT_TRUE(cut.open(QIODevice::WriteOnly));
    cut.write(bytes.left(bytes.size() / 2));
    cut.close();
    struct Case {
        const char* name;
        const char* error;
    } cases[] = {
        {"folder.png", "This is a folder, not a picture file."},
        {"empty.png", "The picture file is empty."},
        {"cut.png", "The picture file is cut short and cannot be opened."},
    };
    for (const Case& c : cases) {
        const core::PictureRead read = core::readPictureFile(top + "/" + c.name);
        EXPECT_TRUE(read.image.isNull()) << c.name;
        EXPECT_EQ(read.error, c.error) << c.name;
    }
    const std::string pages = top + "/pages.tif";
    ASSERT_EQ(std::system(("convert -size 30x20 xc:white xc:black -depth 8 '" + pages + "'").c_str()), 0);
    const core::PictureRead read = core::readPictureFile(pages);
    ASSERT_FALSE(read.image.isNull()) << read.error << " (Qt's formats: " << QImageReader::supportedImageFormats().join(' ').toStdString() << ")";
    EXPECT_GT(qGray(read.image.pixel(5, 5)), 200); // the first page, the white one
    EXPECT_EQ(read.note, "The picture file holds several pages: only its first page is opened.");
    EXPECT_TRUE(core::readPictureFile(top + "/whole.png").note.empty());
}
