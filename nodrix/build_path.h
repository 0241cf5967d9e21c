// Full paths of files in the host path, in the plug-in's one path buffer.
#pragma once

// The path buffer's size: 129 characters and the terminator.
inline constexpr int kPathBufferSize = 130;

// Copies directory and then name, with no separator added, into the path buffer and returns
// it; the text stays valid until the next call. Returns null, with the buffer left an empty
// text, when the two together exceed 129 characters: a path that does not fit names no file.
const char* BuildPath(const char* directory, const char* name);
