// The file-system options window as command-line flags, one flag per control; unset flags
// leave the window's defaults (gzip on for .js and .css from 512 bytes, HTML reduced).
#pragma once

#include "argument_parser.h"
#include "fs_options.h"

#include <vector>

namespace zelk::cli {

std::vector<OptionDefinition> fsOptionDefinitions();

// The window's controls as the flags set them; UsageError for a size that is not a
// number and for flags that contradict each other.
FsOptionsWindowState fsWindowState(const ParsedArguments& args);

// The build options those controls give, assembled as the window assembles them.
FsUploadOptions fsUploadOptions(const ParsedArguments& args);

// The help lines of the flags, shared by fs and fs-pack.
extern const char* const kFsOptionsHelp;

} // namespace zelk::cli
