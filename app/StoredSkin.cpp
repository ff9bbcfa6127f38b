/*
 * Hands the skin engine its fixed settings in one run of setters; a setting added here belongs
 * before SetActive.
 */
#include "app/StoredSkin.h"

#include "app/skin/TSkinData.h"

namespace sarnovik {

void LoadStoredSkinSettings(skin::TSkinData& s) {
    s.SetDisableTag(99);
    s.SetSkinControls(skin::DefaultSkinControls());
    s.SetOptions(skin::xoPreview | skin::xoToolbarBK | skin::xoCaptionButtonHint);
    s.SetSkinFormtype(skin::TSkinFormType::sfMainform);
    s.SetSkin3rd(skin::DefaultSkin3rd());
    s.SetSkinStream(skin::DefaultSkinStream());
    s.SetActive(true);
}

}  // namespace sarnovik
