// file_writer.cpp: whole-file writes through the machine's replacing file.
#include "services/file_writer.h"

#include "platform/replacing_file.h"
#include "services/message_text.h"

namespace vorth {
namespace {

namespace fs = std::filesystem;

// The steps run in order and stop at the first that fails, whose `reason` ends up in the message;
// `error` is left untouched on success.
bool write_whole(const fs::path& file, std::string_view contents, bool exclusive, std::string& error) {
    ReplacingFile out;
    std::string reason;
    // A bare name such as "notes.txt" has an empty parent path, so the current folder is named
    // explicitly.
    const fs::path folder = file.has_parent_path() ? file.parent_path() : fs::path(".");
    if (out.open(folder, file.filename().string(), reason, exclusive) &&
        out.write(contents.data(), contents.size(), reason) && out.commit(reason))
        return true;
    error = "cannot write " + shown_name(file.string()) + ": " + reason;
    return false;
}

}  // namespace

bool replace_file(const fs::path& file, std::string_view contents, std::string& error) {
    return write_whole(file, contents, false, error);
}

bool create_new_file(const fs::path& file, std::string_view contents, std::string& error) {
    return write_whole(file, contents, true, error);
}

fs::path link_target(const fs::path& file) {
    fs::path at = file;
    // A bounded walk: a loop of links ends as the system's own lookup would.
    for (int hops = 0; hops < 40; ++hops) {
        std::error_code error;
        // The link itself is examined, not what it points to, so a name that does not exist ends
        // the walk too: a dangling link yields its absent target.
        if (!fs::is_symlink(fs::symlink_status(at, error))) return at;
        const fs::path next = fs::read_symlink(at, error);
        if (error) return at;
        // A relative target counts from the folder holding the link: a/b pointing to ../c gives
        // a/../c.
        at = next.is_absolute() ? next : at.parent_path() / next;
    }
    return at;
}

}  // namespace vorth
