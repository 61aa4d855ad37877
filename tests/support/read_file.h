// Reading back what a program or a test wrote.
#pragma once

#include <string>
#include <vector>

// Every byte of a file, as it is on disk; "" when it cannot be read.
std::string ReadFile(const std::string& path);
// A text file's lines, without their line ends; none when it cannot be read.
std::vector<std::string> ReadLines(const std::string& path);
