// CInOutParamPage: the settings panel of the in/out page: the four marking
// tools (inside and outside polygon, inside and outside dots), two switches
// that show or hide the marks in the view, the mask-level curve applied after
// every run and the button that runs the matting from the marks. The dot
// tools and the button are enabled only once the marks they need exist.
#pragma once

#include <cstdint>

#include "app/CurveBox.h"
#include "core/ImageList.h"
#include "core/PixelBuffers.h"
#include "matting/InjectTool.h"
#include "matting/MaskInOutPolygon.h"
#include "ui/PanelSprite.h"
#include "ui/SButton.h"
#include "ui/SStaticText.h"
#include "ui/STabPage.h"

class CInOutMaskPage;

enum InOutParamId : int32_t {
    kInOutPanel = 1,
    kInOutInsideText = 1000,
    kInOutOutsideText = 1001,
    kInOutCurve = 1007,
    kInOutInPolygon = 1012,
    kInOutInInject = 1013,
    kInOutShowIn = 1015,
    kInOutOutPolygon = 1101,
    kInOutOutInject = 1103,
    kInOutShowOut = 1105,
    kInOutCreate = 1200,
    kInOutText = 9999,
};

constexpr int32_t kInOutParamHeight = 330;
constexpr int32_t kInOutButtonDisabledOpacity = 100;

class CInOutParamPage : public CSTabPage {
public:
    CInOutParamPage();
    ~CInOutParamPage() override;

    int32_t OnCreate() override;
    void Release(int32_t flag) override;
    int32_t OnMessage(const SpriteMessage& message) override;

    // Enables the dot items and the create button by the marks present and
    // shows the show flags as the switches' checked state.
    void UpdateItems();
    void SetCreateEnabled(bool enabled);
    // 1 when the marker plane at index exists and has pixels.
    int32_t PlaneHasMarks(int32_t index) const;

    CInOutMaskPage* m_owner = nullptr;
    CPanelSprite m_panel;
    ImageList m_icons;
    CMaskInOutPolygon m_inPolygon;
    CMaskInOutPolygon m_outPolygon;
    CInjectTool m_inInject;
    CInjectTool m_outInject;
    CCurveBox m_curve;
    CSStaticText m_levelText;
    CSButton m_create;
    ImageBGRA16 m_thumbnail{};
    int32_t m_showInside = 1;
    int32_t m_showOutside = 1;
};
