// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Seeded comment files for benchmarks: mostly scrolling size-25 white comments, with some top, bottom, coloured,
// size-18 and size-36 and multi-line ones, in Chinese and ASCII text. The same options give the same bytes.
#include <cstdint>
#include <string>

namespace quorbel::bench {

enum class CommentLayout { kElement, kAttribute };

struct CommentFileOptions {
    long count = 10000;
    double seconds = 7200;  // length of the video the comments are spread over
    CommentLayout layout = CommentLayout::kAttribute;
    std::uint64_t seed = 1;
};

// The whole file as UTF-8 XML.
std::string GenerateCommentFile(const CommentFileOptions& options);

// Writes the file in blocks; returns false when it cannot be written whole.
bool WriteCommentFile(const CommentFileOptions& options, const std::string& path);

}  // namespace quorbel::bench
