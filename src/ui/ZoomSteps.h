// Stepping a zoom factor through a view's table of fixed zoom steps.
#pragma once

#include <span>

// The next step of the table above (in) or below (!in) the zoom, or the
// table's first (last) step when the zoom lies below (above) the whole table;
// the zoom itself when no step lies beyond it. The table is ascending.
inline double NextZoomStep(std::span<const double> steps, double zoom, bool in)
{
    if (steps.empty()) return zoom;
    if (in) {
        if (zoom < steps.front()) return steps.front();
        for (double step : steps) {
            if (step > zoom) return step;
        }
        return zoom;
    }
    if (zoom > steps.back()) return steps.back();
    for (auto it = steps.rbegin(); it != steps.rend(); ++it) {
        if (*it < zoom) return *it;
    }
    return zoom;
}
