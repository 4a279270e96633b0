/*
 * Writes a layer's pixels as an 8-bit PNG and remembers the folder for the next time. Asking for a
 * path, writing it and storing its folder follow in that order, each step ending the save when it
 * fails or is cancelled, apart from the storing, whose result is not looked at.
 */
#include "app/SaveLayerPng.h"

#include "app/Settings.h"
#include "core/ColorConvert.h"
#include "core/ImageCodec.h"
#include "ui/MessageBox.h"
#include "ui/RenderWindow.h"
#include "ui/UIResources.h"

namespace {

constexpr int32_t kIconError = 3;
constexpr int32_t kButtonsOk = 0;

bool EndsWithPng(std::u16string_view path)
{
    if (path.size() < 4) return false;
    std::u16string_view tail = path.substr(path.size() - 4);
    // Folds ASCII letters, so "A.PNG" counts as having the ending.
    auto lower = [](char16_t c) { return (c >= u'A' && c <= u'Z') ? static_cast<char16_t>(c + 32) : c; };
    const char16_t png[] = u".png";
    for (size_t i = 0; i < 4; ++i) {
        if (lower(tail[i]) != png[i]) return false;
    }
    return true;
}

}  // namespace

// With the folder "/p" stored, the name "a/b" gives "/p/a_b".
std::u16string LastSavePathFor(std::u16string_view kind, std::u16string_view name)
{
    char16_t folder[kMaxRegText + 1]{};
    std::u16string path;
    if (ReadRegString(folder, kLastSaveSection, kind, nullptr, kMaxRegText + 1, true) && folder[0] != 0) {
        path = folder;
        if (path.back() != u'/') path += u'/';
    }
    // A name is a file name only: no folder of its own.
    for (char16_t c : name) path += (c == u'/' || c == u'\\') ? u'_' : c;
    return path;
}

int SetLastSavePath(std::u16string_view kind, std::u16string_view path)
{
    // The slash is kept: "/p/q.png" stores "/p/". A path without any slash stores nothing and
    // gives 0.
    const size_t slash = path.find_last_of(u'/');
    if (slash == std::u16string_view::npos) return 0;
    return WriteRegString(kLastSaveSection, kind, path.substr(0, slash + 1));
}

int WriteLayerPng(const ImageBGRA16& pixels, std::u16string_view path)
{
    ScopedImage<ImageBGRA8> image;
    if (!pixels.HasPixels() || !ConvertImageToBGRA8Dithered(*image, pixels)) {
        ShowMessageBox(GetLocalString(u"unexpect"), kIconError, kButtonsOk);
        return 0;
    }
    if (!SaveImageFile(*image, path, 1)) {
        ShowMessageBox(GetLocalString(u"ErrorSave"), kIconError, kButtonsOk);
        return 0;
    }
    return 1;
}

int SaveLayerPng(const ImageBGRA16& pixels, std::u16string_view layerName)
{
    CRenderWindow* window = GetRenderWindow();
    if (window == nullptr) return 0;
    std::u16string path;
    const std::u16string offered = LastSavePathFor(kLastSaveLayer, layerName);
    if (!window->Platform().ChooseFile(GetLocalString(u"save layer"), offered, {u"*.png"}, true, path) ||
        path.empty()) {
        return 0;
    }
    if (!EndsWithPng(path)) path += u".png";
    if (!WriteLayerPng(pixels, path)) return 0;
    // Stored after the write has succeeded, so a failed save does not change the folder offered
    // next.
    SetLastSavePath(kLastSaveLayer, path);
    return 1;
}
