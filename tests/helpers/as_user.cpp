// Runs a program as an ordinary user would: started as root, it first gives up root's rights
// (user and group 65534, "nobody"), so that file permissions apply to it; started as anyone
// else, it runs the program as it is. Exit status 3 when the rights could not be given up.
//   qv_helper_as_user PROGRAM [ARG...]
#include <cstdio>

#include <grp.h>
#include <unistd.h>

int main(int argc, char **argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: qv_helper_as_user PROGRAM [ARG...]\n");
        return 2;
    }
    if (::geteuid() == 0) {
        const gid_t nobodyGroup = 65534;
        if (::setgroups(0, nullptr) != 0 || ::setgid(nobodyGroup) != 0 || ::setuid(65534) != 0) {
            std::perror("dropping privileges");
            return 3;
        }
    }
    ::execv(argv[1], argv + 1);
    std::perror("exec");
    return 127;
}
