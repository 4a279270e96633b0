// CColorEnhanceDlg: the vivid colour chooser (layout 160). Variant 1 is the
// film run with a colour boost of 20 ("ColorContrasty"), variant 2 the
// colour adjustment with saturation 25 ("SaturateImprove"), variant 3 the
// colour contrast at 150 ("PaintRGB"). The chosen variant commits one
// whole-document step named after it that schemes do not replay; the
// unchanged layer commits none.
#pragma once

#include "algorithms/ColorAdjust.h"
#include "algorithms/ColorContrast.h"
#include "algorithms/FilmAdjust.h"
#include "dialogs/CompareDlg.h"

class CColorEnhanceDlg : public CCompareDlg {
public:
    void RunVariant(int32_t kind) override;
    void Commit() override;

    CAFilmAdjust m_film;
    FilmAdjustParams m_filmParams{};
    CColorAdjust m_colour;
    ColorAdjustParams m_colourParams{};
    CColorContrast m_contrast;
    ColorContrastParams m_contrastParams{};
};
