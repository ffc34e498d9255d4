// SPDX-License-Identifier: GPL-3.0-or-later
#include "components/xml_attribute_scan.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace quorbel::xml_combine {
namespace {

// n attributes on one element, each value holding the characters that must not count.
std::string Element(int n, const std::string& value = "a=b>c") {
    // For n = 2 with the default value this builds <d a0="a=b>c" a1="a=b>c">text = > </d>. Each
    // quoted value and the text after the tag add '=' and '>' characters that a scan counting raw
    // characters would take for more attributes or for an early end of the tag.
    std::string out = "<d";
    for (int i = 0; i < n; ++i) {
        out += " a" + std::to_string(i) + "=\"" + value + "\"";
    }
    return out + ">text = > </d>";
}

// Fed whole and in blocks of every size from 1 to 7 bytes, so that markers split across blocks are seen too.
bool Accepts(const std::string& xml) {
    AttributeScan whole;
    const bool result = whole.Feed(xml.data(), xml.size());
    for (size_t block = 1; block <= 7; ++block) {
        AttributeScan split;
        bool accepted = true;
        // The last block may be short: 10 bytes in blocks of 7 are fed as 7 then 3. Feeding stops
        // at the first false, so a refusal is final.
        for (size_t at = 0; at < xml.size() && accepted; at += block) {
            accepted = split.Feed(xml.data() + at, std::min(block, xml.size() - at));
        }
        EXPECT_EQ(accepted, result) << "blocks of " << block;
    }
    return result;
}

TEST(AttributeScan, CountsOnlyTheAttributesOfOneTag) {
    // One attribute past kMostAttributes on a single tag makes the smallest element that must be
    // refused.
    const std::string many = Element(kMostAttributes + 1);
    // The first case passes only if the count starts again at each tag. The cases after a comment,
    // a CDATA section and a declaration pass only if the scan finds where each of these really
    // ends, despite the extra dashes and brackets before the end markers.
    const struct {
        const char* name;
        std::string xml;
        bool accepted;
    } cases[] = {
        {"at the limit", "<i>" + Element(kMostAttributes) + Element(kMostAttributes) + "</i>", true},
        {"one past it", "<i>" + many + "</i>", false},
        {"quotes of the other kind inside a value", "<i>" + Element(kMostAttributes, "'='='") + "</i>", true},
        {"single-quoted values", "<i><d a='x=\"=\"' b='y'>t</d></i>", true},
        {"inside a comment", "<i><!-- " + many + " --></i>", true},
        {"inside a CDATA section", "<i><d><![CDATA[" + many + "]]></d></i>", true},
        {"inside a processing instruction", "<?x " + many + " ?><i/>", true},
        {"after a comment with dashes", "<i><!-- - -- --->" + many + "</i>", false},
        {"after a CDATA section with brackets", "<i><![CDATA[]]]]>" + many + "</i>", false},
        {"after a declaration", "<!DOCTYPE i><i>" + many + "</i>", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Accepts(c.xml), c.accepted);
    }
}

}  // namespace
}  // namespace quorbel::xml_combine
