#pragma once

// The runs of tableau2c-generate INPUT OUTPUT, the converter's table for
// build tools: a run in a directory whose tableau.txt holds the example's
// record and its diagnostic.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "program_run.h"

namespace harness {

inline const std::string GENERATOR_USAGE = "usage: tableau2c-generate [OPTION]... INPUT OUTPUT\n";
inline const std::string GENERATOR_WARNING = "tableau.txt:2:1: warning: 1   a:200, b:1, x:1, y:1 [-Wbeyond-triangle]\n";

class generator_run : public program_run {
protected:
    void SetUp() override
    {
        program_run::SetUp();
        program_name = "tableau2c-generate";
        give_away(directory);
        write_file(directory / "tableau.txt", DIAGNOSED);
        give_away(directory / "tableau.txt");
    }

    // The names in directory, each with its inode: what a run must leave
    // as it was.
    std::vector<std::pair<std::string, ino_t>> listing()
    {
        std::vector<std::pair<std::string, ino_t>> names;
        for (const fs::directory_entry& entry : fs::recursive_directory_iterator(directory)) {
            struct stat status;
            EXPECT_EQ(lstat(entry.path().c_str(), &status), 0);
            names.emplace_back(fs::relative(entry.path(), directory).string(), status.st_ino);
        }
        std::sort(names.begin(), names.end());
        return names;
    }
};

} // namespace harness
