// The program's arguments as UTF-8 texts (on Windows taken from the wide command line, since
// main's narrow ones are in the local code page), the program's name first.
#pragma once

#include <string>
#include <vector>

std::vector<std::string> ProgramArguments(int argc, char** argv);
