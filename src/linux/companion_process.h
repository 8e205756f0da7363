#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <string_view>

// How a Linux process is recognised as the companion. Under Wine the Windows image name is
// argv[0] (a Windows or a Unix path), while the kernel's comm field is the name cut to 15
// bytes; a process counts when either names the companion. Later arguments never count.
namespace kr29::companion {

// The part of a path after its last '/' or '\'.
std::string_view BaseName(std::string_view path);
bool IsCompanion(std::string_view comm, std::string_view argv0);

// Field parsers for the texts of /proc/<pid>/stat, /status and /cmdline.
std::optional<std::string> CommFromStat(std::string_view stat);
std::optional<uid_t> RealUidFromStatus(std::string_view status);
std::string_view FirstArgument(std::string_view cmdline);

}  // namespace kr29::companion
