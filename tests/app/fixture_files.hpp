// The fixture drive T: (the test script maps it to a scratch folder holding the sources
// under lisp\, the expected pages under expected\ and a full target under full\).
#pragma once

#include <string>

// Reads a whole file as bytes; empty when it cannot be read.
std::string ReadBytes(const std::string& path);
void WriteBytes(const std::string& path, const std::string& bytes);
bool Exists(const std::string& path);
// A fresh, empty folder T:\out\<name>\ (with its final backslash).
std::string FreshFolder(const std::string& name);
// The expected page of a case of page_cases.hpp.
std::string ExpectedPage(const std::string& caseName);
// Whether the fixture drive is there; the tests that convert files need it.
bool HaveFixtures();
