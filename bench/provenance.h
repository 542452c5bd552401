#pragma once

// The line each benchmark's table starts with: the commit it measured and
// the command that printed it, so that a table pasted into bench/README.md
// says where it came from.

#include <cstdio>
#include <string>

namespace bench {

inline std::string Commit() {
    std::string commit;
    if (FILE* git = popen("git -C '" PLANECURVE_SOURCE_DIR "' describe --always --dirty 2>/dev/null", "r")) {
        char line[128];
        if (std::fgets(line, sizeof line, git)) commit = line;
        pclose(git);
    }
    while (!commit.empty() && commit.back() == '\n') commit.pop_back();
    return commit.empty() ? "(not a git checkout)" : commit;
}

inline void PrintProvenance(int argc, char** argv) {
    std::string command;
    for (int i = 0; i < argc; ++i) command += (i ? " " : "") + std::string(argv[i]);
    std::printf("Commit %s, `%s`:\n\n", Commit().c_str(), command.c_str());
}

}  // namespace bench
