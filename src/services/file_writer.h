// file_writer.h: writing a file into a folder vorth plays or keeps things in (the game directory, the
// settings folder): never through a link out of it, never a torn file, and a reason when it fails.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace vorth {

// Replaces (or creates) `file` with `contents`: written to a temporary file of its own beside it, flushed
// to the disk and renamed over the name, so that a full disk or a kill at any moment leaves the old file
// or the new one whole. A link at the name is replaced by the file, never followed; a directory or FIFO
// there is refused. False with a message naming the file and the reason ("No space left on device").
bool replace_file(const std::filesystem::path& file, std::string_view contents, std::string& error);

// Creates `file` holding `contents`, never replacing anything (a name taken by a file or a link is
// refused with "File exists"); a failed write leaves no file behind.
bool create_new_file(const std::filesystem::path& file, std::string_view contents, std::string& error);

// Where writing through `file` lands: the file a link (or a chain of links) there names, else `file`
// itself. For files the player may keep elsewhere on purpose, as a settings file linked from dotfiles.
std::filesystem::path link_target(const std::filesystem::path& file);

}  // namespace vorth
