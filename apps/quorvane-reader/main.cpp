// quorvane-reader: the process a scan reads its files in. Started by the scan (quorvane-cli and
// the desktop program) with one argument, the number of the descriptor that is its end of a Unix
// socket; it locks itself in before it reads anything and answers until the scan closes the
// socket. Not meant to be started by hand.

#include "core/Formats/FormatHandlers.h"
#include "core/Privacy/ReaderWorker.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

int main(int argc, char **argv)
{
    char *end = nullptr;
    const long socket = argc == 2 ? std::strtol(argv[1], &end, 10) : -1;
    if (argc != 2 || !end || *end != '\0' || socket < 3 || socket > 1024) {
        std::fprintf(stderr,
                     "quorvane-reader: started by the scan only (usage: quorvane-reader SOCKET-FD)\n");
        return 2;
    }
    qv::RegisterFormatHandlers();
    return qv::RunReaderWorker(int(socket));
}
