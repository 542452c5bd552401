// Runs a command with DISPLAY set to a private Xvfb (the GUI tests' own,
// 1024 x 768 at depth 24), stopped when the command ends; never the user's
// display. Its status is the command's (127 where it cannot be run, 128 +
// the signal that ended it).
// Usage: with_xvfb COMMAND [ARGUMENT ...]

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <exception>

#include "gui/x_session.h"

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s COMMAND [ARGUMENT ...]\n", argv[0]);
        return 2;
    }
    try {
        gui::XServer server;
        setenv("DISPLAY", server.Name().c_str(), 1);
        const pid_t child = fork();
        if (child == 0) {
            execvp(argv[1], argv + 1);
            std::perror(argv[1]);
            _exit(127);
        }
        int status = 0;
        if (child < 0 || waitpid(child, &status, 0) != child) return 127;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s: %s\n", argv[0], error.what());
        return 127;
    }
}
