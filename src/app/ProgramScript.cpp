#include "app/ProgramScript.h"

#include "platform/HeadlessWindow.h"

std::unique_ptr<CProgramScript> CProgramScript::FromEnvironment(int& error)
{
    error = 0;
    return nullptr;
}

std::unique_ptr<platform::CWindow> CProgramScript::MakeHost()
{
    return std::make_unique<platform::CHeadlessWindow>();
}

void CProgramScript::Attach(CRenderWindow&, std::function<void(uint32_t command)>) {}
