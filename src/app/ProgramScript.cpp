/*
 * Builds a script driver from a text or from the file named in the environment, and passes the
 * rest on to a shared runner. The runner holds all the state; the host window made here shares it,
 * so either may be destroyed first. A caller makes the host, then attaches the window, and from
 * then on the steps run.
 */
#include "app/ProgramScript.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "app/ScriptRunner.h"
#include "platform/File.h"
#include "ui/RenderWindow.h"

CProgramScript::CProgramScript(std::shared_ptr<CScriptRunner> runner) : m_runner(std::move(runner)) {}

CProgramScript::~CProgramScript() = default;

std::unique_ptr<CProgramScript> CProgramScript::FromText(std::string_view text, const std::string& folder,
                                                         std::string& message)
{
    ProgramScriptText script;
    if (!ParseProgramScript(text, script, message)) return nullptr;
    // The constructor is private, which std::make_unique could not reach.
    return std::unique_ptr<CProgramScript>(
        new CProgramScript(std::make_shared<CScriptRunner>(std::move(script), folder)));
}

std::unique_ptr<CProgramScript> CProgramScript::FromEnvironment(int& error)
{
    error = 0;
    const char* path = std::getenv(kScriptEnvironment);
    // Null with error still 0 means that no script was asked for.
    if (path == nullptr || *path == 0) return nullptr;
    std::string text;
    if (!platform::ReadWholeFile(path, text)) {
        std::fprintf(stderr, "script %s: cannot be read\n", path);
        error = 1;
        return nullptr;
    }
    std::error_code ec;
    // Made absolute so that relative step paths do not depend on a later change of the working
    // directory.
    std::filesystem::path folder = std::filesystem::absolute(path, ec).parent_path();
    std::string message;
    auto script = FromText(text, folder.string(), message);
    if (!script) {
        std::fprintf(stderr, "script %s: %s\n", path, message.c_str());
        error = 1;
    }
    return script;
}

std::unique_ptr<platform::CWindow> CProgramScript::MakeHost() { return std::make_unique<CScriptHost>(m_runner); }

void CProgramScript::Attach(CRenderWindow& window, std::function<void(uint32_t command)> postCommand)
{
    m_runner->Attach(window, std::move(postCommand));
}

void CProgramScript::SetFailureHandler(std::function<void(const std::string& message)> handler)
{
    m_runner->SetFailureHandler(std::move(handler));
}

bool CProgramScript::Failed() const { return m_runner->Failed(); }

size_t CProgramScript::StepsLeft() const { return m_runner->StepsLeft(); }
