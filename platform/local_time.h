// The local calendar time of a moment, as the machine's time zone has it.
#pragma once

#include <ctime>

std::tm LocalTime(std::time_t t);
