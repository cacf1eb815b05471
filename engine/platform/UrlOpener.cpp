/*
 * Hands web addresses to the desktop, or only records them. On Linux and FreeBSD each address
 * starts a child process whose id is kept until reap collects it; elsewhere SDL does the work.
 */
#include "engine/platform/UrlOpener.h"

#include <cerrno>
#include <cstring>

#include "engine/core/Log.h"

#if defined(__linux__) || defined(__FreeBSD__)
#include <spawn.h>
#include <sys/wait.h>
extern char** environ;
#define SKIRMISH_SPAWN_OPENER 1
#else
#include <SDL.h>
#endif

namespace engine {

SystemUrlOpener::~SystemUrlOpener() { reap(); }

void SystemUrlOpener::reap() {
#ifdef SKIRMISH_SPAWN_OPENER
    // With WNOHANG, 0 means the child is still running and stays listed. A collected child or a
    // waitpid error removes the entry, and nothing blocks.
    std::erase_if(children_, [](int pid) { return waitpid(pid, nullptr, WNOHANG) != 0; });
#endif
}

bool SystemUrlOpener::open(const std::string& url, std::string& error) {
#ifdef SKIRMISH_SPAWN_OPENER
    reap();
    // The address is one argument of the opener: no shell ever reads it.
    std::string program = "xdg-open";
    std::string argument = url;
    // argv needs writable strings, hence the local copies, which outlive the spawn call.
    char* argv[] = {program.data(), argument.data(), nullptr};
    pid_t pid = 0;
    // posix_spawnp returns the error number itself, so rc goes to strerror. Success means only
    // that the child was started.
    const int rc = posix_spawnp(&pid, program.c_str(), nullptr, nullptr, argv, environ);
    if (rc != 0) {
        error = "cannot start xdg-open: " + std::string(std::strerror(rc));
        return false;
    }
    children_.push_back(int(pid));
    return true;
#else
    if (SDL_OpenURL(url.c_str()) != 0) {
        error = std::string("cannot open the web address: ") + SDL_GetError();
        return false;
    }
    return true;
#endif
}

// Reports success, so callers take the same path as after a real opening.
bool RecordingUrlOpener::open(const std::string& url, std::string&) {
    opened_.push_back(url);
    if (logLines_) logInfo("web address not opened in this run: " + url);
    return true;
}

}  // namespace engine
