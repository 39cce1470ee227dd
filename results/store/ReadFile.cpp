// Reading a file into memory, with every failure told apart from a file that is not there.
#include "ReadFile.h"

#include "Descriptor.h"
#include "OpenFlags.h"
#include "ResultsFile.h"
#include "SystemCalls.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <exception>

namespace results::disk {

Read ReadRegularFile(const std::string &path, std::string &bytes, struct stat &st) {
    const base::Descriptor fd(base::sys::Open(path.c_str(), O_RDONLY | O_NOFOLLOW | OpenFlags));
    if (!fd)
        return errno == ENOENT || errno == ENOTDIR || errno == ELOOP ? Read::Missing : Read::Failed;
    if (base::sys::Fstat(fd.get(), &st) != 0)
        return Read::Failed;
    if (!S_ISREG(st.st_mode))
        return Read::Missing;
    try {
        // One byte of room more than the size seen, so that the end shows without growing.
        bytes.resize(std::min(static_cast<std::size_t>(st.st_size) + 1, MaxResultsFileBytes));
        std::size_t size = 0;
        while (size < MaxResultsFileBytes) {
            if (size == bytes.size())
                bytes.resize(std::min(bytes.size() * 2, MaxResultsFileBytes));
            const ssize_t got = base::sys::Read(fd.get(), bytes.data() + size, bytes.size() - size);
            if (got < 0)
                return Read::Failed;
            if (got == 0)
                break;
            size += static_cast<std::size_t>(got);
        }
        bytes.resize(size);
    } catch (const std::exception &) {
        // A file larger than this process's memory (bad_alloc) or than a string (length_error)
        // cannot be read.
        bytes = std::string();
        return Read::Failed;
    }
    return Read::Done;
}

}  // namespace results::disk
