// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The metadata tag of a joined FLV file, in AMF0: which fields of a source's own onMetaData still hold for the
// joined file, and the tag that carries them.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace quorbel::flv {

// One kept field: its name and its AMF0 value as encoded (type marker first).
struct MetaField {
    std::string name;
    std::string value;
};

// The fields of an onMetaData script-tag body that describe the streams (picture size, codecs, rates, stereo) and
// therefore stay true for the joined file; durations, sizes and keyframe tables are dropped. A broken body yields
// the fields read before the fault.
std::vector<MetaField> StreamDescription(const uint8_t* body, size_t size);

// One complete script tag (11-byte tag header, onMetaData body, previous-tag-size field) at timestamp 0.
std::vector<uint8_t> BuildMetaTag(bool hasAudio, bool hasVideo, const std::vector<MetaField>& fields);

}  // namespace quorbel::flv
