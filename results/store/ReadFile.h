// Reading a regular file whole, up to what a results file can hold.
#pragma once

#include <sys/stat.h>

#include <string>

namespace results::disk {

// What reading a file came to.
enum class Read {
    Done,
    Missing,  // no regular file there: nothing, something else, or a link
    Failed,   // a call failed or memory ran out: what the file holds is not known
};

// Reads a regular file, up to MaxResultsFileBytes of it, and its state as the reading began.
Read ReadRegularFile(const std::string &path, std::string &bytes, struct stat &st);

}  // namespace results::disk
