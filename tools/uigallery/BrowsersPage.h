// The gallery's browsing page: a folder tree under its path strip, a
// property list with a row of every kind, a list of thumbnails and a
// zoomable picture.
#pragma once

#include "Gallery.h"
#include "GalleryPage.h"
#include "ui/STree.h"

class CSPropertyList;
class CSStaticText;

class CBrowsersPage {
public:
    ~CBrowsersPage();
    // Places the controls on page (page coordinates), filling width x height. 1/0.
    int32_t Build(GalleryKit& kit, CGalleryPage* page, int32_t width, int32_t height);

private:
    int32_t BuildTree(GalleryKit& kit, CMessageSprite* page, int32_t height);
    int32_t BuildProperties(GalleryKit& kit, CMessageSprite* page, int32_t top, int32_t height);

    int32_t OnMessage(const SpriteMessage& message);

    CTreeNode m_treeRoot;
    CTreeNode m_propertyRoot;
    CSPropertyList* m_properties = nullptr;
    CSStaticText* m_status = nullptr;
    ImageBGRA8 m_picture{};
};
