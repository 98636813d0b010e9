// Pictures the user brings in (whiteboard import) read upright from their EXIF orientation.
#include "core/PictureReader.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QColor>
#include <QFile>
#include <QImage>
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
