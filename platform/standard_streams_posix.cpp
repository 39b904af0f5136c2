#include <fcntl.h>
#include <unistd.h>

#include "platform/standard_streams.h"

void MakeStandardDescriptorsSafe() {
    for (int fd = 0; fd <= 2; ++fd) {
        if (::fcntl(fd, F_GETFD) != -1) continue;
        const int opened = ::open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
        // open takes the lowest free number: this one, since the lower ones are open by now.
        if (opened >= 0 && opened != fd) {
            ::dup2(opened, fd);
            ::close(opened);
        }
    }
}
