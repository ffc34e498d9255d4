// SPDX-License-Identifier: GPL-3.0-or-later
// quorbel-read-comments FILE: reads a comment file through the comment-file component and prints the count, so
// that the reader alone can be timed as a whole process.
#include <cstdio>

#include "components/xml_combine.h"
#include "text/encoding.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: quorbel-read-comments FILE\n");
        return 2;
    }
    quorbel::CXmlCombine combine;
    std::printf("%ld\n", combine.OpenSourceXml(quorbel::Utf8ToUtf16(argv[1])));
    return 0;
}
