#pragma once

// Case-insensitive match of `text` against `pattern`, where a star at the
// start and/or the end of the pattern stands for any run of characters.
// A star anywhere else, and the second star of a doubled star at either end,
// is an ordinary character.
bool WildcardMatch(const wchar_t* text, const wchar_t* pattern);
