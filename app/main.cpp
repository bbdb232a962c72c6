// The program's one application object and its entry point.
#include <windows.h>

#include "converter_app.hpp"

CConverterApp theApp;

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) { return winui::RunApp(); }
