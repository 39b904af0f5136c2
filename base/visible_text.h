// Names, paths and server texts as the program shows and writes them: whatever bytes they hold,
// they cannot end a line, move the cursor, recolour a terminal or turn the text around. The one
// rule for every face and every record that a person reads.
#pragma once

#include <string>
#include <string_view>

// `text` with each control character visibly escaped: "\n", "\r", "\t", "\xNN" for the other
// C0 codes, DEL and bytes that are no valid UTF-8, "\uNNNN" for the C1 codes and the Unicode
// line breaks and direction marks. Everything else, the backslash of a Windows path included,
// stays as it is.
std::string VisibleText(std::string_view text);
