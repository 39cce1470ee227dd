// The store's policy: what a load takes, what a save may replace, and what it keeps aside first.
//
// The work is done on descriptors with the system's own calls rather than through QSaveFile,
// because QSaveFile makes a relative name absolute through the current folder's name, which a
// QString cannot hold when that name is not UTF-8 (every save would then go to a mangled path),
// and because a save here must check what it replaces on the very descriptor it writes. The
// mechanisms live beside this file, one to a file, all of them listed in this folder's CMakeLists.txt.
#include "ResultsStore.h"

#include "AtomicWrite.h"
#include "DataFolder.h"
#include "Descriptor.h"
#include "OpenFlags.h"
#include "ReadFile.h"
#include "ResolveName.h"
#include "SystemCalls.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <utility>

namespace results {

using namespace disk;

ResultsStore::ResultsStore(QString fileName) : fileName_(std::move(fileName)) {}

Loaded ResultsStore::Load() {
    const Target target = Resolve(Encoded(fileName_));
    // The store knows only what this load finds.
    loadedAside_.reset();
    keptAside_.reset();
    leftovers_ = {};
    copy_ = {};
    if (target.kind == Target::Free || target.kind == Target::Regular) {
        const auto [folder, leaf] = SplitPath(target.path);
        Loaded newer;
        leftovers_ = FindLeftover(folder, leaf, target.kind == Target::Regular ? &target.st : nullptr, newer);
        if (leftovers_.found) {
            // The older file at the name holds nothing the new one lacks: the next save replaces it.
            seen_ = target.kind == Target::Regular ? Seen::File : Seen::Nothing;
            file_ = StateOf(target.st);
            return newer;
        }
    }
    if (target.kind == Target::Free) {
        seen_ = Seen::Nothing;
        return NoResultsFile();
    }
    Loaded unreadable;
    unreadable.Error = "Cannot open file " + fileName_.toStdString();
    if (target.kind != Target::Regular) {
        // A failed call leaves open what stands there, and so whether a killed save's new file or an
        // in-place save's copy is newer; anything else is certainly no file to read.
        seen_ = target.kind == Target::Failed ? Seen::Unknown : Seen::Nothing;
        if (target.kind == Target::Failed) {
            leftovers_.known = false;
            copy_.Unseen();
        }
        return unreadable;
    }
    seen_ = Seen::File;
    file_ = StateOf(target.st);
    std::string bytes;
    struct stat opened;
    const bool read = ReadRegularFile(target.path, bytes, opened) == Read::Done;
    if (read)
        file_ = StateOf(opened);
    if (std::optional<InPlaceCopy::Taken> taken =
            copy_.Load(SplitPath(target.path).second, target.st, read ? &bytes : nullptr)) {
        loadedAside_ = taken->fileAside;
        return std::move(taken->loaded);
    }
    if (!read) {
        // A regular file that could not be read may hold results all the same.
        loadedAside_ = KeptAside::Unreadable;
        return unreadable;
    }
    Loaded loaded = DecodeResults(bytes);
    // The next save would write only what was taken from the file.
    if (!loaded.Error.empty() || !loaded.Whole)
        loadedAside_ = KeptAside::Damaged;
    return loaded;
}

std::optional<KeptAside> ResultsStore::AsideFor(const FileState &now) const {
    // An empty file holds no results, and a state kept aside once is not kept again.
    if (now.size == 0 || keptAside_ == now)
        return std::nullopt;
    switch (seen_) {
    case Seen::Anything:
        return std::nullopt;
    case Seen::Nothing:
        return KeptAside::Changed;
    case Seen::Unknown:
        return KeptAside::Unreadable;
    case Seen::File:
        return now == file_ ? loadedAside_ : KeptAside::Changed;
    }
    return std::nullopt;
}

void ResultsStore::Own(const FileState &now) {
    seen_ = Seen::File;
    file_ = now;
    loadedAside_.reset();
    keptAside_.reset();
}

void ResultsStore::Wrote(const FileState &written, bool flushed) {
    Own(written);
    // The results of a killed save's new file, or of an in-place save's copy, are in the file now. The
    // copy stays while the file may not outlast a power cut.
    if (leftovers_.found)
        RemoveIfSame(AT_FDCWD, leftovers_.found->path, leftovers_.found->state);
    leftovers_.found.reset();
    copy_.FileWritten(flushed);
}

std::string ResultsStore::Save(const ResultsList &list, std::string_view lastPlayerName) {
    const ResultsError cannotCreate("Cannot create file " + fileName_.toStdString());
    const Target target = Resolve(Encoded(fileName_));
    if (target.kind != Target::Free && target.kind != Target::Regular)
        throw cannotCreate;
    const bool replacing = target.kind == Target::Regular;
    const auto [folderPath, leaf] = SplitPath(target.path);
    Folder folder;
    if (!OpenFolder(folderPath, folder))
        throw cannotCreate;
    // What the load could not account for is kept aside before anything is replaced: the killed saves'
    // new files that may be newer than the file, and an in-place save's copy for it.
    if (!leftovers_.known) {
        if (!KeepLeftoversAside(folder.fd.get(), leaf, replacing ? &target.st : nullptr, Clock()))
            throw cannotCreate;
        leftovers_.known = true;
    }
    if (replacing && !copy_.KeepAsideUntaken(leaf, target.st, Clock()))
        throw cannotCreate;
    // Keeps aside what stands at the name, in the state given, where it must not simply go.
    const auto keepAside = [&](const struct stat &st, bool mayLink) {
        const FileState now = StateOf(st);
        const std::optional<KeptAside> why = AsideFor(now);
        if (!why)
            return;
        if (!KeepAside(folder.fd.get(), leaf, leaf, *why, Clock(), st, mayLink))
            throw cannotCreate;
        keptAside_ = now;
    };

    // The file to be replaced must be one this process may write to, as a plain create-or-truncate
    // of it would need; it is kept open to be written in place when that is the way.
    base::Descriptor old;
    struct stat oldStat{};
    if (replacing) {
        old.Reset(base::sys::OpenAt(folder.fd.get(), leaf.c_str(), O_WRONLY | O_NOFOLLOW | OpenFlags));
        if (!old || base::sys::Fstat(old.get(), &oldStat) != 0 || !S_ISREG(oldStat.st_mode) ||
            !SameFile(oldStat, target.st))
            throw cannotCreate;
    }
    auto newFile = std::make_unique<NewFile>(folder.fd.get());
    // Until it has the old file's mode the new one is the saver's alone.
    const int created = newFile->Create(leaf, replacing ? 0600 : 0666);
    // Where the folder allows no new file, or the new file could not keep another user's
    // ownership, the old one is written in place, and what is kept aside of it must be a copy, not
    // a second name of the file written.
    bool inPlace = replacing && created == EACCES;
    if (!inPlace && created != 0)
        throw cannotCreate;
    if (replacing && !inPlace) {
        const int kept = TakeOwnerAndMode(newFile->fd(), oldStat);
        inPlace = kept == EPERM;
        if (kept != 0 && !inPlace)
            throw cannotCreate;
    }
    if (inPlace) {
        newFile.reset();
        keepAside(oldStat, false);
        return SaveInPlace(old.get(), target.path, oldStat, list, lastPlayerName);
    }

    struct stat written;
    WriteResults(newFile->fd(), list, lastPlayerName);
    if (base::sys::Fstat(newFile->fd(), &written) != 0)
        throw ResultsError("Stream write error");
    // What stands at the name is looked at again right before it goes, as writing may have taken a
    // while: only a regular file is replaced, and only once kept aside where it must be.
    struct stat now;
    if (base::sys::FstatAt(folder.fd.get(), leaf.c_str(), &now, AT_SYMLINK_NOFOLLOW) == 0) {
        if (!S_ISREG(now.st_mode))
            throw cannotCreate;
        keepAside(now, true);
    } else if (errno != ENOENT) {
        throw cannotCreate;
    }
    if (!newFile->Replace(leaf))
        throw ResultsError("Stream write error");
    Wrote(StateOf(written), true);
    // The new file is in place and holds the results; only a power cut could still bring the old
    // one back.
    if (!FlushFolder(folder))
        return "the results are saved in " + target.path +
               ", but its folder could not be flushed to the disk: " + std::strerror(errno);
    return {};
}

std::string ResultsStore::SaveInPlace(int fd, const std::string &path, const struct stat &file,
                                      const ResultsList &list, std::string_view lastPlayerName) {
    const ResultsError cannotCreate("Cannot create file " + fileName_.toStdString());
    std::string bytes;
    CompressResults(ResultsFilePieces(list, lastPlayerName), [&bytes](const char *data, std::size_t size) {
        bytes.append(data, size);
        return true;
    });

    // The new bytes, complete and flushed, in the data folder before the file is cut. Where the data folder
    // takes no copy (there is none, or it has no room) the file is written all the same, as the only way
    // its results can be saved: refused, the save would keep the game from ending, since the rescue file
    // needs that folder too. Such a write that fails midway leaves the file cut short.
    const InPlaceCopy::Written copy = copy_.Write(SplitPath(path).second, file, bytes, Clock());
    if (copy == InPlaceCopy::Written::Refused)
        throw cannotCreate;
    if (base::sys::Ftruncate(fd, 0) != 0) {
        if (copy == InPlaceCopy::Written::Copied)
            copy_.Drop();
        throw cannotCreate;
    }

    const bool written = WriteAll(fd, bytes.data(), bytes.size());
    const bool flushed = written && base::sys::Fsync(fd) == 0;
    const int flushError = errno;
    // A failed flush, or a failed look at the file after it, does not say the file lacks the results:
    // what stands at the name is looked at before the save is called failed.
    struct stat now;
    std::string there;
    if (!(flushed && base::sys::Fstat(fd, &now) == 0) &&
        !(written && ReadRegularFile(path, there, now) == Read::Done && SameFile(now, file) &&
          there == bytes)) {
        // The file holds the first part of the new bytes: the copy, where there is one, stands for it at
        // the next load, and a further save may write over the file.
        copy_.FileCut();
        if (base::sys::Fstat(fd, &now) == 0)
            Own(StateOf(now));
        throw ResultsError("Stream write error");
    }
    Wrote(StateOf(now), flushed);
    if (!flushed)
        return "the results are saved in " + path +
               ", but could not be flushed to the disk: " + std::strerror(flushError);
    return {};
}

std::future<StoreLoad> StartLoad(QString fileName) {
    return std::async(std::launch::async | std::launch::deferred, [fileName = std::move(fileName)] {
        StoreLoad started{ResultsStore(fileName), {}};
        started.loaded = started.store.Load();
        return started;
    });
}

}  // namespace results
