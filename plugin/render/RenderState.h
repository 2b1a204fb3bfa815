#pragma once
// The state the renderer restores into the plug-in before playing: a multi
// file as it is, or a patch file placed as part 0 of the plug-in's own default
// multi. Both are checked before the plug-in sees them.
#include <string>

// Why a render without a default multi stops: the factory files are missing.
extern const char kMissingDefaultMulti[];

// The multi file's text, zero byte included, for the plug-in's state restore.
// False with a message when the file cannot be read or holds no multi.
bool multiStateFromFile(const std::string& path, std::string& state, std::string& error);

// The default multi (the plug-in's own state text) with the patch file's
// attributes and elements in place of those of its first part. False with a
// message when the file cannot be read, holds no patch, or the default multi
// is empty (kMissingDefaultMulti) or has no part.
bool patchStateFromFile(const std::string& path, const std::string& defaultMulti, std::string& state,
                        std::string& error);

// The same two for texts already read; `name` names the file in messages.
bool multiStateFromText(const std::string& text, const std::string& name, std::string& state, std::string& error);
bool patchStateFromText(const std::string& text, const std::string& name, const std::string& defaultMulti,
                        std::string& state, std::string& error);
