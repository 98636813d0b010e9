// Stored field lists of the recognition result and of the records it holds: pools, identifiers,
// boxes and coordinates, zones, rows, cells, lines, words and blobs. Pools are stored slot for
// slot with their free lists, so identifiers in a document are the slot indices in memory.
#pragma once

#include "result/basic_ocr_result.h"
#include "result/polygon.h"
#include "serial/Serialization.h"
#include "text/Languages.h"

#include <typeinfo>

namespace zelk_serialization {

template <>
struct class_version<ocr::BasicOCRResult> {
    static constexpr unsigned value = 1;
};
template <>
struct class_version<ocr::OCRResult> {
    static constexpr unsigned value = 3;
};
template <>
struct class_version<ocr::BasicZone> {
    static constexpr unsigned value = 1;
};
template <>
struct class_version<ocr::BasicCell> {
    static constexpr unsigned value = 1;
};
template <>
struct class_version<ocr::BasicLine> {
    static constexpr unsigned value = 3;
};
template <>
struct class_version<ocr::BasicBlob> {
    static constexpr unsigned value = 1;
};

template <class T>
struct access<common::BasicCoordinate<T>> {
    template <class Archive>
    static void serialize(Archive& ar, common::BasicCoordinate<T>& c, unsigned)
    {
        ar.serialize("x", c.x).serialize("y", c.y);
    }
};

// The minimum corner is stored first although the box keeps the maximum corner first.
template <class T>
struct access<common::BasicBox<T>> {
    template <class Archive>
    static void serialize(Archive& ar, common::BasicBox<T>& box, unsigned)
    {
        ar.serialize("min", box.min_corner).serialize("max", box.max_corner);
    }
};

template <class Tag>
struct access<common::ID<Tag>> {
    template <class Archive>
    static void serialize(Archive& ar, common::ID<Tag>& id, unsigned)
    {
        ar.serialize("id", id.id);
    }
};

template <class T>
struct access<common::Pool<T>> {
    template <class Archive>
    static void serialize(Archive& ar, common::Pool<T>& pool, unsigned)
    {
        ar.serialize("data", pool.data).serialize("free_list", pool.free_list);
    }
};

template <>
struct access<ocr::OCRResult> {
    template <class Archive>
    static void serialize(Archive& ar, ocr::OCRResult& result, unsigned version)
    {
        bool filter = result.get_filter_spaces_between_asian_chars();
        ar.serialize("filter_spaces_between_asian_chars", filter);
        if constexpr (Archive::is_reader)
            result.set_filter_spaces_between_asian_chars(filter);
        // Only version 2 stored a language, which nothing takes.
        if (version == 2) {
            common::Language dropped;
            ar.serialize("language", dropped);
        }
    }
};

// A zone outline: no outline class is registered, so only an empty one can be stored; a
// present one (writing) or a stored class pair (reading) fails with the registry's error.
template <class Archive>
void serialize_zone_boundary(Archive& ar, std::shared_ptr<common::Polygon>& boundary)
{
    ClassNames names;
    if constexpr (!Archive::is_reader) {
        if (boundary)
            names = ClassNames(dynamic_cast<const common::PolygonFromVekSides*>(boundary.get()) ? "PolygonFromVekSides"
                                                                                                 : "Polygon",
                               "Polygon");
    }
    ar.serialize("classNames", names);
    if (!names.first.empty() && !names.second.empty())
        ar.get_appropriated_loader(names);
}

template <>
struct access<ocr::BasicZone> {
    template <class Archive>
    static void serialize(Archive& ar, ocr::BasicZone& zone, unsigned version)
    {
        ocr::ZoneType type(static_cast<ocr::OCRResult::ZoneTypeEnum>(zone.zone_type));
        ar.serialize("coordinates", zone.coordinates)
            .serialize("next_zone", zone.next_zone)
            .serialize("first_line", zone.first_line)
            .serialize("first_row", zone.first_row)
            .serialize("zone_type", type);
        zone.zone_type = type.value;
        if (version < 1)
            return;
        if constexpr (Archive::is_binary) {
            serialize_zone_boundary(ar, zone.polygonal_boundary);
        } else {
            ZoneBoundary field {zone.polygonal_boundary};
            ar.serialize("polygonal_boundary", field);
        }
    }

    // The XML element around the outline's class pair.
    struct ZoneBoundary {
        std::shared_ptr<common::Polygon>& boundary;
    };
};

template <>
struct access<ocr::BasicRow> {
    template <class Archive>
    static void serialize(Archive& ar, ocr::BasicRow& row, unsigned)
    {
        ar.serialize("next_row", row.next_row).serialize("first_cell", row.first_cell).serialize("first_line", row.first_line);
    }
};

template <>
struct access<ocr::BasicCell> {
    template <class Archive>
    static void serialize(Archive& ar, ocr::BasicCell& cell, unsigned version)
    {
        ar.serialize("next_cell", cell.next_cell).serialize("first_line", cell.first_line).serialize("coordinates", cell.coordinates);
        if (version < 1)
            return;
        ar.serialize("start_row", cell.start_row)
            .serialize("start_col", cell.start_col)
            .serialize("row_span", cell.row_span)
            .serialize("col_span", cell.col_span);
    }
};

template <>
struct access<ocr::BasicLine> {
    template <class Archive>
    static void serialize(Archive& ar, ocr::BasicLine& line, unsigned version)
    {
        ar.serialize("next_line", line.next_line)
            .serialize("first_word", line.first_word)
            .serialize("coordinates", line.coordinates)
            .serialize("global_proba", line.global_proba);
        if (version < 2)
            return;
        // The flag is the line's last-word-continues flag itself, under this older name.
        ar.serialize("last_character_terminates_a_word", line.last_character_terminates_a_word);
        if (version < 3)
            return;
        ar.serialize("next_line_in_row", line.next_line_in_row).serialize("next_line_in_page", line.next_line_in_page);
    }
};

template <>
struct access<ocr::BasicWord> {
    template <class Archive>
    static void serialize(Archive& ar, ocr::BasicWord& word, unsigned)
    {
        ar.serialize("next_word", word.next_word)
            .serialize("first_blob", word.first_blob)
            .serialize("first_alternate", word.first_alternate)
            .serialize("coordinates", word.coordinates)
            .serialize("local_proba", word.local_proba)
            .serialize("global_proba", word.global_proba);
    }
};

template <>
struct access<ocr::BasicBlob> {
    template <class Archive>
    static void serialize(Archive& ar, ocr::BasicBlob& blob, unsigned version)
    {
        ar.serialize("next_blob", blob.next_blob)
            .serialize("first_alternate", blob.first_alternate)
            .serialize("original_blob", blob.original_blob)
            .serialize("coordinates", blob.coordinates)
            .serialize("value", blob.value)
            .serialize("local_proba", blob.local_proba)
            .serialize("global_proba", blob.global_proba)
            .serialize("font_size", blob.font_size)
            .serialize("nb_pixels", blob.nb_pixels)
            .serialize("is_side_to_side_half_width", blob.is_side_to_side_half_width)
            .serialize("is_rotated", blob.is_rotated);
        if (version < 1)
            return;
        ar.serialize("font_family", blob.font_family)
            .serialize("bold", blob.bold)
            .serialize("italic", blob.italic)
            .serialize("stretch", blob.stretch);
    }
};

template <>
struct access<ocr::BasicOCRResult> {
    template <class Archive>
    static void serialize(Archive& ar, ocr::BasicOCRResult& r, unsigned version)
    {
        ar.serialize("base", static_cast<ocr::OCRResult&>(r))
            .serialize("lines", r.lines)
            .serialize("words", r.words)
            .serialize("blobs", r.blobs);
        if (version >= 1) {
            ar.serialize("bounding_box", r.bounding_box)
                .serialize("check_consistency", r.check_consistency_flag)
                .serialize("zones", r.zones)
                .serialize("first_zone", r.first_zone)
                .serialize("rows", r.rows)
                .serialize("cells", r.cells);
            return;
        }
        // Results made before zones existed: their lines become one text zone.
        common::ID<ocr::BasicLine> first_line;
        if constexpr (!Archive::is_reader) {
            if (r.zones.in_use(r.first_zone))
                first_line = r.zones[r.first_zone].first_line;
        }
        ar.serialize("first_line", first_line);
        if constexpr (Archive::is_reader) {
            ocr::BasicZone zone;
            zone.first_line = first_line;
            r.first_zone = r.zones.add(zone);
        }
        ar.serialize("bounding_box", r.bounding_box).serialize("check_consistency", r.check_consistency_flag);
    }
};

// Framed like a polymorphic member: no version.
template <>
struct is_container<access<ocr::BasicZone>::ZoneBoundary> : std::true_type {
};

template <>
struct access<access<ocr::BasicZone>::ZoneBoundary> {
    template <class Archive>
    static void serialize(Archive& ar, access<ocr::BasicZone>::ZoneBoundary& field, unsigned)
    {
        serialize_zone_boundary(ar, field.boundary);
    }
};

} // namespace zelk_serialization
