// SPDX-License-Identifier: GPL-3.0-or-later
// quorbel-gen-comments COUNT SECONDS LAYOUT SEED OUT: writes a seeded comment file for benchmarks.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "bench/comment_generator.h"

int main(int argc, char** argv) {
    using quorbel::bench::CommentLayout;
    // The layout is read only with exactly six arguments. Any other count leaves it empty and
    // prints the usage text.
    const std::string layout = argc == 6 ? argv[3] : "";
    if (layout != "element" && layout != "attribute") {
        std::fprintf(stderr, "usage: quorbel-gen-comments COUNT SECONDS element|attribute SEED OUT\n");
        return 2;
    }
    quorbel::bench::CommentFileOptions options;
    // strtol and strtod give 0 for text that is not a number. A bad COUNT means 0 comments, and a
    // bad SECONDS is rejected below.
    options.count = std::strtol(argv[1], nullptr, 10);
    options.seconds = std::strtod(argv[2], nullptr);
    options.layout = layout == "element" ? CommentLayout::kElement : CommentLayout::kAttribute;
    options.seed = std::strtoull(argv[4], nullptr, 10);
    // The negated comparison also rejects a SECONDS that parses as NaN.
    if (options.count < 0 || !(options.seconds > 0)) {
        std::fprintf(stderr, "quorbel-gen-comments: COUNT must be 0 or more and SECONDS above 0\n");
        return 2;
    }
    // A write failure exits with 1, while usage errors exit with 2.
    if (!quorbel::bench::WriteCommentFile(options, argv[5])) {
        std::perror(argv[5]);
        return 1;
    }
    return 0;
}
