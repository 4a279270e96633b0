/*
 * Holds the set-up shared by the tools and a process-wide list of pointers that it does not own,
 * and converts points through a tool's view. Membership is tested by comparing addresses, so
 * IsRegisteredTool accepts null and does not read the tool it is asked about.
 */
#include "editor/Tool.h"

#include <algorithm>
#include <vector>

#include "core/StringEllipsis.h"
#include "editor/EditView.h"
#include "ui/RenderWindow.h"

namespace {

std::vector<CTool*>& RegisteredTools()
{
    static std::vector<CTool*> tools;
    return tools;
}

}  // namespace

int32_t CTool::Init(int32_t id, const ImageBGRA8* toolbarImage, const char16_t* tooltip)
{
    // The check comes before the fields are set, so a refused Init leaves the tool as it was. The
    // image is kept as a pointer and must outlive its use here.
    if (toolbarImage == nullptr || !toolbarImage->HasPixels()) {
        return 0;
    }
    m_id = id;
    m_toolbarImage = toolbarImage;
    CopyStringEllipsis(m_tooltip, std::size(m_tooltip), tooltip);
    return 1;
}

void CTool::CaptureMouse()
{
    // The flag is set even when there is no view or window to capture for.
    m_dragging = 1;
    if (m_view != nullptr && m_view->m_window != nullptr) {
        m_view->m_window->SetSpriteCapture(m_view);
    }
}

void RegisterEditTool(CTool* tool)
{
    auto& tools = RegisteredTools();
    if (tool != nullptr && std::find(tools.begin(), tools.end(), tool) == tools.end()) {
        tools.push_back(tool);
    }
}

void UnregisterEditTools() { RegisteredTools().clear(); }

bool IsRegisteredTool(const CTool* tool)
{
    const auto& tools = RegisteredTools();
    return tool != nullptr && std::find(tools.begin(), tools.end(), tool) != tools.end();
}

SpritePoint ToolViewToImage(const CTool& tool, int32_t x, int32_t y)
{
    return tool.m_view != nullptr ? tool.m_view->PictureToDocument(x, y) : SpritePoint{x, y};
}

SpritePoint ToolImageToView(const CTool& tool, int32_t x, int32_t y)
{
    return tool.m_view != nullptr ? tool.m_view->DocumentToPicture(x, y) : SpritePoint{x, y};
}
