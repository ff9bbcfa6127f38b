#pragma once
#include <QString>

#include <functional>

class TForm1;

namespace sarnovik {

// The application title: caption of the program's message boxes. Kept apart
// from Qt's display name, which Qt would append to every window title.
QString ApplicationTitle();

// The program: application object, title, Form1 with FormCreate, message loop.
// `started` (tests only) runs once the window exists, before the loop starts.
// Returns what the message loop returned.
int RunSarnovik(int& argc, char** argv, const std::function<void(TForm1&)>& started = {});

}  // namespace sarnovik
