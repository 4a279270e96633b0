/*
 * Builds the page base, letting only page-kind bits into the input flags.
 */
#include "app/AppPage.h"

CSAppPage::CSAppPage(std::u16string_view caption, uint32_t kind) : CSTabPage(caption)
{
    m_inputFlags |= kind & kPageKindMask;
}

CSAppPage::~CSAppPage() = default;
