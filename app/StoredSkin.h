#pragma once
namespace skin {
class TSkinData;
}
namespace sarnovik {
// SkinData1's stored settings: on, disable tag 99, the default kinds and
// options, every window of the program, the default third-party list and the
// embedded skin. Activates the engine last, when everything else is in place.
void LoadStoredSkinSettings(skin::TSkinData& skin);
}  // namespace sarnovik
