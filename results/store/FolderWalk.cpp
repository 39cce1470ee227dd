// A folder listed with the store's own getdents64, so that an interrupted listing is retried and a
// failed one is not taken for the folder's end, as readdir's null would be.
#include "FolderWalk.h"

#include "Descriptor.h"
#include "SystemCalls.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace results::disk {

Walk ForEachEntry(int at, const char *path, const std::function<Walk(int listing, const char *name)> &visit) {
    const base::Descriptor listing(base::sys::OpenAt(at, path, O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!listing) {
        if (errno == ENOENT || errno == ENOTDIR)
            return Walk::Nothing;
        if (errno == EACCES && base::sys::FaccessAt(at, path, R_OK, AT_EACCESS) != 0 && errno == EACCES)
            return Walk::Nothing;
        return Walk::Unknown;
    }
    alignas(dirent64) char entries[32768];
    for (;;) {
        const ssize_t got = base::sys::GetDents(listing.get(), entries, sizeof entries);
        if (got <= 0)
            return got == 0 ? Walk::Nothing : Walk::Unknown;
        for (ssize_t next = 0; next < got;) {
            const auto *entry = reinterpret_cast<const dirent64 *>(entries + next);
            next += entry->d_reclen;
            if (const Walk answer = visit(listing.get(), entry->d_name); answer != Walk::Nothing)
                return answer;
        }
    }
}

Walk ForEachFile(int at, const char *path, const std::function<bool(std::string_view name)> &wanted,
                 const std::function<Walk(int listing, const char *name, const struct stat &st)> &visit) {
    return ForEachEntry(at, path, [&](int listing, const char *name) {
        if (!wanted(name))
            return Walk::Nothing;
        struct stat st;
        if (base::sys::FstatAt(listing, name, &st, AT_SYMLINK_NOFOLLOW) != 0)
            return errno == ENOENT ? Walk::Nothing : Walk::Unknown;  // gone since the listing, or not known
        return S_ISREG(st.st_mode) ? visit(listing, name, st) : Walk::Nothing;
    });
}

}  // namespace results::disk
