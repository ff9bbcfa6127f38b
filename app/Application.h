#pragma once
#include <QString>

#include <functional>

class TForm1;

namespace sarnovik {

// The application title: caption of the program's message boxes, in the window's language.
// Kept apart from Qt's display name, which Qt would append to every window title.
QString ApplicationTitle();
// The program's name as window lists know it (the application name, X's WM_CLASS): the
// Chinese title in every language.
QString ProgramName();

// The program: application object, title, Form1 with FormCreate, message loop.
// `started` (tests only) runs once the window exists, before the loop starts.
// Returns what the message loop returned.
int RunSarnovik(int& argc, char** argv, const std::function<void(TForm1&)>& started = {});

}  // namespace sarnovik
