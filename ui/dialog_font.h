// The family standing in for the dialog font of the templates: a sans font with every Polish
// letter, as each system has one.
#pragma once

const char* DialogFontFamily();
