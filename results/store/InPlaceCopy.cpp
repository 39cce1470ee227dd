// The in-place save's copy: found and taken by the load, made way for and written by a save, dropped once
// the file holds its bytes.
#include "InPlaceCopy.h"

#include "AtomicWrite.h"
#include "DataFolder.h"
#include "FileNames.h"
#include "ReadFile.h"
#include "SystemCalls.h"

#include <fcntl.h>

#include <cerrno>
#include <string_view>
#include <utility>

namespace results::disk {

std::string InPlaceCopy::Name(const std::string &leaf, const struct stat &file) {
    // After the file's device and inode, so that the next load finds it for that very file without
    // listing anything.
    return leaf + ".in-place-" + std::to_string(file.st_dev) + '-' + std::to_string(file.st_ino);
}

std::optional<InPlaceCopy::Taken> InPlaceCopy::Load(const std::string &leaf, const struct stat &file,
                                                    const std::string *bytes) {
    state_ = State::None;
    const QString data = DataFolderPath();
    if (data.isEmpty())
        return std::nullopt;
    const std::string path = Encoded(data) + '/' + Name(leaf, file);
    std::string copied;
    struct stat st;
    switch (ReadRegularFile(path, copied, st)) {
    case Read::Missing:
        return std::nullopt;
    case Read::Failed:
        // It may hold the newest results: a save keeps it aside rather than write over it.
        state_ = State::Untaken;
        why_ = KeptAside::Unreadable;
        return std::nullopt;
    case Read::Done:
        break;
    }
    Taken taken{DecodeResults(copied), std::nullopt};
    if (!taken.loaded.Error.empty() || !taken.loaded.Whole) {
        state_ = State::Untaken;
        why_ = KeptAside::Damaged;
        return std::nullopt;
    }
    path_ = path;
    copy_ = StateOf(st);
    // The save finished the file: it is the one to load, and the copy goes at the next save.
    if (bytes && *bytes == copied) {
        state_ = State::Held;
        return std::nullopt;
    }
    state_ = State::Ahead;
    // The file is cut short on the way to the copy's bytes (an empty one too): it holds nothing the copy
    // lacks. Anything else was put there since, or cannot be told, and is kept aside at the save.
    if (!bytes)
        taken.fileAside = KeptAside::Unreadable;
    else if (!std::string_view(copied).starts_with(*bytes))
        taken.fileAside = KeptAside::Changed;
    return taken;
}

void InPlaceCopy::Unseen() {
    state_ = State::Untaken;
    why_ = KeptAside::Unreadable;
}

bool InPlaceCopy::MakeWay(int data, const std::string &leaf, const struct stat &file, const QDateTime &now) {
    const std::string name = Name(leaf, file);
    struct stat st;
    if (base::sys::FstatAt(data, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
        if (errno != ENOENT)
            return false;
    } else if (S_ISREG(st.st_mode) &&
               !((state_ == State::Held || state_ == State::Ahead) && copy_ == StateOf(st))) {
        // Only a regular file there holds results, and the store's own copy holds none that it lacks.
        if (!KeepAside(data, name, leaf, state_ == State::Untaken ? why_ : KeptAside::Changed, now, st, true))
            return false;
        RemoveIfSame(data, name, StateOf(st));
    }
    if (state_ == State::Untaken)
        state_ = State::None;
    return true;
}

bool InPlaceCopy::KeepAsideUntaken(const std::string &leaf, const struct stat &file, const QDateTime &now) {
    if (state_ != State::Untaken)
        return true;
    Folder data;
    const int opened = OpenDataFolder(false, data);
    // Without a data folder there is no copy to lose.
    return opened == 0 ? MakeWay(data.fd.get(), leaf, file, now) : opened == ENOENT;
}

InPlaceCopy::Written InPlaceCopy::Write(const std::string &leaf, const struct stat &file,
                                        const std::string &bytes, const QDateTime &now) {
    Folder data;
    if (OpenDataFolder(true, data) != 0)
        return Written::Unprotected;
    if (!MakeWay(data.fd.get(), leaf, file, now))
        return Written::Refused;
    const std::string name = Name(leaf, file);
    NewFile copy(data.fd.get());
    struct stat st;
    if (copy.Create(name, 0600) != 0 || !WriteAll(copy.fd(), bytes.data(), bytes.size()) ||
        base::sys::Fsync(copy.fd()) != 0 || base::sys::Fstat(copy.fd(), &st) != 0 || !copy.Replace(name))
        return Written::Unprotected;
    path_ = data.path + '/' + name;
    copy_ = StateOf(st);
    // Where the file lacks the results of the copy just written over, the new one holds them too.
    if (state_ != State::Ahead)
        state_ = State::Held;
    if (!FlushFolder(data)) {
        Drop();
        return Written::Refused;
    }
    return Written::Copied;
}

void InPlaceCopy::Drop() {
    if (state_ != State::Held)
        return;
    RemoveIfSame(AT_FDCWD, path_, copy_);
    state_ = State::None;
}

void InPlaceCopy::FileCut() {
    if (state_ == State::Held)
        state_ = State::Ahead;
}

void InPlaceCopy::FileWritten(bool flushed) {
    if (state_ == State::Ahead)
        state_ = State::Held;
    if (flushed)
        Drop();
}

}  // namespace results::disk
