// The projection segmentor made from its stored settings, in both document forms, as a model
// file holds it: behind the segmentor base, under its class key.
#include "model_files.h"
#include "projection_line_segmentor.h"

#include "result/meta_data.h"
#include "serial/Readers.h"
#include "serial/Writers.h"

#include <gtest/gtest.h>

namespace
{

namespace zs = zelk_serialization;

// A segmentor stored behind its base, as a model file stores it.
std::vector<char> write_segmentor(boost::shared_ptr<ocr_rnn::TextSegmentor> segmentor, bool xml)
{
    common::FileWriteBuffer buffer(boost::filesystem::path(), true);
    auto pointer = zs::make_virtual_pointer(segmentor);
    if (xml) {
        common::ZelkSerializeWriterXml<common::FileWriteBuffer> writer(buffer);
        ocr::register_all_rnn(writer);
        writer.serialize("value", pointer);
    } else {
        common::ZelkSerializeWriterBinary<common::FileWriteBuffer> writer(buffer);
        ocr::register_all_rnn(writer);
        writer.serialize("value", pointer);
    }
    return buffer.data;
}

boost::shared_ptr<ocr_rnn::TextSegmentor> read_segmentor(const std::vector<char>& document, bool xml)
{
    boost::shared_ptr<ocr_rnn::TextSegmentor> segmentor;
    auto pointer = zs::make_virtual_pointer(segmentor);
    common::FileReadBuffer buffer(document.data(), document.size());
    if (xml) {
        common::ZelkSerializeReaderXml<common::FileReadBuffer> reader(buffer);
        reader.strict_names = true;
        reader.skip_header();
        ocr::register_all_rnn(reader);
        reader.serialize("value", pointer);
    } else {
        common::ZelkSerializeReaderBinary<common::FileReadBuffer> reader(buffer);
        ocr::register_all_rnn(reader);
        reader.serialize("value", pointer);
    }
    return segmentor;
}

} // namespace

TEST(ProjectionLineSegmentorSettings, ReadBackBehindTheBaseAndSegments)
{
    auto stored = boost::make_shared<ocr::ProjectionLineSegmentor>();
    stored->in_line_ratio = 0.45;
    stored->debug_log_dir_ = "/var/tmp/projection";
    const boost::shared_ptr<ocr_rnn::TextSegmentor> as_base = stored;
    common::BasicImage page(common::ImageSize { 80, 80 }, common::IMAGE_TYPE_BINARY, 300, 300);
    page.set_all_pixels_to_white();
    for (int row : { 10, 50 })
        for (int y = row; y < row + 12; ++y)
            for (int x = 5; x < 70; ++x)
                if (x % 10 < 6)
                    page.set_pixel(x, y, 1);
    for (bool xml : { false, true }) {
        SCOPED_TRACE(xml ? "xml" : "binary");
        const std::vector<char> document = write_segmentor(as_base, xml);
        const std::string text(document.begin(), document.end());
        EXPECT_NE(text.find("ProjectionLineSegmentor"), std::string::npos);
        const auto back = read_segmentor(document, xml);
        ASSERT_NE(back, nullptr);
        auto* projection = dynamic_cast<ocr::ProjectionLineSegmentor*>(back.get());
        ASSERT_NE(projection, nullptr);
        EXPECT_EQ(projection->in_line_ratio, 0.45);
        EXPECT_EQ(projection->debug_log_dir_, "/var/tmp/projection");
        EXPECT_FALSE(projection->print_lines);
        const auto manager = back->create_resources_manager();
        back->init(nullptr, nullptr, *manager);
        common::Language language;
        common::DummyProgressMonitor progress;
        ocr::MetaData metadata;
        EXPECT_EQ(back->segment(page, page, language, progress, metadata)->nb_lines(), 2);
    }
}
