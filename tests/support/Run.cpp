#include "support/Run.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <stdexcept>

#include "support/TempDir.h"

RunResult runMailcleave(const std::vector<std::string>& arguments,
                        const boost::filesystem::path& workingDir,
                        const std::vector<std::string>& environment) {
    const TempDir captures;
    const std::string outPath = (captures / "out").string();
    const std::string errPath = (captures / "err").string();

    std::vector<std::string> words = {MAILCLEAVE_BINARY};
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);

    const pid_t child = fork();
    if (child < 0) throw std::runtime_error("fork failed");
    if (child == 0) {
        const int in = open("/dev/null", O_RDONLY);
        const int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (in < 0 || out < 0 || err < 0 || dup2(in, 0) < 0 || dup2(out, 1) < 0 ||
            dup2(err, 2) < 0 || chdir(workingDir.c_str()) != 0) {
            _exit(127);
        }
        unsetenv("POSIXLY_CORRECT");
        unsetenv("POSIX_ME_HARDER");
        for (const std::string& entry : environment) putenv(const_cast<char*>(entry.c_str()));
        execv(argv[0], argv.data());
        _exit(127);
    }
    int status = 0;
    if (waitpid(child, &status, 0) != child) throw std::runtime_error("waitpid failed");
    const int exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return {exitStatus, readFile(outPath), readFile(errPath)};
}
