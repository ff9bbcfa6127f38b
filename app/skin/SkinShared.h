#pragma once
// What the parts of the skin engine share: the properties it leaves on widgets and the tests
// on them that both the rules and the frame need. Not for use outside app/skin.

class QObject;
class QWidget;

namespace skin::detail {

inline constexpr char kKindProperty[] = "skinKind";      // what a widget is drawn as
inline constexpr char kFormProperty[] = "skinForm";      // a window wearing our frame
inline constexpr char kOwnProperty[] = "skinOwn";        // a widget of the engine's own
inline constexpr char kEngineProperty[] = "skinEngine";  // the engine that dresses a window

// True for a widget of the engine's own (the title bar and what it holds).
bool IsOwnWidget(const QObject* o);
// Top-level windows that get a frame: plain windows and dialogs.
bool IsFramedWindowType(const QWidget* w);
// Loads the skin's embedded resources (the default class list); repeated calls are harmless.
void InitSkinResources();

}  // namespace skin::detail
