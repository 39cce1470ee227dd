// What stands at a results file's name, links followed with care.
#pragma once

#include <sys/stat.h>

#include <string>

namespace results::disk {

struct Target {
    enum Kind {
        Free,     // nothing, not even a link
        Regular,  // a regular file
        Refused,  // something that is no regular file, a link to nothing, or a link not to be followed
        Failed,   // a call failed, so what stands there is not known
    } kind;
    std::string path;  // through the links; relative where they were
    struct stat st{};  // of the regular file
};

// Follows links at the name itself until a regular file, nothing, or something not to be used.
// A link is followed only to an existing regular file: a dangling one is refused, so that no file
// is ever created at a link's target.
Target Resolve(std::string path);

}  // namespace results::disk
