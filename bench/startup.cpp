// Start-up to the first drawn frame: the main window made, initialised
// (resources, chrome, tab frame with the album page, help button) and its
// first frame composed and presented. Headless always; on the real SDL
// window when a display is set (run under Xvfb for a figure).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>

#include "album/AlbumPage.h"
#include "app/AppHooks.h"
#include "app/BrevantDlg.h"
#include "platform/HeadlessWindow.h"
#include "platform/SdlWindow.h"
#include "platform/Utf.h"
#include "ui/UIResources.h"

namespace {

void Prepare()
{
    static bool done = false;
    if (done) return;
    done = true;
    const std::string root = std::string(std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp") + "/brevant-bench-startup";
    setenv("XDG_CONFIG_HOME", (root + "/config").c_str(), 1);
    setenv("BREVANT_TMP", (root + "/tmp").c_str(), 1);
    SetProgramFolder(platform::ToUtf16(BREVANT_RESOURCES_DIR "/"));
    GetAppHooks().makeAlbumPage = [](const std::u16string& caption) -> std::unique_ptr<CSAppPage> {
        return std::make_unique<CSAlbumPage>(caption);
    };
}

template <class Host>
void StartToFirstFrame(benchmark::State& state)
{
    Prepare();
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        Host host;
        if (!host.Create(u"Brevant", 1280, 800)) {
            state.SkipWithError("no window");
            return;
        }
        auto dlg = std::make_unique<CBrevantDlg>(host, u"");
        dlg->m_startUpdateClient = false;
        dlg->m_minTempSpace = 0;
        if (!dlg->CreateWindow(false)) {
            state.SkipWithError("the window did not start");
            return;
        }
        dlg->RenderFrame(1);
        dlg->PresentFrame();
        const auto end = std::chrono::steady_clock::now();
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
        dlg.reset();
        host.Destroy();
    }
}

void BM_StartupHeadless(benchmark::State& state) { StartToFirstFrame<platform::CHeadlessWindow>(state); }
BENCHMARK(BM_StartupHeadless)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_StartupSdl(benchmark::State& state)
{
    if (std::getenv("DISPLAY") == nullptr) {
        state.SkipWithError("no display (run under Xvfb)");
        return;
    }
    StartToFirstFrame<platform::CSdlWindow>(state);
}
BENCHMARK(BM_StartupSdl)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace

BENCHMARK_MAIN();
