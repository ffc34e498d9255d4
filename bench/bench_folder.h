// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A folder for the files of one benchmark run, removed with everything in it at the end.
#include <stdlib.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace quorbel::bench {

class BenchFolder {
  public:
    // Ends the program when no folder can be made: there would be nothing to measure.
    BenchFolder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "quorbel-bench-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) {
            std::perror("mkdtemp");
            std::exit(1);
        }
        path_ = pattern;
    }
    ~BenchFolder() {
        std::error_code error;
        std::filesystem::remove_all(path_, error);
    }
    BenchFolder(const BenchFolder&) = delete;
    BenchFolder& operator=(const BenchFolder&) = delete;

    const std::string& Path() const { return path_; }

  private:
    std::string path_;
};

}  // namespace quorbel::bench
